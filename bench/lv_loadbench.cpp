// Load on labserver, for bench/labserver-load: CLIENTS customers' sessions at once, each
// registering an order of FILES items and uploading FILES files of SIZE_MIB MiB, spread over one
// or more labserver processes on loopback. A call that fails on a lost connection is tried again
// (on the next server). Prints the upload rate and latency spread, then checks every acknowledged
// file in the shared data folder (present, whole by SHA-256) and that each session's order was
// registered once.
//
//   lv_loadbench --servers 127.0.0.1:8300,127.0.0.1:8301 --user C --data-dir DIR \
//                [--clients 20] [--files 20] [--size-mib 2]      (password on standard input)
//   lv_loadbench --flood --servers 127.0.0.1:8300 --user C --data-dir DIR
//       the median Ping of the account alone, then while 16 connections from 127.0.0.2 send
//       wrong passwords for it as fast as they are answered
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kBase = "/datasnap/rest/TfrmServerMethods/";

struct Server
{
    std::string host;
    int port;
};

struct Options
{
    std::vector<Server> servers;
    std::string user, password;
    QString dataDir;
    int clients = 20, files = 20, sizeMib = 2;
};

struct Sent
{
    int order = 0, item = 0;
    QByteArray sha256;
};

class Session
{
public:
    Session(const Options &o, int index) : m_o(o), m_index(index) {}

    // The call's answer, tried on the next server after a lost connection (at most 40 tries, a
    // tenth of a second apart, so a killed server has time to come back).
    httplib::Result post(const std::string &path, const std::string &body, const char *type)
    {
        for (int attempt = 0;; ++attempt) {
            const Server &s = m_o.servers[size_t(m_index + attempt) % m_o.servers.size()];
            httplib::Client c(s.host, s.port);
            c.set_basic_auth(m_o.user, m_o.password);
            c.set_read_timeout(60, 0);
            httplib::Result r = c.Post(path, body, type);
            if ((r && r->status < 500) || attempt >= 40)
                return r;
            ++retries;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    void run(const QByteArray &block)
    {
        QJsonArray itens;
        for (int i = 1; i <= m_o.files; ++i)
            itens.append(QJsonObject{{"type", "uTypes.TItemPedido"},
                                     {"id", i + 1},
                                     {"fields", QJsonObject{{"FItem", i}, {"FTamanho", 12}, {"FNomeArq", QStringLiteral("f%1.jpg").arg(i)}}}});
        // The order's key makes a registration tried again after a lost answer the same order.
        const QJsonObject pedido{{"type", "uTypes.TPedido"},
                                 {"id", 1},
                                 {"fields", QJsonObject{{"FNome", QStringLiteral("carga %1").arg(m_index)},
                                                        {"FChave", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                        {"FItens", itens}}}};
        const QJsonObject call{{"_parameters", QJsonArray{pedido}}};
        const httplib::Result r = post(kBase + "InserirPedido", QJsonDocument(call).toJson(QJsonDocument::Compact).toStdString(),
                                       "application/json");
        if (!r || r->status != 200)
            return;
        order = QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toArray().at(0).toInt();
        for (int item = 1; item <= m_o.files; ++item) {
            // Each file differs: the block with the session and item written over its start.
            QByteArray bytes = block;
            const QByteArray tag = QStringLiteral("%1/%2/").arg(m_index).arg(item).toUtf8();
            bytes.replace(0, tag.size(), tag);
            const std::string path = kBase + "UploadImage/" + std::to_string(order) + "/" + std::to_string(item) + "/12/f"
                                     + std::to_string(item) + ".jpg/" + std::to_string(bytes.size());
            QElapsedTimer t;
            t.start();
            const httplib::Result u = post(path, bytes.toStdString(), "application/octet-stream");
            const qint64 us = t.nsecsElapsed() / 1000;
            if (u && u->status == 200 && u->body.find("true") != std::string::npos) {
                latenciesUs.push_back(us);
                sent.push_back({order, item, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)});
            } else {
                ++refused;
            }
        }
    }

    int order = 0;
    int retries = 0, refused = 0;
    std::vector<qint64> latenciesUs;
    std::vector<Sent> sent;

private:
    const Options &m_o;
    int m_index;
};

double percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(p * double(v.size())))]) / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options o;
    QStringList args = app.arguments();
    const bool flood = args.removeAll(QStringLiteral("--flood")) > 0;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString k = args[i], v = args[i + 1];
        if (k == QLatin1String("--servers")) {
            for (const QString &s : v.split(QLatin1Char(',')))
                o.servers.push_back({s.section(QLatin1Char(':'), 0, 0).toStdString(), s.section(QLatin1Char(':'), 1).toInt()});
        } else if (k == QLatin1String("--user")) {
            o.user = v.toStdString();
        } else if (k == QLatin1String("--data-dir")) {
            o.dataDir = v;
        } else if (k == QLatin1String("--clients")) {
            o.clients = v.toInt();
        } else if (k == QLatin1String("--files")) {
            o.files = v.toInt();
        } else if (k == QLatin1String("--size-mib")) {
            o.sizeMib = v.toInt();
        }
    }
    o.password = QTextStream(stdin).readLine().toStdString();
    if (o.servers.empty() || o.user.empty() || o.dataDir.isEmpty()) {
        std::fprintf(stderr, "usage: lv_loadbench --servers H:P[,H:P] --user CODE --data-dir DIR [--clients N] "
                             "[--files N] [--size-mib N] < password\n");
        return 2;
    }

    QByteArray block(o.sizeMib * 1024 * 1024, '\0');
    QRandomGenerator gen(19);
    gen.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);

    if (flood) {
        auto pings = [&](int n) {
            std::vector<qint64> us;
            httplib::Client c(o.servers[0].host, o.servers[0].port);
            c.set_basic_auth(o.user, o.password);
            for (int i = 0; i < n; ++i) {
                QElapsedTimer t;
                t.start();
                const httplib::Result r = c.Post(kBase + "Ping", "", "application/json");
                if (r && r->status == 200)
                    us.push_back(t.nsecsElapsed() / 1000);
            }
            return percentile(us, 0.5);
        };
        pings(5); // the password proven once
        const double alone = pings(200);
        std::atomic<bool> done{false};
        std::atomic<int> answered401{0}, answered429{0};
        std::vector<std::thread> guessers;
        for (int g = 0; g < 16; ++g)
            guessers.emplace_back([&, g] {
                httplib::Client c(o.servers[0].host, o.servers[0].port);
                c.set_interface("127.0.0.2");
                for (int i = 0; !done; ++i) {
                    c.set_basic_auth(o.user, "guess-" + std::to_string(g) + "-" + std::to_string(i));
                    const httplib::Result r = c.Post(kBase + "Ping", "", "application/json");
                    if (r && r->status == 401)
                        ++answered401;
                    else if (r && r->status == 429)
                        ++answered429;
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(2)); // the flood under way
        const double during = pings(200);
        done = true;
        for (auto &t : guessers)
            t.join();
        std::printf("Ping median alone %.2f ms, during a 16-way wrong-password flood %.2f ms (ratio %.2f); "
                    "the flood's answers: %d 401, %d 429\n",
                    alone, during, alone > 0 ? during / alone : 0.0, answered401.load(), answered429.load());
        return 0;
    }

    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < o.clients; ++i)
        sessions.push_back(std::make_unique<Session>(o, i));
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (auto &s : sessions)
        threads.emplace_back([&s, &block] { s->run(block); });
    for (auto &t : threads)
        t.join();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;

    std::vector<qint64> lat;
    int retries = 0, refused = 0, acknowledged = 0, missing = 0, damaged = 0;
    std::set<int> orders;
    for (const auto &s : sessions) {
        lat.insert(lat.end(), s->latenciesUs.begin(), s->latenciesUs.end());
        retries += s->retries;
        refused += s->refused;
        if (s->order > 0)
            orders.insert(s->order);
        for (const Sent &f : s->sent) {
            ++acknowledged;
            QFile file(QStringLiteral("%1/orders/%2/%3_f%3.jpg").arg(o.dataDir).arg(f.order).arg(f.item));
            if (!file.open(QIODevice::ReadOnly))
                ++missing;
            else if (QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) != f.sha256)
                ++damaged;
        }
    }
    // Every order of the account, as the store lists it: one per session when none was registered twice.
    Session probe(o, 0);
    const httplib::Result list = probe.post(kBase + "MeusPedidos", R"({"_parameters":[0,2958465]})", "application/json");
    int listed = -1;
    if (list && list->status == 200) {
        const QString text =
            QJsonDocument::fromJson(QByteArray::fromStdString(list->body)).object().value("result").toArray().at(0).toString();
        listed = int(QJsonDocument::fromJson(text.toUtf8()).object().value("pedidos").toArray().size());
    }

    std::printf("files %d acknowledged in %.1f s: %.1f files/s, %.1f MB/s\n", acknowledged, seconds,
                acknowledged / seconds, acknowledged * double(block.size()) / 1e6 / seconds);
    std::printf("upload latency ms: p50 %.0f, p90 %.0f, p99 %.0f, max %.0f\n", percentile(lat, 0.5), percentile(lat, 0.9),
                percentile(lat, 0.99), percentile(lat, 1.0));
    std::printf("calls tried again after a lost connection %d; uploads refused %d\n", retries, refused);
    std::printf("check: %d sessions, %zu distinct orders, %d orders in the store; acknowledged files missing %d, "
                "damaged %d\n",
                o.clients, orders.size(), listed, missing, damaged);
    const bool ok = acknowledged == o.clients * o.files && missing == 0 && damaged == 0
                    && int(orders.size()) == o.clients && listed == o.clients;
    std::printf("%s\n", ok ? "every acknowledged file present and whole, every order registered once"
                           : "CHECK FAILED");
    return ok ? 0 : 1;
}
