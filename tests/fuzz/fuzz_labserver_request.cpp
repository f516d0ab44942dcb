// labserver's request handling over a real loopback connection: the input becomes either a raw
// request (first byte even) or an authenticated call whose first line is the method path and whose
// rest is the body (first byte odd). Whatever arrives, the server answers and nothing is written
// outside its data folder.
#include "FuzzSupport.h"
#include "LabServer.h"
#include "LabStore.h"

#include <QDirIterator>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

LabServer &server()
{
    static LabServer *s = [] {
        LabServerOptions o;
        o.port = 0;
        o.limits.threads = 4;
        // Random credentials in raw requests would soon hold every login from 127.0.0.1.
        o.logins.accountFailures = 1 << 30;
        o.logins.addressFailures = 1 << 30;
        o.dataDir = FuzzSupport::scratch(QStringLiteral("lab/data"));
        auto *srv = new LabServer(o);
        srv->setLogSink([](const QString &) {});
        srv->store().setAccount(QStringLiteral("fuzz01"), QStringLiteral("fuzzpw"), QStringLiteral("F"),
                                QStringLiteral("V"));
        srv->start();
        return srv;
    }();
    return *s;
}

void exchange(const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return;
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(server().port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buf[4096];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::app();
    server();
    if (size < 1)
        return 0;
    const QByteArray in(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    if (data[0] % 2 == 0) {
        exchange(in);
    } else {
        const int nl = in.indexOf('\n');
        const QByteArray path = nl < 0 ? in : in.left(nl);
        const QByteArray body = nl < 0 ? QByteArray() : in.mid(nl + 1);
        QByteArray req = "POST /datasnap/rest/TfrmServerMethods/" + path + " HTTP/1.1\r\n"
                         "Host: 127.0.0.1\r\nConnection: close\r\n"
                         "Authorization: Basic " + QByteArray("fuzz01:fuzzpw").toBase64() + "\r\n"
                         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        exchange(req);
    }
    // Nothing may appear beside the data folder.
    static const QString labRoot = FuzzSupport::scratch(QStringLiteral("lab"));
    QDirIterator it(labRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        if (it.next() != labRoot + QStringLiteral("/data"))
            __builtin_trap();
    }
    return 0;
}
