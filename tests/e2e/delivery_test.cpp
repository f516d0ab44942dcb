// Delivery under the faults real networks produce: answers lost on the way, a server that never
// answers, one order the server keeps breaking, a clock set back, local copies gone after the
// upload, a pause kept over a restart, an upload broken half way, and the whole order over TLS.
// Real parts throughout: labserver on 127.0.0.1, a proxy and a silent server on real sockets,
// the embedded database, the send queue and its window on the offscreen platform.
#include "Clock.h"
#include "DBXConnection.h"
#include "DbTestSupport.h"
#include "FileDigest.h"
#include "IniFile.h"
#include "LabServerProcess.h"
#include "ModalAnswerer.h"
#include "NewOrderNotice.h"
#include "NetFaults.h"
#include "ProgramFolder.h"
#include "SendQueueTestSupport.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uEnviarPedido.h"
#include "uLogin.h"
#include "uPoolManager.h"
#include "uSendManager.h"
#include "uSendQueue.h"
#include "uSession.h"
#include "uTools.h"
#include "uTypes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class DeliveryE2E : public LabSessionTest
{
protected:
    void TearDown() override
    {
        if (srv.running())
            srv.clearFaults();
        window.reset();
        queue.reset();
        LabSessionTest::TearDown();
    }

    // The program talks to this port from now on (the server's, or a proxy's in front of it).
    void pointAt(int port)
    {
        IniFile::writeInteger(ProgramFolder::file(QStringLiteral("lumivista.ini")), QStringLiteral("Servidor"),
                              QStringLiteral("Porta"), port);
    }
    // One attempt of the order sender, to its end.
    TStatusEnviar sendOnce(int idPedido, QString *message = nullptr)
    {
        TEnviarPedido sender(0, idPedido, false);
        sender.wait();
        if (message)
            *message = sender.getLastMessage();
        return sender.Status();
    }
    void startQueue()
    {
        queue = std::make_unique<TSendQueue>();
        TSendQueue::Hooks hooks;
        hooks.showMessage = [this](const QString &m) { messages << m; };
        queue->setHooks(hooks);
        queue->startPoolManager();
    }
    bool orderIs(int id, const QString &status) const { return TPedido(id).Status() == status; }
    QJsonObject serverItem(int remoto, int item)
    {
        for (const QJsonValue &v : srv.order(remoto).value("items").toArray())
            if (v.toObject().value("item").toInt() == item)
                return v.toObject();
        return {};
    }
    QByteArray serverFile(int remoto, int item)
    {
        QFile f(srv.dataDir() + QStringLiteral("orders/%1/").arg(remoto) + serverItem(remoto, item).value("storedName").toString());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int calls(const char *method) { return srv.calls().value(method).toInt(); }

    std::unique_ptr<TSendQueue> queue;
    std::unique_ptr<TfSendManager> window;
    QStringList messages;
};

TEST_F(DeliveryE2E, AnOrderIsRegisteredOnceWhateverBecomesOfTheAnswer)
{
    DroppingProxy proxy(srv.port());
    const struct Case
    {
        const char *what;
        bool answerLost;     // the registration reaches the server, its answer never comes back
        bool numberNotKept;  // the server's number never reaches the local database (a crash)
    } cases[] = {
        {"the answer to the registration is lost on the way", true, false},
        {"the program dies between the registration and storing its number", false, true},
    };
    int folder = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = srv.orderCount();
        auto pedido = storePrintOrder(db, QStringLiteral("1312202610%1").arg(folder++, 4, 10, QLatin1Char('0')), {2000});
        const int id = pedido->IdPedido();
        pointAt(proxy.port());
        if (c.answerLost)
            proxy.dropAnswerTo("InserirPedido");
        if (c.numberNotKept) {
            // The first attempt's registration went through; its number was never stored here.
            TDSConnFactory f(srv.user(), srv.password());
            TfrmServerMethodsClient p(f.getDBXConn(), false);
            TPedido stored(id);
            ASSERT_GT(p.InserirPedido(&stored), 0);
            ASSERT_EQ(TPedido(id).IdRemoto(), 0);
        }
        TStatusEnviar st = seEmPausa;
        for (int attempt = 0; attempt < 3 && st != seConcluido; ++attempt)
            st = sendOnce(id);
        ASSERT_EQ(st, seConcluido);
        EXPECT_EQ(srv.orderCount(), before + 1) << "one order on the server, never two";
        EXPECT_EQ(TPedido(id).IdRemoto(), 1001 + before);
        if (c.answerLost) {
            EXPECT_EQ(proxy.dropped(), 1);
        }
        pointAt(srv.port());
    }
}

TEST_F(DeliveryE2E, AnAnswerOfAnyReasonableSizeArrivesWhole)
{
    // About 120 KB of order list: far beyond what an error's body may hold.
    const QString longName(250, u'N');
    TDSConnFactory f(srv.user(), srv.password());
    TfrmServerMethodsClient proxy(f.getDBXConn(), false);
    const int orders = 450;
    for (int i = 0; i < orders; ++i) {
        TPedido p;
        p.setNome(longName);
        proxy.InserirPedido(&p);
    }
    const double today = toDelphiDateTime(QDateTime::currentDateTime());
    const QString list = proxy.MeusPedidos(today - 1, today + 1);
    EXPECT_GT(list.size(), 100000);
    EXPECT_EQ(QJsonDocument::fromJson(list.toUtf8()).object().value("pedidos").toArray().size(), orders);
}

TEST_F(DeliveryE2E, AServerThatStopsAnsweringIsGivenUpWithinTheBound)
{
    // "TempoLimite" of one second; each case would hang for two minutes without the bound.
    IniFile::writeInteger(ProgramFolder::file(QStringLiteral("lumivista.ini")), QStringLiteral("Servidor"),
                          QStringLiteral("TempoLimite"), 1);
    SilentServer silent;
    auto pedido = storePrintOrder(db, QStringLiteral("13122026100000"), {300000});
    const QString path = pedido->Itens()[0]->PathArq() + pedido->Itens()[0]->NomeArq();
    const struct Case
    {
        const char *what;
        std::function<void()> call; // raises, or answers false, when it gives up
    } cases[] = {
        {"a server that accepts the connection and never answers",
         [&] {
             pointAt(silent.port());
             TDSConnFactory f(srv.user(), srv.password());
             EXPECT_FALSE(f.isConnected());
             pointAt(srv.port());
         }},
        {"a call whose answer never comes",
         [&] {
             srv.setFaults({{"delayMs", 30000}, {"delayMethod", "MeusPedidos"}});
             TDSConnFactory f(srv.user(), srv.password());
             TfrmServerMethodsClient p(f.getDBXConn(), false);
             EXPECT_THROW(p.MeusPedidos(0, 1), ELumivista);
             srv.clearFaults();
         }},
        {"an upload the server takes and never acknowledges",
         [&] {
             TDSConnFactory f(srv.user(), srv.password());
             TfrmServerMethodsClient p(f.getDBXConn(), false);
             const int remoto = p.InserirPedido(pedido.get());
             srv.setFaults({{"holdUploads", true}});
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             QString receipt;
             EXPECT_THROW(p.UploadImage(remoto, 1, 12, pedido->Itens()[0]->NomeArq(), file, file.size(), 0,
                                        sha256OfFile(path), receipt),
                          ELumivista);
             srv.clearFaults();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer t;
        t.start();
        c.call();
        EXPECT_LT(t.elapsed(), 15000) << "a bound of one second (and 5 s to connect) was set";
    }
}

TEST_F(DeliveryE2E, NoServerCallRunsOnTheInterfaceThread)
{
    // A remembered login at start, a reload completing a cancellation, and a deletion from the
    // queue's window all reach the server; none of it may run on the thread of the windows.
    auto cancelled = storePrintOrder(db, QStringLiteral("13122026100000"), {1000});
    auto deleted = storePrintOrder(db, QStringLiteral("13122026100100"), {1000});
    for (int id : {cancelled->IdPedido(), deleted->IdPedido()}) {
        TDSConnFactory f(srv.user(), srv.password());
        TfrmServerMethodsClient p(f.getDBXConn(), false);
        TPedido pedido(id);
        pedido.setIdRemoto(p.InserirPedido(&pedido));
        pedido.Save();
    }
    TPedido(cancelled->IdPedido()).updateStatus(StatusPedido::CanceladoLocal);
    ASSERT_TRUE(TActiveSession::Session().doLogin(srv.user(), srv.password(), true));
    TActiveSession::Close();

    setSendPaused(true); // the queue starts paused, so nothing is sent meanwhile

    const int before = TDBXConnection::callsOnInterfaceThread();
    ASSERT_TRUE(TfLogin::Execute()) << "the remembered session logs in";
    window = std::make_unique<TfSendManager>();
    ASSERT_TRUE(waitUntil([&] { return orderIs(cancelled->IdPedido(), StatusPedido::CanceladoServidor); }));
    ASSERT_TRUE(waitUntil([&] { return window->queue().statusText() == "Em Pausa"; }));
    ASSERT_TRUE(waitUntil([&] { return window->queue().pendingCount() == 1; }));
    window->grid()->selectRow(0);
    {
        ModalAnswerer answerer(QMessageBox::Ok);
        window->btnExcluirClick();
    }
    EXPECT_TRUE(orderIs(deleted->IdPedido(), StatusPedido::CanceladoServidor));
    EXPECT_EQ(window->queue().pendingCount(), 0);
    EXPECT_EQ(TDBXConnection::callsOnInterfaceThread(), before);
}

TEST_F(DeliveryE2E, AnOrderTheServerKeepsBreakingStepsAsideAndTheNextGoesOut)
{
    srv.setFaults({{"breakOrder", 1001}}); // the first order registered gets 1001
    auto bad = storePrintOrder(db, QStringLiteral("13122026100000"), {50000});
    auto good = storePrintOrder(db, QStringLiteral("13122026100100"), {50000});
    startQueue();

    ASSERT_TRUE(waitUntil([&] { return orderIs(good->IdPedido(), StatusPedido::Enviado) && queue->pendingCount() == 1; }));
    EXPECT_EQ(queue->model().status(0), seComErro);
    EXPECT_TRUE(queue->model().texto(0, colMensagem).startsWith("Erro: ")) << queue->model().texto(0, colMensagem).toStdString();
    const int uploads = calls("UploadImage");

    // Its own back-off: a minute after the first failure, not before.
    clock->advance(30 * 1000);
    const int passes = queue->poolManager()->passadas();
    ASSERT_TRUE(waitUntil([&] { return queue->poolManager()->passadas() >= passes + 3; }));
    EXPECT_EQ(queue->model().status(0), seComErro);
    EXPECT_EQ(calls("UploadImage"), uploads);

    // "Tentar agora" ends the wait; the server has stopped breaking it.
    srv.clearFaults();
    queue->tentarAgora();
    ASSERT_TRUE(waitUntil([&] { return orderIs(bad->IdPedido(), StatusPedido::Enviado); }));
    EXPECT_EQ(TPoolManager::esperaAposFalhasMs(1), 60 * 1000);
    EXPECT_EQ(TPoolManager::esperaAposFalhasMs(3), 4 * 60 * 1000);
    EXPECT_EQ(TPoolManager::esperaAposFalhasMs(12), 60 * 60 * 1000);
}

TEST_F(DeliveryE2E, TheHoldAfterALostConnectionIgnoresAClockSetBack)
{
    srv.setFaults({{"refuseConnections", true}});
    storePrintOrder(db, QStringLiteral("13122026100000"), {1000});
    startQueue();
    ASSERT_TRUE(waitUntil([&] { return queue->model().status(0) == seSemConexao; }));
    clock->set(clock->now().addSecs(-3600)); // the user sets the clock back an hour
    const QRegularExpression countdown(QStringLiteral("^Sem conexão. Nova tentativa em (\\d+)s.$"));
    int seconds = -1;
    ASSERT_TRUE(waitUntil([&] {
        const auto m = countdown.match(queue->model().texto(0, colMensagem));
        seconds = m.hasMatch() ? m.captured(1).toInt() : -1;
        return seconds >= 0;
    }));
    EXPECT_LE(seconds, 60);
    const int pings = calls("Ping");
    clock->advance(61 * 1000);
    srv.clearFaults();
    ASSERT_TRUE(waitUntil([&] { return calls("Ping") > pings; })) << "tried again a minute later";
}

TEST_F(DeliveryE2E, AnOrderWhoseFilesTheLabHoldsNeedsNoLocalCopies)
{
    srv.setFaults({{"arquivosOkFalse", true}});
    auto pedido = storePrintOrder(db, QStringLiteral("13122026100000"), {1000, 2000});
    ASSERT_EQ(sendOnce(pedido->IdPedido()), seComErro);
    ASSERT_EQ(storedItemStatuses(pedido->IdPedido()), "EE");
    QDir(pedido->PathArq()).removeRecursively(); // the temp copies are cleaned away

    startQueue();
    ASSERT_TRUE(waitUntil([&] { return queue->pendingCount() == 1 && !queue->Atualizar(); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_TRUE(orderIs(pedido->IdPedido(), StatusPedido::ErroArquivos));
    srv.clearFaults();
    queue->tentarAgora();
    ASSERT_TRUE(waitUntil([&] { return orderIs(pedido->IdPedido(), StatusPedido::Enviado); }));
}

TEST_F(DeliveryE2E, AQueueKeptPausedOnClosingStartsPausedAgain)
{
    window = std::make_unique<TfSendManager>();
    ASSERT_TRUE(waitUntil([&] { return window->queue().poolManager() != nullptr; }));
    window->btnPararClick();
    ASSERT_TRUE(waitUntil([&] { return window->queue().statusText() == "Em Pausa"; }));
    // A composer stores an order meanwhile: it joins the queue with a notice that waits for nobody.
    auto pedido = storePrintOrder(db, QStringLiteral("13122026100000"), {1000});
    ExiteUmNovoPedido();
    const QString notice = QStringLiteral("Pedido %1 adicionado à fila de envio.").arg(pedido->IdPedido());
    ASSERT_TRUE(waitUntil([&] { return window->queue().ultimoAviso() == notice; }));
    {
        ModalAnswerer keepIt(QMessageBox::Yes);
        EXPECT_TRUE(window->FormClose());
    }
    window.reset(); // the program ends

    window = std::make_unique<TfSendManager>();
    ASSERT_TRUE(waitUntil([&] { return window->queue().statusText() == "Em Pausa"; }));
    ASSERT_TRUE(waitUntil([&] { return window->queue().pendingCount() == 1; }));
    EXPECT_EQ(calls("InserirPedido"), 0) << "nothing goes out while kept paused";
    EXPECT_TRUE(window->queue().Paused());

    window->btnEnviarClick();
    ASSERT_TRUE(waitUntil([&] { return orderIs(pedido->IdPedido(), StatusPedido::Enviado); }));
    EXPECT_FALSE(getSendPaused()) << "resuming forgets the kept pause";
}

TEST_F(DeliveryE2E, ABrokenUploadGoesOnFromWhereItBrokeAndIsVerified)
{
    const qint64 size = 8 * 1024 * 1024;
    auto pedido = storePrintOrder(db, QStringLiteral("13122026100000"), {size});
    // Every upload request is cut after 3 MiB: the file arrives in three pieces, one per attempt.
    srv.setFaults({{"uploadLimit", 3 * 1024 * 1024}, {"uploadMode", "drop"}});
    EXPECT_EQ(sendOnce(pedido->IdPedido()), seSemConexao) << "a line that drops mid-file";
    TStatusEnviar st = seSemConexao;
    for (int attempt = 0; attempt < 3 && st != seConcluido; ++attempt)
        st = sendOnce(pedido->IdPedido());
    ASSERT_EQ(st, seConcluido);

    const TPedido sent(pedido->IdPedido());
    const QString path = sent.Itens()[0]->PathArq() + sent.Itens()[0]->NomeArq();
    QFile local(path);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly));
    EXPECT_EQ(serverFile(sent.IdRemoto(), 1), local.readAll());
    EXPECT_LE(srv.uploadBytes(), size + size / 10) << "the broken pieces were not sent again";
    EXPECT_EQ(sent.Itens()[0]->Recibo(), sha256OfFile(path));
    EXPECT_EQ(serverItem(sent.IdRemoto(), 1).value("sha256").toString(), sha256OfFile(path));
    EXPECT_EQ(sent.ItensConfirmados(), 1);
}

TEST_F(DeliveryE2E, TheWholeOrderGoesOverTlsWithTheLabsOwnCertificate)
{
    QTemporaryDir certs;
    const QString cert = certs.filePath("lab.pem"), key = certs.filePath("lab.key");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    LabServerProcess tls({"--cert", cert, "--key", key});
    tls.start();
    tls.pointProgramAt();
    const QString servers = ProgramFolder::file(QStringLiteral("servidores.ini"));
    IniFile::writeString(servers, "Servidores", "Protocolo", "https");
    {
        // Without the lab's certificate among the trusted ones, nothing connects.
        TDSConnFactory f(tls.user(), tls.password());
        EXPECT_FALSE(f.isConnected());
    }
    IniFile::writeString(servers, "Servidores", "CertificadoCA", cert);
    setSendCredentialsProvider([&] { return std::make_pair(tls.user(), tls.password()); });
    auto pedido = storePrintOrder(db, QStringLiteral("13122026100000"), {200000, 3000});
    const TStatusEnviar st = sendOnce(pedido->IdPedido());
    setSendCredentialsProvider(nullptr);
    ASSERT_EQ(st, seConcluido);
    EXPECT_EQ(TPedido(pedido->IdPedido()).ItensConfirmados(), 2);
    EXPECT_EQ(tls.order(TPedido(pedido->IdPedido()).IdRemoto()).value("status").toString(), "R");
}

} // namespace
