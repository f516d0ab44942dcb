// The connection factory and the server-method proxy against a real labserver.
#include "Clock.h"
#include "IniFile.h"
#include "LabServerProcess.h"
#include "LvError.h"
#include "ServerMarshal.h"
#include "TestSupport.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uSession.h"
#include "uTypes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A port where every connection is taken and dropped at once: a server that cannot be used. It
// counts the connections, which is how a test sees whether the client went to the network.
class CountingListener
{
public:
    CountingListener()
    {
        // The address is zero-filled, so port 0 lets the system pick a free loopback port.
        // getsockname reads the chosen port back.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 16);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Polling with a 50 ms timeout lets the thread see m_stop within about 50 ms instead of
        // blocking in accept.
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    const int c = ::accept(m_fd, nullptr, nullptr);
                    if (c >= 0) {
                        // Each connection is counted and closed at once, so the client sees a
                        // server that drops it. The counter is atomic because the test thread
                        // reads it.
                        ++m_count;
                        ::close(c);
                    }
                }
            }
        });
    }
    ~CountingListener()
    {
        // The thread is stopped and joined before the socket closes, so it never polls a closed
        // descriptor.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    int count() const { return m_count; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_count{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class ServerLinkTest : public ::testing::Test
{
protected:
    // One server process serves the whole suite; each test fixes it up in SetUp.
    static void SetUpTestSuite()
    {
        srv = new LabServerProcess();
        srv->start();
    }
    static void TearDownTestSuite()
    {
        delete srv;
        srv = nullptr;
    }
    void SetUp() override
    {
        // A test may kill the server, as the failure test does, so the next test starts it again.
        if (!srv->running())
            srv->start();
        // Faults set by an earlier test must not leak into this one.
        srv->clearFaults();
        srv->pointProgramAt();
        // Each test runs on its own manual clock; TearDown puts the program's clock back.
        setClock(clock);
    }
    void TearDown() override { setClock(nullptr); }

    // The port goes into the program folder's settings file. Only a factory created afterwards
    // reads it.
    void setPort(int port) const
    {
        IniFile::writeInteger(folder.file(QStringLiteral("lumivista.ini")), QStringLiteral("Servidor"),
                              QStringLiteral("Porta"), port);
    }
    int pings() { return srv->calls().value(QLatin1String("Ping")).toInt(); }

    static LabServerProcess *srv;
    TempProgramFolder folder;
    // The clock starts at a fixed time and moves only when a test calls set or advance.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 6, 3), QTime(9, 0)));
};

LabServerProcess *ServerLinkTest::srv = nullptr;

std::unique_ptr<TPedido> samplePedido()
{
    // Fields and items are set by hand so the round-trip test can compare them one by one on the
    // server side.
    auto p = std::make_unique<TPedido>(-1);
    p->setIdPedido(17);
    p->setNome(QStringLiteral("Cliente Final Ção"));
    p->setObservacao(QStringLiteral("urgente"));
    p->setFone(QStringLiteral("11 5555-0000"));
    p->setPathArq(QStringLiteral("/tmp/pedido/"));
    p->setCodigoCliente(QStringLiteral("cliente01"));
    p->addItem(QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("/tmp/pedido/"), QStringLiteral("foto 1.jpg"),
               17, 1, 2, 12, 3, 1800, 1200, 0, 0, 0, QString(), QStringLiteral("N"), QString(), QString(), QString(),
               QStringLiteral("10x15"), 5);
    p->addItem(QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("/tmp/pedido/"), QStringLiteral("foto 2.jpg"),
               17, 2, 1, 14, 3, 2400, 1800, 0, 0, 0, QStringLiteral("obs"), QStringLiteral("N"), QString(), QString(),
               QString(), QStringLiteral("15x21"), 6);
    return p;
}

TEST_F(ServerLinkTest, OnlyTheRightCredentialsOpenAConnectionAndNothingThrows)
{
    struct Case
    {
        const char *what;
        QString user, password;
        bool connects;
    };
    const Case cases[] = {
        {"right", srv->user(), srv->password(), true},
        {"wrong password", srv->user(), QStringLiteral("errada"), false},
        {"unknown customer", QStringLiteral("ninguem"), srv->password(), false},
        {"empty", QString(), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDSConnFactory f(c.user, c.password);
        // Both views agree: a failed login leaves no connection to hand out.
        EXPECT_EQ(f.isConnected(), c.connects);
        EXPECT_EQ(f.getDBXConn() != nullptr, c.connects);
    }
    // An unreachable server reads the same: false.
    CountingListener dead;
    setPort(dead.port());
    TDSConnFactory f(srv->user(), srv->password());
    EXPECT_FALSE(f.isConnected());
    // After a failed set-up, Connection() is null, not a closed connection object.
    EXPECT_EQ(f.Connection(), nullptr) << "a failed set-up leaves the factory without a connection";
}

TEST_F(ServerLinkTest, AnUnreachableServerIsTriedAtMostOnceEvery21Seconds)
{
    CountingListener dead;
    setPort(dead.port());
    TDSConnFactory f(srv->user(), srv->password());
    // A sender asking every second: (seconds since the first call, connections made by then).
    struct Step
    {
        int second;
        int connections;
    };
    // The first try happens at second 0. After that a new try is made only when more than 20
    // seconds have passed: at 21, 42 and 63, never at 20 or 41.
    const Step steps[] = {{0, 1}, {1, 1}, {10, 1}, {20, 1}, {21, 2}, {22, 2}, {41, 2}, {42, 3}, {63, 4}};
    const QDateTime start = clockNow();
    // The clock is set to each second in turn; the listener's count is compared only at the
    // seconds listed in steps.
    for (int s = 0, i = 0; s <= 63; ++s) {
        clock->set(start.addSecs(s));
        EXPECT_FALSE(f.isConnected());
        if (i < int(std::size(steps)) && steps[i].second == s) {
            EXPECT_EQ(dead.count(), steps[i].connections) << "at second " << s;
            ++i;
        }
    }
}

TEST_F(ServerLinkTest, ThreeStatesWithTheirTimingRules)
{
    TDSConnFactory f(srv->user(), srv->password());
    ASSERT_TRUE(f.isConnected()); // a new factory tries at once
    int before = pings();
    // Each call on an open connection costs one Ping, shown by the server's counter rising by 1.
    EXPECT_TRUE(f.isConnected()) << "an open connection is checked with a ping";
    EXPECT_EQ(pings(), before + 1);

    // The server stops answering: the ping fails and the connection is closed, kept.
    clock->advance(30000);
    srv->setFaults({{"refuseConnections", true}});
    EXPECT_FALSE(f.isConnected());
    // The failed ping closes the connection but keeps the object, unlike close(), which drops it.
    ASSERT_NE(f.Connection(), nullptr);
    EXPECT_FALSE(f.Connection()->connected());
    // Opened more than 20 s ago: the next call reopens at once.
    srv->setFaults({{"refuseConnections", false}});
    EXPECT_TRUE(f.isConnected());

    // Closed again within 20 s of that reopening: no reopening, no network.
    srv->setFaults({{"refuseConnections", true}});
    clock->advance(5000);
    EXPECT_FALSE(f.isConnected()); // failed ping, closed
    srv->setFaults({{"refuseConnections", false}});
    before = pings();
    // 5 + 15 = 20 seconds since the reopening, which is not more than 20, so no attempt is made
    // even though the server would answer.
    clock->advance(15000); // 20 whole seconds since the reopening
    EXPECT_FALSE(f.isConnected());
    EXPECT_EQ(pings(), before) << "20 seconds or fewer: no attempt";

    // A failed reopening does not move the last try, so the next call tries again.
    clock->advance(1000);
    srv->setFaults({{"refuseConnections", true}});
    EXPECT_FALSE(f.isConnected());
    srv->setFaults({{"refuseConnections", false}});
    EXPECT_TRUE(f.isConnected());

    f.close();
    EXPECT_EQ(f.Connection(), nullptr);
}

TEST_F(ServerLinkTest, SettingsAreReadAtEachSetUpAndAConnectionKeepsItsServer)
{
    TDSConnFactory connected(srv->user(), srv->password());
    ASSERT_TRUE(connected.isConnected());
    CountingListener dead;
    setPort(dead.port());
    // The open connection still reaches the real server after the port setting changes.
    EXPECT_TRUE(connected.isConnected()) << "the open connection keeps its host and port";
    TDSConnFactory later(srv->user(), srv->password());
    EXPECT_FALSE(later.isConnected());
    // The new factory tried once, on the dead listener's port.
    EXPECT_EQ(dead.count(), 1) << "a new set-up reads the new port";
}

TEST_F(ServerLinkTest, EveryOperationRoundTrips)
{
    TDSConnFactory f(srv->user(), srv->password());
    TfrmServerMethodsClient proxy(f.getDBXConn(), false);

    EXPECT_FALSE(proxy.Ping().isEmpty());
    EXPECT_TRUE(proxy.ValidarLogin(srv->user(), srv->password()));
    EXPECT_FALSE(proxy.ValidarLogin(srv->user(), QStringLiteral("x")));

    ProxyPtr<TDadosCliente> dados = proxy.DadosCliente();
    ASSERT_TRUE(dados);
    EXPECT_EQ(dados->Codigo(), srv->user());
    EXPECT_EQ(dados->Nome(), srv->nome());
    EXPECT_EQ(dados->Vendedor(), srv->vendedor());

    // Orders: the whole object travels; the returned number is the server's.
    std::unique_ptr<TPedido> pedido = samplePedido();
    const int remoto = proxy.InserirPedido(pedido.get());
    ASSERT_GT(remoto, 1000);
    pedido->setIdRemoto(remoto); // a borrowed order stays the caller's
    const QJsonObject stored = srv->order(remoto).value("body").toObject();
    EXPECT_EQ(stored.value("type").toString(), QStringLiteral("uTypes.TPedido"));
    const QJsonObject fields = stored.value("fields").toObject();
    EXPECT_EQ(fields.value("FNome").toString(), QStringLiteral("Cliente Final Ção"));
    EXPECT_EQ(fields.value("FIdPedido").toInt(), 17);
    EXPECT_EQ(fields.value("FStatus").toString(), QStringLiteral("N"));
    // The default of true means a missing FSending also fails the check.
    EXPECT_EQ(fields.value("FSending").toBool(true), false);
    // Expects a filled-in send date, not zero. It uses the same day-count scale as
    // toDelphiDateTime below.
    EXPECT_GT(fields.value("FDataEnvio").toDouble(), 40000.0);
    const QJsonArray itens = fields.value("FItens").toArray();
    ASSERT_EQ(itens.size(), 2);
    EXPECT_EQ(itens[1].toObject().value("type").toString(), QStringLiteral("uTypes.TItemPedido"));
    EXPECT_EQ(itens[1].toObject().value("id").toInt(), 3);
    const QJsonObject item2 = itens[1].toObject().value("fields").toObject();
    EXPECT_EQ(item2.value("FNomeArq").toString(), QStringLiteral("foto 2.jpg"));
    EXPECT_EQ(item2.value("FTamanho").toInt(), 14);
    EXPECT_EQ(item2.value("FIdProdFinal").toInt(), 6);
    EXPECT_EQ(item2.value("FObservacao").toString(), QStringLiteral("obs"));

    // Files go up from disk; the server checks them.
    QByteArray bytes(300 * 1024 + 7, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const QString path = folder.write(QStringLiteral("foto 1.jpg"), bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(proxy.UploadImage(remoto, 1, 12, QStringLiteral("foto 1.jpg"), file, file.size()));
    // With only item 1 uploaded the order's files are not complete. After item 2 they are.
    EXPECT_FALSE(proxy.ArquivosOk(remoto));
    EXPECT_TRUE(proxy.UploadImage(remoto, 2, 14, QStringLiteral("foto 2.jpg"),
                                  std::make_unique<QBuffer>(), 0)); // handed over: freed once sent
    EXPECT_TRUE(proxy.ArquivosOk(remoto));
    // The server stores each file as the item number, an underscore and the file name.
    QFile arrived(srv->dataDir() + QStringLiteral("orders/%1/1_foto 1.jpg").arg(remoto));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_TRUE(arrived.readAll() == bytes);

    // A binding order, already marshalled by its own class.
    const QJsonObject encad{{"type", "uTypes.TPedidoEncad"},
                            {"id", 1},
                            {"fields", QJsonObject{{"FItens", QJsonArray{}}, {"FEncad", QJsonValue::Null}}}};
    const int remotoEncad = proxy.InserirEncadernacao(encad);
    EXPECT_GT(remotoEncad, remoto);

    // A one-day window on either side of now covers both orders registered above.
    const double today = toDelphiDateTime(QDateTime::currentDateTime());
    const QJsonArray list = QJsonDocument::fromJson(proxy.MeusPedidos(today - 1, today + 1).toLatin1())
                                .object()
                                .value("pedidos")
                                .toArray();
    EXPECT_GE(list.size(), 2);
    EXPECT_TRUE(proxy.UpdateStatus(remoto, QStringLiteral("X")));

    // Streams out.
    QFile program(srv->dataDir() + QStringLiteral("updates/lumivista.bin"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(QByteArray(5000, 'p'));
    program.close();
    EXPECT_TRUE(proxy.ListUpdates().contains(QStringLiteral("<name>lumivista.bin</name>")));
    qint64 size = -1;
    ProxyPtr<QIODevice> s = proxy.DownloadFile(QStringLiteral("lumivista.bin"), size);
    EXPECT_EQ(size, 5000);
    QBuffer copy;
    copy.open(QIODevice::WriteOnly);
    std::vector<qint64> progress;
    EXPECT_EQ(copyStreamBlocks(*s, copy, [&](qint64 n) { progress.push_back(n); }), 5000);
    // Reports are cumulative, one per 1024-byte block. The last one is 5000 = 4 × 1024 + 904.
    EXPECT_EQ(progress, (std::vector<qint64>{1024, 2048, 3072, 4096, 5000})) << "one report per 1024-byte block";
    EXPECT_EQ(copy.data(), QByteArray(5000, 'p'));
    // A missing file gives an empty stream and a size of 0, not an error.
    EXPECT_EQ(proxy.DownloadFile(QStringLiteral("falta.bin"), size)->size(), 0);
    EXPECT_EQ(size, 0);

    QFile sheet(srv->dataDir() + QStringLiteral("orders/%1/ficha2.jpg").arg(remotoEncad));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("\xff\xd8\xff\xe0jpeg");
    sheet.close();
    EXPECT_EQ(proxy.DownloadFE(remotoEncad, 2, size)->readAll(), QByteArray("\xff\xd8\xff\xe0jpeg"));
    // Size 8: four bytes before "jpeg" and four letters after.
    EXPECT_EQ(size, 8);
    // No sheet 1 was written for the binding order, so the reported size is 0.
    proxy.DownloadFE(remotoEncad, 1, size);
    EXPECT_EQ(size, 0);

    const QByteArray packageText = R"({"sql":[],"tables":[],"version":{"V_DB":"1","V_DADOS":"1"}})";
    QFile package(srv->dataDir() + QStringLiteral("catalog/p.json"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(packageText);
    package.close();
    ProxyPtr<QIODevice> pkg = proxy.DownloadUpdate(QStringLiteral("0"), QStringLiteral("0"), size);
    EXPECT_EQ(size, 4 + 2 * packageText.size());
    EXPECT_EQ(pkg->readAll().size(), size);
    // Removing the package keeps it from being served to later tests that share the server's data
    // folder.
    QFile::remove(package.fileName());
}

TEST_F(ServerLinkTest, TheInstanceOwnerFreesWhatItReturnedWhenTheCommandRunsAgain)
{
    QFile program(srv->dataDir() + QStringLiteral("updates/a.bin"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("abc");
    program.close();
    TDSConnFactory f(srv->user(), srv->password());
    qint64 size = 0;

    QPointer<QIODevice> first;
    {
        // Without the second argument the proxy owns every stream it returns.
        TfrmServerMethodsClient owner(f.getDBXConn()); // owner by default
        first = owner.DownloadFile(QStringLiteral("a.bin"), size).get();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->readAll(), QByteArray("abc")) << "still alive after the handle went";
        ProxyPtr<QIODevice> second = owner.DownloadFile(QStringLiteral("a.bin"), size);
        EXPECT_TRUE(first.isNull()) << "freed when the command ran again";
        // Running the same method again reuses its prepared command.
        EXPECT_EQ(owner.preparedCommands(), 1) << "the command is prepared once";
        first = second.get();
    }
    // Destroying the owning proxy frees the last stream it returned.
    EXPECT_TRUE(first.isNull()) << "freed with the proxy";

    QPointer<QIODevice> kept;
    ProxyPtr<QIODevice> mine;
    {
        TfrmServerMethodsClient borrower(f.getDBXConn(), false);
        mine = borrower.DownloadFile(QStringLiteral("a.bin"), size);
        kept = mine.get();
        borrower.DownloadFile(QStringLiteral("a.bin"), size);
        borrower.DadosCliente();
        // Two different methods give two prepared commands.
        EXPECT_EQ(borrower.preparedCommands(), 2);
    }
    ASSERT_FALSE(kept.isNull()) << "without ownership the caller keeps what it got";
    EXPECT_EQ(mine->readAll(), QByteArray("abc"));
    mine.reset();
    // Without ownership, only the caller's handle frees the stream.
    EXPECT_TRUE(kept.isNull());
}

TEST_F(ServerLinkTest, AnInterruptedUploadRaisesAndLeavesNoFileAsComplete)
{
    TDSConnFactory f(srv->user(), srv->password());
    TfrmServerMethodsClient proxy(f.getDBXConn(), false);
    std::unique_ptr<TPedido> pedido = samplePedido();
    const int remoto = proxy.InserirPedido(pedido.get());
    const QString path = folder.write(QStringLiteral("grande.jpg"), QByteArray(2 * 1024 * 1024, 'g'));

    // A 2 MiB file against a 256 KiB limit in "drop" mode: the connection is broken off well
    // before the end.
    srv->setFaults({{"uploadLimit", 256 * 1024}, {"uploadMode", "drop"}});
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_THROW(proxy.UploadImage(remoto, 1, 12, QStringLiteral("foto 1.jpg"), file, file.size()), ELumivista);
    }
    const QString orderFolder = srv->dataDir() + QStringLiteral("orders/%1").arg(remoto);
    // Hidden entries are listed too, so a hidden partial file would also show up here.
    EXPECT_TRUE(QDir(orderFolder).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing half-written is kept";
    EXPECT_FALSE(srv->order(remoto).value("items").toArray()[0].toObject().value("complete").toBool());

    // Refused instead of dropped: an answer of false, and still nothing kept.
    srv->setFaults({{"uploadMode", "refuse"}});
    TDSConnFactory f2(srv->user(), srv->password());
    TfrmServerMethodsClient proxy2(f2.getDBXConn(), false);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // In "refuse" mode the call returns false instead of throwing.
        EXPECT_FALSE(proxy2.UploadImage(remoto, 1, 12, QStringLiteral("foto 1.jpg"), file, file.size()));
    }
    EXPECT_TRUE(QDir(orderFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    srv->clearFaults();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(proxy2.UploadImage(remoto, 1, 12, QStringLiteral("foto 1.jpg"), file, file.size()));
    // After faults are cleared the same file arrives whole, all 2 MiB.
    EXPECT_EQ(QFileInfo(orderFolder + QStringLiteral("/1_foto 1.jpg")).size(), 2 * 1024 * 1024);
}

TEST_F(ServerLinkTest, ServerFailuresBecomeErrorsWithAMessage)
{
    TDSConnFactory f(srv->user(), srv->password());
    TfrmServerMethodsClient proxy(f.getDBXConn(), false);
    srv->setFaults({{"failMethod", "ArquivosOk"}});
    try {
        proxy.ArquivosOk(1);
        ADD_FAILURE() << "no error";
    } catch (const ELumivista &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Falha simulada no método ArquivosOk."));
    }
    // A method error does not close the connection; the next call still works.
    EXPECT_FALSE(proxy.Ping().isEmpty()) << "the connection stays usable";

    // The server dies in the middle of a call.
    srv->setFaults({{"failMethod", ""}, {"holdUploads", true}});
    std::unique_ptr<TPedido> pedido = samplePedido();
    const int remoto = proxy.InserirPedido(pedido.get());
    QBuffer data;
    data.setData(QByteArray(4096, 'd'));
    data.open(QIODevice::ReadOnly);
    std::atomic<bool> raised{false};
    QString message;
    // The upload runs on its own thread with its own factory, because the server holds the call
    // and the test thread must stay free to kill it.
    std::thread sender([&] {
        TDSConnFactory own(srv->user(), srv->password());
        try {
            TfrmServerMethodsClient p(own.getDBXConn(), false);
            p.UploadImage(remoto, 1, 12, QStringLiteral("foto 1.jpg"), data, data.size());
        } catch (const ELumivista &e) {
            raised = true;
            message = e.message();
        }
    });
    // Exactly one upload is held before the kill, so the sender is mid-call when the server dies.
    ASSERT_EQ(srv->heldCalls(1), 1);
    srv->kill();
    sender.join();
    EXPECT_TRUE(raised);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Falha na comunicação com o servidor"))) << message.toStdString();
    // The main proxy's connection was to the same dead server, so it throws, and the factory
    // reports no connection.
    EXPECT_THROW(proxy.Ping(), ELumivista);
    EXPECT_FALSE(f.isConnected());
}

// Answers a real server never gives; a stand-in HTTP server shows how the proxy takes them.
TEST(ServerLinkMalformed, AnswersThatAreNotTheDocumentedJsonRaise)
{
    struct Case
    {
        const char *what;
        int status;
        std::string body;
        std::string sizeHeader;
        QString expected; // the message, or empty for "any"
    };
    const Case cases[] = {
        {"not JSON", 200, "<html>oops</html>", "", QStringLiteral("Resposta inválida do servidor em TfrmServerMethods.ArquivosOk.")},
        {"no result", 200, R"({"resultado":[true]})", "", QStringLiteral("Resposta inválida do servidor em TfrmServerMethods.ArquivosOk.")},
        {"empty result", 200, R"({"result":[]})", "", QStringLiteral("Resposta inválida do servidor em TfrmServerMethods.ArquivosOk.")},
        {"text for a Boolean", 200, R"({"result":["true"]})", "", QStringLiteral("Resposta inválida do servidor em TfrmServerMethods.ArquivosOk.")},
        {"error with its message", 500, R"({"error":"Pedido bloqueado."})", "", QStringLiteral("Pedido bloqueado.")},
        {"error without JSON", 503, "Service Unavailable", "", QStringLiteral("O servidor respondeu com erro 503 em TfrmServerMethods.ArquivosOk.")},
    };
    TempProgramFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Server fake;
        // Ping always answers normally; every other method gets the case's status and body, so
        // only the call under test meets the bad answer.
        fake.Post(R"(/datasnap/rest/TfrmServerMethods/(\w+))", [&](const httplib::Request &req, httplib::Response &res) {
            res.status = req.matches[1] == "Ping" ? 200 : c.status;
            res.set_content(req.matches[1] == "Ping" ? R"({"result":["ok"]})" : c.body, "application/json");
        });
        // Bound to a free port before listening starts, so the port is known before the server
        // thread runs.
        const int port = fake.bind_to_any_port("127.0.0.1");
        std::thread t([&] { fake.listen_after_bind(); });
        TDBXConnectionParams p;
        p.hostName = QStringLiteral("127.0.0.1");
        p.port = port;
        p.user = QStringLiteral("u");
        p.password = QStringLiteral("p");
        // The connection is built directly from parameters, without the program's settings file.
        TDBXConnection conn(p);
        conn.open();
        TfrmServerMethodsClient proxy(&conn, false);
        try {
            proxy.ArquivosOk(1);
            ADD_FAILURE() << "no error";
        } catch (const ELumivista &e) {
            EXPECT_EQ(e.message(), c.expected);
        }
        qint64 size = 0;
        // None of the case bodies carries a Size, so a stream method also throws.
        EXPECT_THROW(proxy.DownloadFE(1, 1, size), ELumivista) << "a stream answer needs its Size";
        conn.close();
        // The fake server is stopped before joining, otherwise listen would not return.
        fake.stop();
        t.join();
    }
}

TEST(ServerLinkMarshal, CustomerDataAnswers)
{
    // A JSON null means no customer record and gives a null pointer, not an error.
    EXPECT_EQ(ServerMarshal::dadosCliente(QJsonValue::Null), nullptr) << "null: no record";
    const auto d = ServerMarshal::dadosCliente(QJsonObject{
        {"type", "uSession.TDadosCliente"},
        {"id", 1},
        {"fields", QJsonObject{{"FNome", "Ótica"}, {"FCodigo", "c1"}, {"FVendedor", "v"}}}});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Nome(), QStringLiteral("Ótica"));
    EXPECT_EQ(d->Codigo(), QStringLiteral("c1"));
    EXPECT_EQ(d->Vendedor(), QStringLiteral("v"));
    // A non-object value, an object with another type, and one with no fields all throw.
    for (const QJsonValue &bad : {QJsonValue(QStringLiteral("x")), QJsonValue(QJsonObject{{"type", "uTypes.TPedido"}, {"fields", QJsonObject{}}}),
                                  QJsonValue(QJsonObject{{"type", "uSession.TDadosCliente"}})})
        EXPECT_THROW(ServerMarshal::dadosCliente(bad), ELumivista);
}

} // namespace
