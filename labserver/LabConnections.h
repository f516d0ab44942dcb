#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}
struct ssl_ctx_st;

// What one connection may take from the server, and how long it may take it.
struct LabConnectionLimits
{
    int threads = 32;           // requests answered at once (workers)
    int maxConnections = 512;   // open connections in all
    int maxPerAddress = 16;     // open connections from one client address
    int headerTimeoutMs = 5000; // from the first byte (or the accept) to the end of the headers
    int idleTimeoutMs = 5000;   // a kept-alive connection waiting for its next request
    int readTimeoutMs = 30000;  // longest wait for the next byte of a body
    int writeTimeoutMs = 30000; // longest wait to write the next byte of an answer
    int maxHeaderBytes = 16384; // request line and headers together
    int maxHeaderLines = 64;    // request line and headers together
    int stopGraceMs = 3000;     // answers in flight at a stop may finish within this
};

// The server's connection layer. One thread waits on every connection that has no complete
// request yet (new, kept alive between requests, or still sending its headers) and reads their
// headers without blocking; only a connection whose request line and headers are all there goes
// to a worker, which answers it through `processor` (routes and handlers of cpp-httplib; the
// processor itself never listens). So clients that are slow to send their headers hold no worker,
// and a client address holds at most maxPerAddress connections.
//
// Past a limit a connection is answered and closed: 503 at accept (too many connections), 431
// (headers too large or too many), 408 (headers not complete in time). A stop finishes the
// answers in flight within stopGraceMs and breaks the rest.
class LabConnections
{
public:
    explicit LabConnections(LabConnectionLimits limits);
    ~LabConnections(); // stop()
    LabConnections(const LabConnections &) = delete;
    LabConnections &operator=(const LabConnections &) = delete;

    // Answers the requests: its routes and handlers are set up before listen(); it never listens
    // itself.
    httplib::Server &processor();

    // Serve HTTPS (TLS 1.2 or later): the certificate chain and its private key, PEM files.
    // Before listen(); throws std::runtime_error. The handshake is part of the headers' time.
    void useTls(const std::string &certFile, const std::string &keyFile);

    // Binds (port 0: any free port) and serves on background threads; answers the port.
    // Throws std::runtime_error.
    int listen(const std::string &address, int port);
    // Stops accepting and closes every connection at once (in-flight answers are broken off).
    // listen() may be called again afterwards.
    void closeAll();
    // Stops accepting; answers in flight finish within stopGraceMs, then everything is closed
    // and every thread joined.
    void stop();

    // For handlers, on the worker thread of the request: its request line and headers have been
    // read (the body, if any, is read from now on).
    static void headersRead();
    // For handlers: close the connection after this answer.
    static void closeAfterAnswer();

    struct Conn;

private:
    void loop();
    void accept();
    void work();
    void serve(std::unique_ptr<Conn> conn);
    void release(const std::string &address);

    std::unique_ptr<httplib::Server> m_processor;
    ssl_ctx_st *m_tls = nullptr;
    const LabConnectionLimits m_limits;
    std::atomic<int> m_listenFd{-1}; // set by listen(), closed by the waiting thread
    int m_epollFd = -1;
    int m_wakeFd = -1; // wakes the waiting thread: connections handed back, closeAll, stop
    int m_stopFd = -1; // readable from the moment stop() begins: wakes every waiting worker
    std::thread m_loop;
    std::vector<std::thread> m_workers;
    std::map<int, std::unique_ptr<Conn>> m_waiting; // the waiting thread's own

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::unique_ptr<Conn>> m_ready;   // complete requests waiting for a worker
    std::vector<std::unique_ptr<Conn>> m_toPark; // kept-alive connections handed back by workers
    bool m_closeAll = false;
    bool m_stopping = false;
    long long m_generation = 0;

    std::mutex m_countMutex;
    std::map<std::string, int> m_perAddress;
    int m_open = 0;

    std::atomic<long long> m_readyGeneration{0}; // closeAll() breaks connections of earlier ones
    std::atomic<bool> m_stopFlag{false};
    std::atomic<long long> m_stopDeadline{0}; // steady ms when answers in flight are broken off
};
