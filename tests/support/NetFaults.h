#pragma once

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Faults of the network between the program and the server, made with real sockets on
// 127.0.0.1 (no mock of the program's own code).

// A TCP proxy in front of a server: every connection is passed through unchanged, except that
// the answer to the next `dropAnswers` requests whose bytes contain `marker` never reaches the
// client: the request goes to the server, which acts on it, and the client's connection is broken
// as soon as the server starts answering (as a router that loses a connection at that moment).
class DroppingProxy
{
public:
    explicit DroppingProxy(int serverPort);
    ~DroppingProxy();
    DroppingProxy(const DroppingProxy &) = delete;
    DroppingProxy &operator=(const DroppingProxy &) = delete;

    int port() const { return m_port; }
    void dropAnswerTo(const QByteArray &marker, int times = 1);
    int dropped() const { return m_dropped.load(); }

private:
    void acceptLoop();
    void pump(int client);

    int m_serverPort;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_marker;
    int m_toDrop = 0;
    std::atomic<int> m_dropped{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
};

// A server that accepts every TCP connection and never answers a byte (a hung process, a
// firewall that swallows the traffic).
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_held;
};
