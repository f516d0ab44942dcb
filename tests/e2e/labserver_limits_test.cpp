// labserver facing clients that hold on to it: slow or stuck senders, too many connections from
// one address, oversized headers, and a stop while connections hang. Clients come from different
// loopback addresses (127.0.0.x) where an address matters.
#include "LabServerProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <vector>

namespace {

const std::string kBase = "/datasnap/rest/TfrmServerMethods/";

// A client connection on a raw socket from a chosen loopback address.
class RawClient
{
public:
    RawClient(int port, const char *from = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        timeval tv{5, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
                      && ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return m_connected; }

    // Sends what the server takes; false once it refuses more (closed, reset, or not reading for 5 s).
    bool send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(std::min<qsizetype>(bytes.size() - sent, 65536)),
                                     MSG_NOSIGNAL);
            if (n <= 0) {
                m_sendFailed = true;
                return false;
            }
            sent += n;
        }
        return true;
    }

    // Reads until the server closes the connection or waitMs pass without it; answers whether it
    // closed. What it sent is in received().
    bool closedWithin(int waitMs)
    {
        QElapsedTimer t;
        t.start();
        char buf[65536];
        for (;;) {
            const qint64 left = waitMs - t.elapsed();
            if (left <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
            if (n > 0)
                m_received.append(buf, n);
        }
    }
    QByteArray received() const { return m_received; }
    int status() const
    {
        static const QRegularExpression re(QStringLiteral("^HTTP/1\\.[01] (\\d{3}) "));
        const auto m = re.match(QString::fromLatin1(m_received.left(64)));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_sendFailed = false;
    QByteArray m_received;
};

QByteArray authHeader(const LabServerProcess &srv)
{
    return "Authorization: Basic " + (srv.user() + QLatin1Char(':') + srv.password()).toUtf8().toBase64() + "\r\n";
}

QByteArray request(const std::string &path, const QByteArray &headers, qint64 contentLength)
{
    return "POST " + QByteArray::fromStdString(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers
           + "Content-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
}

httplib::Client client(const LabServerProcess &srv, const char *from = "127.0.0.1")
{
    httplib::Client c("127.0.0.1", srv.port());
    c.set_interface(from);
    c.set_basic_auth(srv.user().toStdString(), srv.password().toStdString());
    c.set_connection_timeout(10, 0);
    c.set_read_timeout(20, 0);
    return c;
}

int ping(const LabServerProcess &srv, const char *from = "127.0.0.1")
{
    const httplib::Result r = client(srv, from).Post(kBase + "Ping", R"({"_parameters":[]})", "application/json");
    return r ? r->status : 0;
}

int insertOrder(const LabServerProcess &srv, const QString &file)
{
    const QJsonArray itens{QJsonObject{{"type", "uTypes.TItemPedido"},
                                       {"id", 2},
                                       {"fields", QJsonObject{{"FItem", 1}, {"FTamanho", 12}, {"FNomeArq", file}}}}};
    const QJsonObject pedido{{"type", "uTypes.TPedido"}, {"id", 1}, {"fields", QJsonObject{{"FNome", "Ana"}, {"FItens", itens}}}};
    const std::string body =
        QJsonDocument(QJsonObject{{"_parameters", QJsonArray{pedido}}}).toJson(QJsonDocument::Compact).toStdString();
    const httplib::Result r = client(srv).Post(kBase + "InserirPedido", body, "application/json");
    return r && r->status == 200
               ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toArray().at(0).toInt()
               : 0;
}

// An upload that announces a megabyte and stops after its first bytes.
std::unique_ptr<RawClient> stuckUpload(const LabServerProcess &srv, int ped, const char *from)
{
    auto c = std::make_unique<RawClient>(srv.port(), from);
    const std::string path = kBase + "UploadImage/" + std::to_string(ped) + "/1/12/foto.jpg/1000000";
    c->send(request(path, authHeader(srv) + "Content-Type: application/octet-stream\r\n", 1000000) + QByteArray(1000, 'x'));
    return c;
}

const QByteArray kPingBody = R"({"_parameters":[]})";

} // namespace

TEST(LabServerLimits, ClientsThatHoldConnectionsLockNobodyOut)
{
    // Four workers; no deadline rescues the others within the test.
    LabServerProcess srv({"--threads", "4", "--max-per-address", "3", "--header-timeout", "120",
                          "--idle-timeout", "120", "--read-timeout", "120"});
    srv.start();
    const int ped = insertOrder(srv, QStringLiteral("foto.jpg"));
    ASSERT_GT(ped, 0);

    // Three times as many clients as workers, each from its own address, stuck in their headers.
    std::vector<std::unique_ptr<RawClient>> holders;
    for (int i = 0; i < 12; ++i) {
        const std::string from = "127.0.0." + std::to_string(10 + i);
        holders.push_back(std::make_unique<RawClient>(srv.port(), from.c_str()));
        ASSERT_TRUE(holders.back()->connected());
        holders.back()->send("POST " + QByteArray::fromStdString(kBase) + "Ping HTTP/1.1\r\nHost: x\r\n");
    }
    // One address uploading as slowly as it likes on as many connections as it may have...
    for (int i = 0; i < 3; ++i)
        holders.push_back(stuckUpload(srv, ped, "127.0.0.2"));
    // ...and no more.
    RawClient extra(srv.port(), "127.0.0.2");
    ASSERT_TRUE(extra.connected());
    EXPECT_TRUE(extra.closedWithin(20000)) << "a connection past the address's limit is closed";
    EXPECT_EQ(extra.status(), 503) << extra.received().toStdString();

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ping(srv), 200) << "call " << i << " while " << holders.size() << " connections hang";
    EXPECT_EQ(ping(srv, "127.0.0.3"), 200);
    for (auto &h : holders)
        EXPECT_FALSE(h->closedWithin(1)) << "the slow clients are still connected: the calls did not wait them out";
}

TEST(LabServerLimits, HeadersThatDoNotEndInTimeAreAnswered408AndClosed)
{
    LabServerProcess srv({"--header-timeout", "1", "--idle-timeout", "1"});
    srv.start();
    RawClient stuck(srv.port());
    ASSERT_TRUE(stuck.connected());
    stuck.send("POST " + QByteArray::fromStdString(kBase) + "Ping HTTP/1.1\r\nHost: x\r\n");
    // One header line now and then does not extend the deadline.
    QElapsedTimer t;
    t.start();
    bool closed = false;
    while (!closed && t.elapsed() < 30000) {
        stuck.send("X-Slow: 1\r\n");
        closed = stuck.closedWithin(300);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(stuck.status(), 408) << stuck.received().toStdString();

    // A kept-alive connection with nothing more to ask is closed without an answer.
    RawClient idle(srv.port());
    idle.send(request(kBase + "Ping", authHeader(srv), kPingBody.size()) + kPingBody);
    EXPECT_TRUE(idle.closedWithin(30000));
    EXPECT_EQ(idle.status(), 200);
    EXPECT_EQ(idle.received().count("HTTP/1.1"), 1);
}

TEST(LabServerLimits, OversizedHeadersAreRefusedAndTheConnectionClosed)
{
    // An idle connection is kept far longer than the test waits: a close is the refusal's.
    LabServerProcess srv({"--idle-timeout", "120"});
    srv.start();
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"200,000 header lines", request(kBase + "Ping", authHeader(srv) + QByteArray("X-H: v\r\n").repeated(200000),
                                         kPingBody.size()) + kPingBody},
        {"a 100 KiB header line", request(kBase + "Ping", authHeader(srv) + "X-Big: " + QByteArray(100 * 1024, 'a') + "\r\n",
                                          kPingBody.size()) + kPingBody},
        {"a 100 KiB request line", request(kBase + "Ping/" + std::string(100 * 1024, 'p'), authHeader(srv), kPingBody.size())
                                       + kPingBody},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawClient raw(srv.port());
        ASSERT_TRUE(raw.connected());
        raw.send(c.bytes);
        // The client keeps its side open: closing is the server's doing.
        EXPECT_TRUE(raw.closedWithin(20000));
        const int status = raw.status();
        EXPECT_TRUE(status == 0 || status == 431) << raw.received().left(200).toStdString();
        EXPECT_EQ(ping(srv), 200) << "still answering";
    }
}

TEST(LabServerLimits, SigtermStopsWithinTheGraceWhateverClientsHang)
{
    // Without the grace, each case below would wait for a two-minute timeout.
    const int timeoutMs = 120000;
    const QStringList args{"--header-timeout", "120", "--idle-timeout", "120", "--read-timeout", "120",
                           "--write-timeout", "120"};
    enum Hang { MidBody, MidHeaders, KeptAlive };
    const struct
    {
        const char *what;
        Hang hang;
    } cases[] = {
        {"an upload stuck mid-body", MidBody},
        {"a request stuck in its headers", MidHeaders},
        {"a kept-alive connection between requests", KeptAlive},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LabServerProcess srv(args);
        srv.start();
        const int ped = insertOrder(srv, QStringLiteral("foto.jpg"));
        ASSERT_GT(ped, 0);
        std::unique_ptr<RawClient> hanging;
        if (c.hang == MidBody) {
            hanging = stuckUpload(srv, ped, "127.0.0.1");
        } else {
            hanging = std::make_unique<RawClient>(srv.port());
            if (c.hang == MidHeaders)
                hanging->send("POST " + QByteArray::fromStdString(kBase) + "Ping HTTP/1.1\r\nHost: x\r\n");
            else
                hanging->send(request(kBase + "Ping", authHeader(srv), kPingBody.size()) + kPingBody);
        }
        EXPECT_EQ(ping(srv), 200) << "the server is busy with the hanging client, not stuck";

        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(srv.terminate(timeoutMs / 2)) << "stopped by itself, exit code 0";
        EXPECT_LT(double(t.elapsed()) / timeoutMs, 0.25) << "stopped within its grace, not after the timeout";

        if (c.hang == MidBody) {
            // Nothing half-received was kept as the item's file.
            srv.start();
            const QJsonObject order = srv.order(ped);
            EXPECT_FALSE(order.value("items").toArray().at(0).toObject().value("complete").toBool());
            EXPECT_FALSE(QDir(srv.dataDir() + QStringLiteral("orders/") + QString::number(ped)).exists(QStringLiteral("1_foto.jpg")));
        }
    }
}
