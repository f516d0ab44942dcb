// The reference server fed broken HTTP on a raw socket: oversized headers, bodies longer or
// shorter than their Content-Length. Each is refused (4xx) or its connection closed, nothing is
// kept half-way or written outside the data folder, and the server keeps answering.
#include "LabServerProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

const std::string kBase = "/datasnap/rest/TfrmServerMethods/";

// Sends `request` as it is on a fresh connection, closes the sending side and answers all the
// server wrote back until it closed the connection (or 20 s passed without a byte).
QByteArray rawExchange(int port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        qsizetype sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break; // the server closed on us: what it answered is read below
            sent += n;
        }
        ::shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char buf[8192];
        while (::poll(&p, 1, 20000) > 0) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            answer.append(buf, qsizetype(n));
        }
    }
    ::close(fd);
    return answer;
}

// The status codes of the answers in a raw exchange, in order.
QList<int> statuses(const QByteArray &answer)
{
    QList<int> out;
    static const QRegularExpression re(QStringLiteral("HTTP/1\\.[01] (\\d{3}) "));
    for (auto it = re.globalMatch(QString::fromLatin1(answer)); it.hasNext();)
        out << it.next().captured(1).toInt();
    return out;
}

QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

class LabServerFaults : public ::testing::Test
{
protected:
    void SetUp() override { srv.start(); }

    httplib::Client client()
    {
        httplib::Client c("127.0.0.1", srv.port());
        c.set_basic_auth(srv.user().toStdString(), srv.password().toStdString());
        c.set_read_timeout(30, 0);
        return c;
    }
    QJsonValue call(const std::string &method, const QJsonArray &params)
    {
        const std::string body =
            QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact).toStdString();
        const httplib::Result r = client().Post(kBase + method, body, "application/json");
        if (!r || r->status != 200)
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toArray().last();
    }
    int insertOrder(const QStringList &files)
    {
        QJsonArray itens;
        int n = 1;
        for (const QString &f : files)
            itens.append(QJsonObject{{"type", "uTypes.TItemPedido"},
                                     {"id", n + 1},
                                     {"fields", QJsonObject{{"FItem", n++}, {"FTamanho", 12}, {"FNomeArq", f}}}});
        return call("InserirPedido", {QJsonObject{{"type", "uTypes.TPedido"},
                                                  {"id", 1},
                                                  {"fields", QJsonObject{{"FNome", "Maria"}, {"FItens", itens}}}}})
            .toInt();
    }
    QByteArray head(const std::string &path, qint64 contentLength, const QByteArray &extra = {})
    {
        const QByteArray auth = (srv.user() + QLatin1Char(':') + srv.password()).toUtf8().toBase64();
        return "POST " + QByteArray::fromStdString(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + auth
               + "\r\nContent-Type: application/octet-stream\r\n" + extra + "Content-Length: "
               + QByteArray::number(contentLength) + "\r\n\r\n";
    }

    LabServerProcess srv;
};

} // namespace

TEST_F(LabServerFaults, BrokenRequestsAreRefusedOrClosedAndNothingIsKeptHalfWay)
{
    const int ped = insertOrder({QStringLiteral("um.jpg"), QStringLiteral("dois.jpg")});
    ASSERT_GT(ped, 0);
    const std::string up1 = kBase + "UploadImage/" + std::to_string(ped) + "/1/12/um.jpg/";
    const std::string up2 = kBase + "UploadImage/" + std::to_string(ped) + "/2/12/dois.jpg/";
    const QByteArray file(5000, 'f');
    const QByteArray junk = "GARBAGE \x01\x02 not a request\r\n\r\n" + QByteArray(600, 'j');
    const QByteArray ping = R"({"_parameters":[]})";

    const struct
    {
        const char *what;
        QByteArray request;
        bool firstAccepted; // the request as announced is whole: an answer to it, if one is seen, is 200
    } cases[] = {
        {"a 100 KiB header line", head(kBase + "Ping", ping.size(), "X-Big: " + QByteArray(100 * 1024, 'a') + "\r\n") + ping,
         false},
        {"five thousand headers", head(kBase + "Ping", ping.size(), QByteArray("X-H: v\r\n").repeated(5000)) + ping, false},
        {"a 100 KiB request line", head(kBase + "Ping/" + std::string(100 * 1024, 'p'), ping.size()) + ping, false},
        {"an upload cut short of its Content-Length", head(up2 + "5000", 5000) + file.left(2000), false},
        // Answered 200 {"result":[false]} (refused, nothing kept); the rest is junk that gets a 4xx.
        {"an upload whose Content-Length is short of its size", head(up2 + "5000", 3000) + file, true},
        {"an upload followed by bytes beyond its Content-Length", head(up1 + "5000", 5000) + file + junk, true},
        {"a call followed by bytes beyond its Content-Length", head(kBase + "Ping", ping.size()) + ping + junk, true},
    };
    const QString outside = QFileInfo(srv.dataDir() + QStringLiteral("..")).canonicalFilePath();
    const QStringList outsideBefore = filesUnder(outside);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray answer = rawExchange(srv.port(), c.request);
        const QList<int> got = statuses(answer);
        EXPECT_FALSE(answer.contains("\"result\":[true]") && !c.request.contains("Content-Length: 5000\r\n\r\n" + file))
            << "only the whole upload is acknowledged: " << answer.left(300).toStdString();
        // Every answer but an accepted first one is a refusal; no answer at all is a closed
        // connection (unread bytes make the server's close a reset, which may also swallow an
        // answer already sent: what was kept is checked below).
        for (int i = 0; i < got.size(); ++i) {
            if (i == 0 && c.firstAccepted)
                EXPECT_EQ(got[i], 200);
            else {
                EXPECT_GE(got[i], 400);
                EXPECT_LT(got[i], 500);
            }
        }
        // Still answering, on a fresh connection.
        EXPECT_FALSE(call("Ping", {}).toString().isEmpty());
    }

    // Only the whole upload was kept, with exactly its announced bytes; nothing else anywhere.
    const QString folder = srv.dataDir() + QStringLiteral("orders/") + QString::number(ped);
    EXPECT_EQ(filesUnder(folder), QStringList{QStringLiteral("1_um.jpg")});
    QFile kept(folder + QStringLiteral("/1_um.jpg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), file);
    QStringList outsideAfter = filesUnder(outside);
    for (const QString &f : outsideBefore)
        outsideAfter.removeOne(f);
    for (const QString &f : outsideAfter)
        EXPECT_TRUE(f.startsWith(QDir(outside).relativeFilePath(srv.dataDir()))) << f.toStdString();
    EXPECT_FALSE(call("ArquivosOk", {ped}).toBool()) << "item 2 never arrived whole";
}
