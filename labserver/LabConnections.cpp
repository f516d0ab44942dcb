/*
 * Serves HTTP for a cpp-httplib server without using its own socket handling. One loop thread uses
 * epoll to accept connections, enforce the connection limits and read each request's headers. A
 * connection whose headers are complete moves to the m_ready queue, where a worker thread answers
 * it through Processor and a ConnStream, reading any body straight from the socket. After a
 * kept-alive answer, the worker answers the next request itself if its headers are already
 * buffered. Otherwise it parks the connection on m_toPark and wakes the loop through m_wakeFd.
 * closeAll() and stop() interrupt all of this through a generation counter, m_stopFd and the
 * stopping flags.
 */
#include "LabConnections.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Deadlines use the steady clock, so a change of the wall clock never expires or extends them.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Where the request line and headers at the start of `p` end: just past the first empty line
// ("\r\n") after the request line.
struct Scan
{
    enum Result { Incomplete, Complete, TooLarge } result = Incomplete;
    size_t end = 0;
};

// Works only on what has been read so far. For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the newlines
// fall at 15, 24 and 26; the third ends the one-byte line "\r", so the result is Complete with end
// 27. Scanning stops at maxBytes, and the maxLines-th non-empty line gives TooLarge.
Scan scanHeaders(const std::string &b, size_t maxBytes, int maxLines)
{
    size_t lineStart = 0;
    int lines = 0;
    for (size_t i = 0; i < b.size() && i < maxBytes; ++i) {
        if (b[i] != '\n')
            continue;
        const size_t len = i - lineStart; // without the '\n'
        // An empty line is the end only after the request line, so a leading "\r\n" counts as a
        // line instead.
        if (lines > 0 && len == 1 && b[lineStart] == '\r')
            return {Scan::Complete, i + 1};
        if (++lines >= maxLines)
            return {Scan::TooLarge, 0};
        lineStart = i + 1;
    }
    // With maxBytes or more buffered and no end found, the headers cannot fit. The loop reads up
    // to one byte past the limit so that this case is reached.
    return {b.size() >= maxBytes ? Scan::TooLarge : Scan::Incomplete, 0};
}

std::string answer(int status, const char *reason, const char *message, int retryAfter = 0)
{
    const std::string body = std::string("{\"error\":\"") + message + "\"}";
    std::string a = "HTTP/1.1 " + std::to_string(status) + " " + reason
                    + "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n";
    if (retryAfter > 0)
        a += "Retry-After: " + std::to_string(retryAfter) + "\r\n";
    return a + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// MSG_DONTWAIT keeps the loop thread from ever blocking on a slow client. What does not fit in the
// socket buffer is lost, and errors are ignored.
void sendBestEffort(int fd, const std::string &bytes)
{
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Fills `port` as well. The same function also decodes getsockname results, which is how listen()
// learns a bound port.
std::string peerAddress(const sockaddr_storage &ss, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&ss);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
        return text;
    }
    const auto *a = reinterpret_cast<const sockaddr_in6 *>(&ss);
    ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    port = ntohs(a->sin6_port);
    std::string s = text;
    // Without this, one client would be counted under two spellings of its address by the
    // per-address limit.
    if (s.rfind("::ffff:", 0) == 0 && s.find('.') != std::string::npos)
        s = s.substr(7); // an IPv4 client on a dual-stack socket counts as its IPv4 address
    return s;
}

// cpp-httplib's request processing without its own listening and connection handling.
class Processor : public httplib::Server
{
public:
    // Exposes httplib's protected request processing. `closed` reports whether httplib decided to
    // close the connection.
    bool answer(httplib::Stream &s, bool closeConnection, bool &closed)
    {
        return process_request(s, closeConnection, closed, nullptr);
    }
    // Content providers stop when the server's socket is invalid: this one never listens, so it
    // is given a valid descriptor (never used for anything) while connections are served.
    void setServing(int fd) { svr_sock_ = fd; }
};

} // namespace

// One client connection. Exactly one thread owns it at a time: the loop while it is in m_waiting,
// or a worker from m_ready until serve() returns or parks it. Destroying it closes the socket and
// frees its slot in the counts.
struct LabConnections::Conn
{
    LabConnections *owner = nullptr;
    int fd = -1;
    std::string address;
    int port = 0;
    std::string buffer;      // bytes read and not yet taken by a request
    // Limits what ConnStream hands out as headers. Body bytes after this offset wait until the
    // handler marks the headers read.
    size_t headerEnd = 0;    // with a complete request waiting: where its headers end in buffer
    long long deadline = 0;  // steady ms
    bool idle = false;       // kept alive and waiting for the next request
    bool lingering = false;  // answered and closing: input is read and dropped until EOF
    size_t dropped = 0;
    // The m_readyGeneration value when the connection was accepted. After closeAll() raises the
    // counter, a mismatch marks the connection as one to close.
    long long generation = 0;
    SSL *ssl = nullptr;      // with TLS
    bool handshaken = false;

    // Every Conn with an owner was counted in accept(), so release() here keeps m_open and
    // m_perAddress equal to the live connections.
    ~Conn()
    {
        if (ssl) {
            SSL_shutdown(ssl); // a best-effort goodbye: never waits
            SSL_free(ssl);
        }
        if (fd >= 0)
            ::close(fd);
        if (owner)
            owner->release(address);
    }

    // What a read or write did: bytes, or one of these.
    static constexpr ssize_t kClosed = 0, kFailed = -1, kWantRead = -2, kWantWrite = -3;

    // Returns a byte count, kClosed on an orderly close, or kWantRead/kWantWrite when the call
    // would block. SSL_read takes an int, so one call reads at most 1 GiB.
    ssize_t receive(char *p, size_t n)
    {
        if (ssl) {
            ERR_clear_error();
            const int r = SSL_read(ssl, p, int(std::min<size_t>(n, 1 << 30)));
            return r > 0 ? r : tlsOutcome(r);
        }
        for (;;) {
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r >= 0)
                return r;
            if (errno != EINTR)
                return errno == EAGAIN || errno == EWOULDBLOCK ? kWantRead : kFailed;
        }
    }

    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE. A send that
    // returns 0 is treated as a failure.
    ssize_t transmit(const char *p, size_t n)
    {
        if (ssl) {
            ERR_clear_error();
            const int r = SSL_write(ssl, p, int(std::min<size_t>(n, 1 << 30)));
            return r > 0 ? r : tlsOutcome(r);
        }
        for (;;) {
            const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
            if (r > 0)
                return r;
            if (r < 0 && errno == EINTR)
                continue;
            return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? kWantWrite : kFailed;
        }
    }

    // Advances the TLS handshake; true once done. `failed` when it cannot be.
    bool handshake(bool &failed)
    {
        // Plain connections count as already handshaken. With TLS, SSL_accept is retried on each
        // readiness event until it returns 1 or fails for another reason than wanting I/O.
        failed = false;
        if (!ssl || handshaken)
            return true;
        ERR_clear_error();
        const int r = SSL_accept(ssl);
        if (r == 1)
            return handshaken = true;
        const ssize_t o = tlsOutcome(r);
        failed = o != kWantRead && o != kWantWrite;
        return false;
    }

    // TLS can hold decrypted bytes that poll() on the socket cannot see. is_readable() checks them
    // first.
    bool pending() const { return ssl && SSL_pending(ssl) > 0; }

private:
    ssize_t tlsOutcome(int r) const
    {
        switch (SSL_get_error(ssl, r)) {
        case SSL_ERROR_WANT_READ: return kWantRead;
        case SSL_ERROR_WANT_WRITE: return kWantWrite;
        case SSL_ERROR_ZERO_RETURN: return kClosed;
        default: return kFailed;
        }
    }
};

namespace {

// One request's view of its connection for cpp-httplib: its headers come from what the waiting
// thread has already read, its body from the socket, each wait bounded by the limits and by a
// stop in progress.
class ConnStream final : public httplib::Stream
{
public:
    ConnStream(LabConnections::Conn &c, const LabConnectionLimits &limits, const std::atomic<bool> &stopping,
               const std::atomic<long long> &stopDeadline, const std::atomic<long long> &generation, int stopFd)
        : m_c(c), m_limits(limits), m_stopping(stopping), m_stopDeadline(stopDeadline), m_generation(generation),
          m_stopFd(stopFd)
    {
    }

    bool headersRead = false;
    bool closeAfter = false;
    bool broken = false;
    // serve() erases exactly this many bytes from the buffer after the answer. Whatever remains is
    // the start of the next request.
    size_t taken = 0; // bytes of the connection's buffer this request consumed

    bool is_readable() const override
    {
        // Buffered or TLS-pending bytes make a poll unnecessary. Only an empty buffer waits on the
        // socket, bounded by the read timeout.
        return taken < m_c.buffer.size() || m_c.pending() || wait(POLLIN, m_limits.readTimeoutMs);
    }
    bool is_writable() const override { return wait(POLLOUT, m_limits.writeTimeoutMs); }

    // Hands out the buffer first. Until the headers are marked read, only bytes before headerEnd
    // are given; once those run out, the read fails rather than touch the body. Body reads then go
    // to the socket.
    ssize_t read(char *ptr, size_t size) override
    {
        if (broken || size == 0)
            return broken ? -1 : 0;
        if (taken < m_c.buffer.size()) {
            size_t avail = m_c.buffer.size() - taken;
            // Example: buffer 500 bytes, headerEnd 120, taken 100 gives 20 available; at taken 120
            // it gives 0 and the read fails.
            if (!headersRead)
                avail = std::min(avail, m_c.headerEnd > taken ? m_c.headerEnd - taken : 0);
            if (avail == 0)
                return fail();
            const size_t n = std::min(size, avail);
            std::memcpy(ptr, m_c.buffer.data() + taken, n);
            taken += n;
            return ssize_t(n);
        }
        // Headers are only ever taken from what the waiting thread read.
        if (!headersRead)
            return fail();
        // A TLS read may need the socket writable (kWantWrite), so the wait follows what the TLS
        // layer asked for.
        for (;;) {
            const ssize_t n = m_c.receive(ptr, size);
            if (n > 0)
                return n;
            if (n != LabConnections::Conn::kWantRead && n != LabConnections::Conn::kWantWrite)
                return fail();
            if (!wait(n == LabConnections::Conn::kWantRead ? POLLIN : POLLOUT,
                      n == LabConnections::Conn::kWantRead ? m_limits.readTimeoutMs : m_limits.writeTimeoutMs))
                return fail();
        }
    }

    // Returns the full size only when every byte went out. A failed wait or transmit marks the
    // stream broken, and the connection is then closed.
    ssize_t write(const char *ptr, size_t size) override
    {
        size_t sent = 0;
        while (!broken && sent < size) {
            const ssize_t n = m_c.transmit(ptr + sent, size - sent);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            if (n != LabConnections::Conn::kWantRead && n != LabConnections::Conn::kWantWrite)
                return fail();
            // A TLS write can require a read first; either wait is bounded by the write timeout.
            if (!wait(n == LabConnections::Conn::kWantRead ? POLLIN : POLLOUT, m_limits.writeTimeoutMs))
                return fail();
        }
        return broken ? -1 : ssize_t(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_c.address;
        port = m_c.port;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        if (::getsockname(m_c.fd, reinterpret_cast<sockaddr *>(&ss), &len) == 0)
            ip = peerAddress(ss, port);
    }
    socket_t socket() const override { return m_c.fd; }

private:
    ssize_t fail()
    {
        broken = true;
        return -1;
    }

    // Waits until the socket is ready for `events`, at most timeoutMs; a stop shortens the wait
    // to its grace period, closeAll() ends it.
    bool wait(short events, int timeoutMs) const
    {
        // Polls in slices of at most 250 ms, so a generation change from closeAll() is noticed
        // within one slice.
        const long long until = nowMs() + timeoutMs;
        for (;;) {
            if (m_generation.load() != m_c.generation)
                return false;
            const bool stopping = m_stopping.load();
            const long long limit = stopping ? std::min(until, m_stopDeadline.load()) : until;
            const long long left = limit - nowMs();
            if (left <= 0)
                return false;
            // m_stopFd is watched only before a stop. stop() writes it and nothing reads it, so it
            // stays readable and would end every later poll at once. After that the stop deadline
            // alone bounds the wait.
            pollfd p[2] = {{m_c.fd, events, 0}, {m_stopFd, POLLIN, 0}};
            const int n = ::poll(p, stopping ? 1 : 2, int(std::min<long long>(left, 250)));
            if (n < 0 && errno != EINTR)
                return false;
            // Readiness of the stop descriptor alone returns nothing; the next pass sees the stop
            // and shortens the limit.
            if (n > 0 && p[0].revents != 0)
                return true;
        }
    }

    LabConnections::Conn &m_c;
    const LabConnectionLimits &m_limits;
    const std::atomic<bool> &m_stopping;
    const std::atomic<long long> &m_stopDeadline;
    const std::atomic<long long> &m_generation;
    int m_stopFd;
};

// Set by serve() only while httplib processes a request on this thread. It lets the static hooks
// below reach that request's stream, and outside a request they do nothing.
thread_local ConnStream *t_current = nullptr;

} // namespace

// serve() keeps a connection alive only when this was called during the answer; otherwise the
// unread rest of the request could be taken for the next one.
void LabConnections::headersRead()
{
    if (t_current)
        t_current->headersRead = true;
}

void LabConnections::closeAfterAnswer()
{
    if (t_current)
        t_current->closeAfter = true;
}

// Both eventfds are non-blocking. Only m_wakeFd goes into epoll; workers poll m_stopFd themselves
// in ConnStream::wait.
LabConnections::LabConnections(LabConnectionLimits limits)
    : m_processor(std::make_unique<Processor>()), m_limits(limits)
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_wakeFd < 0 || m_stopFd < 0 || m_epollFd < 0)
        throw std::runtime_error("cannot set up the connection layer");
    // Any valid descriptor works here. The wake eventfd lives as long as this object.
    static_cast<Processor &>(*m_processor).setServing(m_wakeFd);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_wakeFd;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &ev);
}

// stop() joins every thread and closes all connections before the descriptors they use are closed.
LabConnections::~LabConnections()
{
    stop();
    static_cast<Processor &>(*m_processor).setServing(-1);
    if (m_tls)
        SSL_CTX_free(m_tls);
    for (int fd : {m_wakeFd, m_stopFd, m_epollFd})
        if (fd >= 0)
            ::close(fd);
}

httplib::Server &LabConnections::processor()
{
    return *m_processor;
}

void LabConnections::useTls(const std::string &certFile, const std::string &keyFile)
{
    // Applies to connections accepted after this call, since accept() creates each SSL object from
    // the current m_tls.
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    const bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1
                    && SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) == 1
                    && SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1
                    && SSL_CTX_check_private_key(ctx) == 1;
    if (!ok) {
        if (ctx)
            SSL_CTX_free(ctx);
        ERR_clear_error();
        throw std::runtime_error("cannot use the certificate " + certFile + " and key " + keyFile);
    }
    // Partial writes let SSL_write return a count like send(), which transmit() relies on. Moving
    // buffers allow a retried write to come from a different address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (m_tls)
        SSL_CTX_free(m_tls);
    m_tls = ctx;
}

// Binds the first address getaddrinfo returns. Returns the bound port, so port 0 gets a free one.
int LabConnections::listen(const std::string &address, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *res = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res)
        throw std::runtime_error("cannot resolve " + address);
    const int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0
                    && ::bind(fd, res->ai_addr, res->ai_addrlen) == 0 && ::listen(fd, 128) == 0;
    ::freeaddrinfo(res);
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    int bound = 0;
    // Only the port is wanted here; the text address is discarded.
    peerAddress(ss, bound);

    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            throw std::runtime_error("the server is stopping");
        }
        m_listenFd = fd;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev);
        // Starts the loop and at least one worker on the first successful listen() only.
        if (!m_loop.joinable()) {
            m_loop = std::thread([this] { loop(); });
            for (int i = 0; i < std::max(1, m_limits.threads); ++i)
                m_workers.emplace_back([this] { work(); });
        }
    }
    return bound;
}

// Blocks until the loop has dropped every waiting and queued connection and closed the listening
// socket. Accepting again needs a new listen(). Does nothing before listen() or during a stop.
void LabConnections::closeAll()
{
    std::unique_lock lock(m_mutex);
    if (!m_loop.joinable() || m_stopping)
        return;
    m_closeAll = true;
    // Connections being answered now carry an older generation, so their waits fail, serve() does
    // not park them, and the loop skips any already parked.
    ++m_generation;
    m_readyGeneration.store(m_generation);
    const uint64_t one = 1;
    (void)::write(m_wakeFd, &one, sizeof one);
    // The loop clears m_closeAll under the same mutex after emptying its tables.
    m_cv.wait(lock, [this] { return !m_closeAll; });
}

// Runs once; later calls return at once. Answers in progress get stopGraceMs to finish before
// their waits fail.
void LabConnections::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        m_stopDeadline.store(nowMs() + m_limits.stopGraceMs);
        m_stopFlag.store(true);
    }
    // m_stopFd ends workers' polls, m_wakeFd ends the loop's epoll_wait, and the condition
    // variable wakes idle workers.
    const uint64_t one = 1;
    (void)::write(m_stopFd, &one, sizeof one);
    (void)::write(m_wakeFd, &one, sizeof one);
    m_cv.notify_all();
    if (m_loop.joinable())
        m_loop.join();
    for (std::thread &t : m_workers)
        t.join();
    m_workers.clear();
    // Destroying what is still queued closes those connections and releases their counts.
    std::lock_guard lock(m_mutex);
    m_ready.clear();
    m_toPark.clear();
}

// Can run on any thread that destroys a Conn, hence its own mutex. Entries are erased at zero so
// the map holds only addresses with open connections.
void LabConnections::release(const std::string &address)
{
    std::lock_guard lock(m_countMutex);
    --m_open;
    auto it = m_perAddress.find(address);
    if (it != m_perAddress.end() && --it->second <= 0)
        m_perAddress.erase(it);
}

// Accepts until the backlog is empty (EAGAIN). Each connection starts in m_waiting, with its
// header deadline running.
void LabConnections::accept()
{
    for (;;) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // With no descriptors left, returning avoids a busy loop; the listening socket stays
            // readable and is tried on the next wakeup.
            return; // EAGAIN, or out of descriptors: the rest wait in the backlog
        }
        int port = 0;
        const std::string address = peerAddress(ss, port);
        bool allowed;
        {
            std::lock_guard lock(m_countMutex);
            // operator[] creates an entry for a new address, so a refused address with no
            // connection is erased again.
            int &mine = m_perAddress[address];
            allowed = m_open < m_limits.maxConnections && mine < m_limits.maxPerAddress;
            if (allowed) {
                ++m_open;
                ++mine;
            } else if (mine == 0) {
                m_perAddress.erase(address);
            }
        }
        // The refused client gets a 503 with Retry-After: 5 and is closed at once; it never enters
        // the counts.
        if (!allowed) {
            if (!m_tls) // a TLS client could not read an answer before its handshake
                sendBestEffort(fd, answer(503, "Service Unavailable",
                                      "Conex\\u00f5es demais abertas; tente novamente em instantes.", 5));
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            continue;
        }
        // Answers go out at once: without this, an answer written in two pieces (head, then body)
        // waits for the client's delayed acknowledgement (40 ms on Linux) on every call of a
        // kept-alive connection.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Conn>();
        c->owner = this;
        c->fd = fd;
        c->address = address;
        c->port = port;
        c->deadline = nowMs() + m_limits.headerTimeoutMs;
        c->generation = m_readyGeneration.load();
        // If SSL setup fails, `c` is destroyed on continue, which closes the socket and releases
        // the slot counted above.
        if (m_tls) {
            c->ssl = SSL_new(m_tls);
            if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1)
                continue; // closes it
        }
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = fd;
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev);
        m_waiting.emplace(fd, std::move(c));
    }
}

// Only this thread touches m_waiting, so that map needs no lock. m_ready and m_toPark are shared
// with workers under m_mutex.
void LabConnections::loop()
{
    std::vector<epoll_event> events(64);
    // Sends the error, shuts the write side and then reads and drops input for up to 1 s. Closing
    // with unread input could reset the connection before the client reads the answer.
    auto linger = [](Conn &c, int status, const char *reason, const char *message) {
        const std::string a = answer(status, reason, message);
        if (!c.ssl)
            sendBestEffort(c.fd, a);
        else if (c.handshaken)
            c.transmit(a.data(), a.size());
        ::shutdown(c.fd, SHUT_WR);
        c.lingering = true;
        c.deadline = nowMs() + 1000;
    };
    // Erasing destroys the Conn, which closes the socket after it leaves epoll.
    auto drop = [this](int fd) {
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
        m_waiting.erase(fd);
    };
    for (;;) {
        std::vector<std::unique_ptr<Conn>> toPark;
        {
            std::lock_guard lock(m_mutex);
            // On a stop or closeAll(), every connection the loop holds is closed. A stop ends the
            // loop; closeAll() only wakes the caller and carries on.
            if (m_stopping || m_closeAll) {
                if (m_listenFd >= 0) {
                    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, m_listenFd, nullptr);
                    ::close(m_listenFd);
                    m_listenFd = -1;
                }
                for (auto &[fd, c] : m_waiting)
                    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
                m_waiting.clear();
                m_ready.clear();
                m_toPark.clear();
                if (m_stopping)
                    break;
                m_closeAll = false;
                m_cv.notify_all();
            }
            toPark.swap(m_toPark);
        }
        for (auto &c : toPark) {
            // A connection parked before closeAll() raised the generation is destroyed here
            // instead of being watched again.
            if (c->generation != m_readyGeneration.load())
                continue; // closed by closeAll() while it was answered
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.fd = c->fd;
            ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, c->fd, &ev);
            const int fd = c->fd;
            m_waiting.emplace(fd, std::move(c));
        }

        // The epoll timeout runs to the nearest deadline, at most 60 s, so expired connections are
        // handled without extra timers.
        long long next = nowMs() + 60000;
        for (const auto &[fd, c] : m_waiting)
            next = std::min(next, c->deadline);
        const int timeout = int(std::clamp<long long>(next - nowMs(), 0, 60000));
        const int n = ::epoll_wait(m_epollFd, events.data(), int(events.size()), timeout);
        for (int i = 0; i < n; ++i) {
            const int fd = events[size_t(i)].data.fd;
            // Reading resets the eventfd counter; without it the level-triggered descriptor would
            // wake epoll_wait again at once.
            if (fd == m_wakeFd) {
                uint64_t v;
                (void)::read(m_wakeFd, &v, sizeof v);
                continue;
            }
            if (fd == m_listenFd) {
                accept();
                continue;
            }
            auto it = m_waiting.find(fd);
            if (it == m_waiting.end())
                continue;
            Conn &c = *it->second;
            if (c.lingering) {
                // Lingering input is dropped until EOF, an error, or more than 1 MiB.
                char scratch[16384];
                const ssize_t r = ::recv(fd, scratch, sizeof scratch, 0);
                if (r > 0)
                    c.dropped += size_t(r);
                if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR) || c.dropped > (1u << 20))
                    drop(fd);
                continue;
            }
            // A handshake that only needs more bytes leaves the connection waiting for its next
            // event.
            bool failed = false;
            if (!c.handshake(failed)) {
                if (failed)
                    drop(fd);
                continue;
            }
            // Everything there is (a TLS record may hold more than one read takes), up to one
            // byte past the limit.
            ssize_t r = 0;
            bool got = false;
            for (;;) {
                // Example: limit 8192 with 8000 bytes buffered gives room 193, so the buffer can
                // reach 8193. Past the limit, room is 1.
                const size_t room =
                    size_t(m_limits.maxHeaderBytes) + 1 - std::min(c.buffer.size(), size_t(m_limits.maxHeaderBytes));
                const size_t old = c.buffer.size();
                c.buffer.resize(old + room);
                r = c.receive(c.buffer.data() + old, room);
                c.buffer.resize(old + size_t(std::max<ssize_t>(r, 0)));
                if (r <= 0
                    || scanHeaders(c.buffer, size_t(m_limits.maxHeaderBytes), m_limits.maxHeaderLines).result
                           != Scan::Incomplete)
                    break;
                got = true;
            }
            // kClosed is 0, so an orderly close is also dropped here.
            if (r == Conn::kClosed || r == Conn::kFailed) {
                drop(fd);
                continue;
            }
            // Nothing new arrived, so there is nothing to scan.
            if (r < 0 && !got)
                continue;
            if (c.idle) { // the next request has begun: its headers are due in time
                c.idle = false;
                c.deadline = nowMs() + m_limits.headerTimeoutMs;
            }
            const Scan s = scanHeaders(c.buffer, size_t(m_limits.maxHeaderBytes), m_limits.maxHeaderLines);
            if (s.result == Scan::TooLarge) {
                linger(c, 431, "Request Header Fields Too Large", "Cabe\\u00e7alhos grandes demais.");
            } else if (s.result == Scan::Complete) {
                // The connection leaves epoll before a worker gets it, so the loop never reads its
                // body bytes while the worker reads them.
                c.headerEnd = s.end;
                ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
                std::unique_ptr<Conn> ready = std::move(it->second);
                m_waiting.erase(it);
                {
                    std::lock_guard lock(m_mutex);
                    m_ready.push_back(std::move(ready));
                }
                m_cv.notify_one();
            }
        }

        const long long now = nowMs();
        std::vector<int> expired;
        for (const auto &[fd, c] : m_waiting)
            if (c->deadline <= now)
                expired.push_back(fd);
        // Idle or lingering connections are closed quietly. One with headers only partly sent gets
        // a 408.
        for (int fd : expired) {
            Conn &c = *m_waiting[fd];
            if (c.lingering || c.idle)
                drop(fd);
            else
                linger(c, 408, "Request Timeout", "Tempo esgotado esperando a requisi\\u00e7\\u00e3o.");
        }
    }
}

// Each worker answers one connection at a time, so m_limits.threads bounds how many requests are
// answered at once.
void LabConnections::work()
{
    for (;;) {
        std::unique_ptr<Conn> c;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || !m_ready.empty(); });
            // Queued connections stay in m_ready for stop() to destroy.
            if (m_stopping)
                return; // requests not begun are dropped with their connections
            c = std::move(m_ready.front());
            m_ready.pop_front();
        }
        serve(std::move(c));
    }
}

// Answers requests on one connection in order until it must close or wait for more bytes.
// Returning without parking destroys `c`, which closes the connection.
void LabConnections::serve(std::unique_ptr<Conn> c)
{
    auto &processor = static_cast<Processor &>(*m_processor);
    for (;;) {
        ConnStream s(*c, m_limits, m_stopFlag, m_stopDeadline, m_readyGeneration, m_stopFd);
        t_current = &s;
        bool closed = false;
        // During a stop, httplib is told to close after this answer.
        const bool ok = processor.answer(s, m_stopFlag.load(), closed);
        t_current = nullptr;
        c->buffer.erase(0, std::min(s.taken, c->buffer.size()));
        // Keep-alive needs a complete answer, headers marked read, no close requested by anyone,
        // no stop, and no closeAll() since the connection was accepted.
        if (!ok || closed || s.broken || s.closeAfter || !s.headersRead || m_stopFlag.load()
            || c->generation != m_readyGeneration.load())
            return; // closes the connection
        const Scan next = scanHeaders(c->buffer, size_t(m_limits.maxHeaderBytes), m_limits.maxHeaderLines);
        // A pipelined request already in the buffer is answered by this thread at once, so answers
        // go out in request order.
        if (next.result == Scan::Complete) { // already sent: answered at once, in order
            c->headerEnd = next.end;
            continue;
        }
        // Oversized buffered headers close the connection without a 431.
        if (next.result == Scan::TooLarge)
            return;
        // An empty buffer means waiting for a new request with the idle timeout. Partial headers
        // keep the header timeout.
        c->idle = c->buffer.empty();
        c->deadline = nowMs() + (c->idle ? m_limits.idleTimeoutMs : m_limits.headerTimeoutMs);
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            // The loop adds the connection back to epoll on its next pass; the write below wakes
            // it for that.
            m_toPark.push_back(std::move(c));
        }
        const uint64_t one = 1;
        (void)::write(m_wakeFd, &one, sizeof one);
        return;
    }
}
