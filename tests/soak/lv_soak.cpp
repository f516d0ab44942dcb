// The soak run of the send queue (tests/soak/run; not part of ./test):
//
//   lv_soak [ORDERS [FILES [DROP_CHANCE [RESTARTS]]]]      (defaults 200 20 0.1 2)
//
// Stores ORDERS print orders of FILES small files each in a fresh local database and lets the
// send queue deliver them, as the program does, to a labserver that drops about DROP_CHANCE of
// the uploads and is killed and started again RESTARTS times (0 to 2) on the way. With no drops
// and no restarts (bench/queue_soak) the first and last hundred files measure the queue's own cost
// as it works through a long queue. Time runs on an injected clock
// moved a minute ahead all along, so that rows holding after a lost connection go again at once.
// At the end every order must be "E" locally and whole on the server, registered once, and no file
// the server acknowledged may have been uploaded again. Prints the figures (time, uploads, drops,
// resident memory after 50 orders and at the end, and the time the first hundred files took against
// the last hundred: a queue that slows as it works shows there); exits 0 when everything holds.
#include "Clock.h"
#include "Database.h"
#include "DbTestSupport.h"
#include "LabServerProcess.h"
#include "SendQueueTestSupport.h"
#include "uSendQueue.h"
#include "uSession.h"
#include "uTypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>

namespace {

// "VmRSS" or "VmHWM" of this process in KiB.
long statusKiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

int sentCount()
{
    return dbRead([](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral("select count(*) from PEDIDOS where STATUS = 'E'"));
        return q.next() ? q.value(0).toInt() : -1;
    });
}

int failures = 0;
void check(bool ok, const QString &what)
{
    if (!ok) {
        ++failures;
        if (failures <= 20)
            std::printf("FAIL: %s\n", qPrintable(what));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int orders = argc > 1 ? std::atoi(argv[1]) : 200;
    const int files = argc > 2 ? std::atoi(argv[2]) : 20;
    const double dropChance = argc > 3 ? std::atof(argv[3]) : 0.1;
    const int restartsWanted = argc > 4 ? std::atoi(argv[4]) : 2;
    if (orders < 4 || files < 1 || dropChance < 0 || dropChance >= 1 || restartsWanted < 0 || restartsWanted > 2) {
        std::fprintf(stderr, "usage: lv_soak [ORDERS>=4 [FILES>=1 [DROP_CHANCE 0..1) [RESTARTS 0..2]]]]\n");
        return 2;
    }

    TempDatabase db;
    LabServerProcess srv;
    srv.start();
    srv.pointProgramAt();
    const QJsonObject faults{{"uploadDropChance", dropChance}};
    srv.setFaults(faults);
    if (!TActiveSession::Session().doLogin(srv.user(), srv.password(), false)) {
        std::fprintf(stderr, "lv_soak: no login at the labserver\n");
        return 2;
    }
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    setClock(clock);

    // Small files of 2 to 12 KB, different in every order.
    std::vector<int> ids;
    for (int o = 0; o < orders; ++o) {
        std::vector<qint64> sizes;
        for (int f = 0; f < files; ++f)
            sizes.push_back(2000 + (o * 7919 + f * 104729) % 10000);
        ids.push_back(storePrintOrder(db, QStringLiteral("soak%1").arg(o, 5, 10, QLatin1Char('0')), sizes)->IdPedido());
    }
    std::printf("stored %d orders of %d files; uploads dropped with chance %.2f; labserver restarts %d\n", orders,
                files, dropChance, restartsWanted);
    std::fflush(stdout);

    QElapsedTimer elapsed;
    elapsed.start();
    TSendQueue queue;
    queue.setHooks(TSendQueue::Hooks{});
    queue.startPoolManager();

    long rssAt50 = -1, rssAtEnd = -1;
    int restarts = 0;
    QList<qsizetype> killedAt; // length of the server's log when it was killed
    const int restartAt[] = {orders * 7 / 20, orders * 14 / 20};
    int sent = 0;
    bool seenRows = false;
    const int totalFiles = orders * files;
    const int hundred = std::min(100, totalFiles / 2);
    double loadedAt = -1, firstHundredAt = -1, lastHundredFrom = -1; // the first reload is not a file's time
    const qint64 limitMs = 60 * 60 * 1000;
    while (sent < orders && elapsed.elapsed() < limitMs) {
        QTest::qWait(100); // serves the pool manager's calls on this thread
        clock->advance(61 * 1000);
        // Rows leave the queue when their order is sent (a database read here would cost as much
        // as the queue's own work).
        const int rows = queue.pendingCount();
        seenRows = seenRows || rows > 0;
        if (loadedAt < 0 && seenRows)
            loadedAt = elapsed.elapsed() / 1000.0;
        sent = seenRows ? orders - rows : 0;
        if (firstHundredAt < 0 && sent * files >= hundred)
            firstHundredAt = elapsed.elapsed() / 1000.0;
        if (lastHundredFrom < 0 && sent * files >= totalFiles - hundred)
            lastHundredFrom = elapsed.elapsed() / 1000.0;
        if (rssAt50 < 0 && sent >= std::min(50, orders)) {
            rssAt50 = statusKiB("VmRSS:");
            std::printf("after %d orders: %.1f s, RSS %ld KiB\n", sent, elapsed.elapsed() / 1000.0, rssAt50);
            std::fflush(stdout);
        }
        if (restarts < restartsWanted && sent >= restartAt[restarts]) {
            srv.kill();
            killedAt << srv.log().size(); // the log as the dead server left it
            srv.start();
            srv.setFaults(faults);
            ++restarts;
            std::printf("labserver killed and started again after %d orders\n", sent);
            std::fflush(stdout);
        }
    }
    sent = sentCount();
    rssAtEnd = statusKiB("VmRSS:");
    const long peak = statusKiB("VmHWM:");
    const double seconds = elapsed.elapsed() / 1000.0;
    srv.clearFaults();
    std::printf("after %d orders: %.1f s, RSS %ld KiB, peak RSS %ld KiB\n", sent, seconds, rssAtEnd, peak);
    if (firstHundredAt > loadedAt && lastHundredFrom >= 0)
        std::printf("first %d files %.2f s, last %d files %.2f s: ratio %.2f (target <= 1.20)\n", hundred,
                    firstHundredAt - loadedAt, hundred, seconds - lastHundredFrom,
                    (seconds - lastHundredFrom) / (firstHundredAt - loadedAt));

    // Every order "E" locally, every file whole on the server.
    check(sent == orders, QStringLiteral("%1 of %2 orders sent").arg(sent).arg(orders));
    QMap<int, int> localOf; // server number -> local id
    for (int id : ids) {
        const TPedido p(id);
        check(p.Status() == StatusPedido::Enviado, QStringLiteral("order %1 is %2").arg(id).arg(p.Status()));
        check(storedItemStatuses(id) == QString(files, QLatin1Char('E')), QStringLiteral("items of order %1").arg(id));
        check(p.IdRemoto() > 0 && !localOf.contains(p.IdRemoto()), QStringLiteral("server number of order %1").arg(id));
        localOf[p.IdRemoto()] = id;
        QMap<int, QJsonObject> items;
        for (const QJsonValue &v : srv.order(p.IdRemoto()).value("items").toArray())
            items[v.toObject().value("item").toInt()] = v.toObject();
        for (const auto &it : p.Itens()) {
            const QJsonObject o = items.value(it->Item());
            QFile local(it->PathArq() + it->NomeArq());
            QFile remote(srv.dataDir() + "orders/" + QString::number(p.IdRemoto()) + "/" + o.value("storedName").toString());
            const bool same = o.value("complete").toBool() && local.open(QIODevice::ReadOnly)
                              && remote.open(QIODevice::ReadOnly) && local.readAll() == remote.readAll();
            check(same, QStringLiteral("order %1 item %2 on the server").arg(id).arg(it->Item()));
        }
    }

    // From the server's log (it survives the restarts): registrations, uploads, acknowledgements.
    const QString log = srv.log();
    int acknowledged = 0, again = 0, unexplained = 0;
    QMap<QPair<int, int>, qsizetype> firstAck; // where the server first answered true
    QSet<QPair<int, int>> broken;              // a drop logged, its request line still to come
    static const QRegularExpression request(QStringLiteral("POST /datasnap/rest/TfrmServerMethods/UploadImage/(\\d+)/(\\d+)/.* (-?\\d+) in="));
    static const QRegularExpression drop(QStringLiteral("upload of order (\\d+) item (\\d+) broken after"));
    qsizetype at = 0;
    for (const QString &l : log.split(QLatin1Char('\n'))) {
        const qsizetype here = at;
        at += l.size() + 1;
        if (const auto d = drop.match(l); d.hasMatch()) {
            broken.insert({d.captured(1).toInt(), d.captured(2).toInt()});
            continue;
        }
        const auto x = request.match(l);
        if (!x.hasMatch() || x.captured(3) != QLatin1String("200"))
            continue;
        const QPair<int, int> key{x.captured(1).toInt(), x.captured(2).toInt()};
        if (broken.remove(key))
            continue; // the connection was broken, nothing was answered
        ++acknowledged;
        if (!firstAck.contains(key)) {
            firstAck[key] = here;
            continue;
        }
        // Answered again: the first answer must have been lost with a server killed right after
        // giving it (the client never read it), never one the client had.
        ++again;
        const qsizetype first = firstAck[key];
        if (!std::any_of(killedAt.begin(), killedAt.end(), [&](qsizetype k) { return first < k && k < here; }))
            ++unexplained;
    }
    const int dropped = int(log.count(QStringLiteral("broken after")));
    const int registered = int(log.count(QRegularExpression(QStringLiteral("POST /datasnap/rest/TfrmServerMethods/InserirPedido 200 "))));
    std::printf("uploads answered %d, dropped by the server %d; files answered twice %d (across a kill "
                "of the server: %d); orders registered %d; labserver restarts %d\n",
                acknowledged, dropped, again, again - unexplained, registered, restarts);
    check(unexplained == 0, QStringLiteral("%1 files uploaded again after the server's answer").arg(unexplained));
    check(registered == orders, QStringLiteral("%1 registrations for %2 orders").arg(registered).arg(orders));
    if (rssAt50 > 0)
        std::printf("RSS growth from order %d to %d: %+ld KiB (%.1f%%)\n", std::min(50, orders), sent, rssAtEnd - rssAt50,
                    100.0 * double(rssAtEnd - rssAt50) / double(rssAt50));

    setClock(nullptr);
    TActiveSession::Close();
    std::printf(failures ? "soak FAILED (%d checks)\n" : "soak passed\n", failures);
    return failures ? 1 : 0;
}
