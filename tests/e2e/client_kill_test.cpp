// The program killed (SIGKILL, no goodbye) while it sends an order, then started again: the order
// completes, no item is "E" unless the server holds its whole file, no file the server acknowledged
// is uploaded again, and the order is registered once. The sender runs in a second process
// (lv_test_helper send), with the real order sender, database and server connection.
#include "DbTestSupport.h"
#include "LabServerProcess.h"
#include "SendQueueTestSupport.h"
#include "uTypes.h"

#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <functional>

namespace {

class ClientKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        srv.start();
        srv.pointProgramAt();
    }
    void TearDown() override
    {
        if (helper.state() != QProcess::NotRunning) {
            helper.kill(); // never SIGTERM a process that holds the embedded database
            helper.waitForFinished(10000);
        }
        srv.clearFaults();
    }

    void startSender(int idPedido)
    {
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.start(QStringLiteral(LV_HELPER_EXE),
                     {QStringLiteral("send"), db.path(), QString::number(idPedido), srv.user()});
        ASSERT_TRUE(helper.waitForStarted(10000));
        helper.write((srv.password() + QLatin1Char('\n')).toUtf8());
        helper.closeWriteChannel();
    }

    // Upload requests per (server order, item) as the server logged them.
    QMap<QPair<int, int>, int> uploadsLogged() const
    {
        QMap<QPair<int, int>, int> n;
        static const QRegularExpression re(QStringLiteral("UploadImage/(\\d+)/(\\d+)/"));
        for (auto it = re.globalMatch(srv.log()); it.hasNext();) {
            const auto m = it.next();
            ++n[{m.captured(1).toInt(), m.captured(2).toInt()}];
        }
        return n;
    }

    QByteArray serverFile(int remoto, int item)
    {
        for (const QJsonValue &v : srv.order(remoto).value("items").toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value("item").toInt() == item && o.value("complete").toBool()) {
                QFile f(srv.dataDir() + "orders/" + QString::number(remoto) + "/" + o.value("storedName").toString());
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }
        }
        return {};
    }

    TempDatabase db;
    LabServerProcess srv;
    QProcess helper;
};

} // namespace

TEST_F(ClientKill, AnOrderCompletesAfterTheProgramIsKilledMidSendAndStartedAgain)
{
    // Each case catches the sender at one point, kills it there and starts it again.
    const struct
    {
        const char *what;
        QJsonObject faults;
        std::function<bool(LabServerProcess &, const QJsonObject &)> caught; // at the point (calls before)
        QString itemsAtKill;                            // local item statuses when it died
    } cases[] = {
        {"the first file on the wire, its answer not yet given",
         {{"holdUploads", true}, {"holdItem", 1}},
         [](LabServerProcess &s, const QJsonObject &) { return s.heldCalls(1, 0) >= 1; },
         "NNNN"},
        {"the third file on the wire after two were acknowledged",
         {{"holdUploads", true}, {"holdItem", 3}},
         [](LabServerProcess &s, const QJsonObject &) { return s.heldCalls(1, 0) >= 1; },
         "EENN"},
        {"every file acknowledged, the confirmation not yet answered",
         {{"delayMethod", "ArquivosOk"}, {"delayMs", 8000}},
         [](LabServerProcess &s, const QJsonObject &before) {
             return s.calls().value("ArquivosOk").toInt() > before.value("ArquivosOk").toInt();
         },
         "EEEE"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("1312202610%1").arg(n++, 4, 10, QLatin1Char('0'));
        auto p = storePrintOrder(db, folder, {180000, 40000, 250000, 7000});
        const QJsonObject callsBefore = srv.calls();
        const int inserirBefore = callsBefore.value("InserirPedido").toInt();
        srv.setFaults(c.faults);

        startSender(p->IdPedido());
        ASSERT_TRUE(waitUntil([&] { return c.caught(srv, callsBefore); }, 30000)) << helper.readAll().toStdString();
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(10000));
        srv.clearFaults(); // a held upload is now stored whole by the server, its answer lost

        TPedido killed(p->IdPedido());
        const int remoto = killed.IdRemoto();
        ASSERT_GT(remoto, 0) << "the number is stored as soon as the order is registered";
        EXPECT_EQ(storedItemStatuses(p->IdPedido()), c.itemsAtKill);
        EXPECT_EQ(killed.Status(), StatusPedido::Aguardando);
        // Nothing is "E" unless the server has its whole file.
        for (const auto &it : killed.Itens()) {
            if (it->StatusItem() == QLatin1String("E")) {
                QFile local(it->PathArq() + it->NomeArq());
                ASSERT_TRUE(local.open(QIODevice::ReadOnly));
                EXPECT_EQ(serverFile(remoto, it->Item()), local.readAll()) << "item " << it->Item();
            }
        }
        const auto uploadsAtKill = uploadsLogged();

        // Started again: the same order goes out to the end.
        startSender(p->IdPedido());
        ASSERT_TRUE(helper.waitForFinished(60000));
        const QByteArray out = helper.readAll();
        EXPECT_EQ(helper.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("sent")) << out.toStdString();

        TPedido done(p->IdPedido());
        EXPECT_EQ(done.Status(), StatusPedido::Enviado);
        EXPECT_EQ(done.IdRemoto(), remoto);
        EXPECT_EQ(storedItemStatuses(p->IdPedido()), "EEEE");
        EXPECT_EQ(srv.calls().value("InserirPedido").toInt(), inserirBefore + 1) << "registered once";
        const auto uploads = uploadsLogged();
        for (const auto &it : done.Itens()) {
            QFile local(it->PathArq() + it->NomeArq());
            ASSERT_TRUE(local.open(QIODevice::ReadOnly));
            EXPECT_EQ(serverFile(remoto, it->Item()), local.readAll()) << "item " << it->Item();
            const int item = it->Item();
            if (c.itemsAtKill.at(item - 1) == QLatin1Char('E')) {
                EXPECT_EQ(uploads.value({remoto, item}), uploadsAtKill.value({remoto, item}))
                    << "item " << item << " was acknowledged before the kill and went out again";
            }
            EXPECT_LE(uploads.value({remoto, item}), 2) << "item " << item;
        }
    }
}
