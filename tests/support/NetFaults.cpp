/*
 * Loopback socket tools for network fault tests. DroppingProxy listens on an ephemeral port and
 * relays each accepted connection to the server port on a worker thread of its own. After the
 * client's bytes contain the marker set by dropAnswerTo, the next server answer on that connection
 * is thrown away and the connection closed, up to the number of times given. SilentServer accepts
 * connections and keeps them open without reading or answering. Both poll in 100 ms steps, so
 * setting the stop flag ends their threads within about a tenth of a second.
 */
#include "NetFaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int listenOnLoopback(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose the port; getsockname below reads the chosen one back into
    // port.
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0)
        throw std::runtime_error("bind/listen");
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    // Any failure, socket or connect, returns -1 and closes the socket if one was made.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for a connection on the listening socket, a tenth of a second at a time, until stop.
int acceptUnlessStopped(int listenFd, const std::atomic<bool> &stop)
{
    while (!stop.load()) {
        pollfd p{listenFd, POLLIN, 0};
        // The 100 ms timeout lets the loop check stop. If accept fails it returns -1, which ends
        // the caller's accept loop as a stop would.
        if (::poll(&p, 1, 100) > 0)
            return ::accept(listenFd, nullptr, nullptr);
    }
    return -1;
}

} // namespace

DroppingProxy::DroppingProxy(int serverPort) : m_serverPort(serverPort)
{
    m_listen = listenOnLoopback(m_port);
    // Started only after m_listen and m_port are set, so the thread never sees an unbound socket.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

DroppingProxy::~DroppingProxy()
{
    // The acceptor is joined first so m_workers stops growing. Each worker then leaves its loop
    // within one poll step, and only then is the listening socket closed.
    m_stop.store(true);
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread &t : m_workers)
        if (t.joinable())
            t.join();
    ::close(m_listen);
}

// Replaces the marker and the count. Open connections see the change too, because pump reads both
// under the mutex on every client read.
void DroppingProxy::dropAnswerTo(const QByteArray &marker, int times)
{
    std::lock_guard lock(m_mutex);
    m_marker = marker;
    m_toDrop = times;
}

void DroppingProxy::acceptLoop()
{
    for (;;) {
        const int client = acceptUnlessStopped(m_listen, m_stop);
        if (client < 0)
            return;
        // Until the destructor has joined this thread, m_workers is touched only here.
        m_workers.emplace_back([this, client] { pump(client); });
    }
}

void DroppingProxy::pump(int client)
{
    const int server = connectLoopback(m_serverPort);
    // With the server unreachable, the client's connection is closed at once.
    if (server < 0) {
        ::close(client);
        return;
    }
    bool swallow = false; // this connection's next answer is lost
    QByteArray seen;      // the tail of what the client sent, to find the marker across reads
    char buf[65536];
    while (!m_stop.load()) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 100) <= 0)
            continue;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            // Only the last 4096 bytes are kept, so a marker split across two reads is still
            // found.
            seen = (seen + QByteArray(buf, int(n))).right(4096);
            {
                std::lock_guard lock(m_mutex);
                // A connection drops at most one answer: swallow is never reset, and seen is
                // cleared so the same bytes cannot match again.
                if (!swallow && m_toDrop > 0 && !m_marker.isEmpty() && seen.contains(m_marker)) {
                    swallow = true;
                    --m_toDrop;
                    seen.clear();
                }
            }
            // The request is still forwarded, so the server acts on it even though its answer will
            // be lost.
            if (::send(server, buf, size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (swallow) { // the server acted and answered; the client never hears of it
                ++m_dropped;
                break;
            }
            if (::send(client, buf, size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
    }
    ::close(server);
    ::close(client);
}

SilentServer::SilentServer()
{
    m_listen = listenOnLoopback(m_port);
    m_acceptor = std::thread([this] {
        for (;;) {
            const int fd = acceptUnlessStopped(m_listen, m_stop);
            if (fd < 0)
                return;
            std::lock_guard lock(m_mutex);
            // These descriptors are closed only by the destructor.
            m_held.push_back(fd); // held open, never read, never answered
        }
    });
}

SilentServer::~SilentServer()
{
    m_stop.store(true);
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (int fd : m_held)
        ::close(fd);
    ::close(m_listen);
}
