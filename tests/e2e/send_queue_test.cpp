// The background send queue against a real labserver: orders stored locally go out file by file,
// survive pauses, lost connections, server faults and restarts, and are cancelled when their files
// are gone. Time runs on an injected clock; the tests wait on the queue's own progress.
#include "BindingTestSupport.h"
#include "Clock.h"
#include "DbTestSupport.h"
#include "EncGravacao.h"
#include "LabServerProcess.h"
#include "NewOrderNotice.h"
#include "SendQueueTestSupport.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uPoolManager.h"
#include "uSendQueue.h"
#include "uSendManager.h"
#include "ModalAnswerer.h"
#include "uLibClient.h"
#include "uSession.h"
#include "uTypes.h"

#include <QFile>
#include <QJsonArray>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fixture for one queue at a time. It records what the queue reports through its hooks. The server
// `srv`, the database `db`, the injected `clock` and `waitUntil` come from LabSessionTest, so
// every test reaches the same labserver the queue sends to.
class SendQueueE2E : public LabSessionTest
{
protected:
    void TearDown() override
    {
        srv.clearFaults(); // a held upload must not keep the queue from stopping
        // The queue is destroyed before LabSessionTest::TearDown runs, so it stops before anything
        // the base class releases.
        queue.reset();
        LabSessionTest::TearDown();
    }

    // A queue as the program makes it, its pool manager started at once.
    void startQueue()
    {
        // Assigning a new queue builds it before the old one is destroyed, which is why restart()
        // resets first: two queues never send at the same time.
        queue = std::make_unique<TSendQueue>();
        TSendQueue::Hooks hooks;
        // Collecting the messages lets tests assert the exact messages shown, or that none were
        // shown at all.
        hooks.showMessage = [this](const QString &m) { messages << m; };
        hooks.terminateApplication = [this] { terminated = true; };
        queue->setHooks(hooks);
        // The hooks are set before the pool manager starts, so the first background reload already
        // reports through them.
        queue->startPoolManager();
    }
    // A program that ends and starts again: the queue goes, the session is restored.
    void restart()
    {
        queue.reset();
        startQueue();
    }

    // Rows follow the queue's pending order, starting at 0. Every column reads as text, so a
    // status is compared as "5", not 5.
    QString cell(int row, int col) const { return queue->model().texto(row, col); }
    // Builds a fresh TPedido from the id for each check instead of using the test's own object,
    // such as `a` or `p`.
    bool orderIs(int id, const QString &status) const { return TPedido(id).Status() == status; }
    bool sent(int id) const { return orderIs(id, StatusPedido::Enviado); }

    // The bytes the server holds for item `item` of its order `remoto`.
    QByteArray serverFile(int remoto, int item)
    {
        // Only an item the server marks complete counts. For order 1001, item 1 stored as "1_foto
        // 1.jpg", it reads dataDir + "orders/1001/1_foto 1.jpg". A partial or missing item yields
        // an empty array, which does not equal the local bytes.
        for (const QJsonValue &v : srv.order(remoto).value("items").toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value("item").toInt() == item && o.value("complete").toBool()) {
                QFile f(srv.dataDir() + "orders/" + QString::number(remoto) + "/" +
                        o.value("storedName").toString());
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }
        }
        return {};
    }
    // Every file of the order is on the server, whole and identical.
    void expectAllFilesOnServer(int idPedido)
    {
        TPedido p(idPedido);
        // An ASSERT inside this helper ends only the helper; the calling test goes on to its later
        // checks.
        ASSERT_GT(p.IdRemoto(), 0);
        for (const auto &it : p.Itens()) {
            // PathArq ends with a separator, so appending NomeArq gives the full path of the local
            // file.
            QFile local(it->PathArq() + it->NomeArq());
            ASSERT_TRUE(local.open(QIODevice::ReadOnly));
            EXPECT_EQ(serverFile(p.IdRemoto(), it->Item()), local.readAll()) << "item " << it->Item();
        }
    }
    // A method the server never saw has no key, and toInt on the missing value gives 0.
    int calls(const char *method) { return srv.calls().value(method).toInt(); }
    // Waits, serving the pool manager, until the server holds an upload (holdUploads).
    bool heldUpload()
    {
        // Callers ASSERT on the result, so a server that never holds an upload stops the test at
        // once instead of failing a later, less telling check.
        return waitUntil([&] { return srv.heldCalls(1, 0) >= 1; });
    }

    std::unique_ptr<TSendQueue> queue;
    QStringList messages;
    bool terminated = false;
};

TEST_F(SendQueueE2E, OrdersOfSeveralFilesAreSentInTurnAndConfirmed)
{
    auto a = storePrintOrder(db, "13122026100000", {30000, 120000, 5000});
    auto b = storePrintOrder(db, "13122026100100", {64000, 1}, QStringLiteral("José"));
    startQueue();

    // Both orders must reach the sent status before the count is checked, because completed orders
    // leave the model only at a later reload.
    ASSERT_TRUE(waitUntil([&] { return sent(a->IdPedido()) && sent(b->IdPedido()); }));
    // Completed orders leave the queue at the reload that follows them.
    ASSERT_TRUE(waitUntil([&] { return queue->pendingCount() == 0; }));
    EXPECT_FALSE(queue->indicatorOn());
    EXPECT_EQ(queue->statusText(), "Executando");
    EXPECT_TRUE(messages.isEmpty());

    for (int id : {a->IdPedido(), b->IdPedido()}) {
        SCOPED_TRACE(id);
        // One 'E' per stored item: "EEE" for the three files of `a` and "EE" for the two of `b`.
        EXPECT_EQ(storedItemStatuses(id), QString(TPedido(id).Itens().size(), u'E'));
        expectAllFilesOnServer(id);
        EXPECT_EQ(srv.order(TPedido(id).IdRemoto()).value("status").toString(), "R");
    }
    // Taken in ascending local id: the first order got the first server number.
    EXPECT_LT(TPedido(a->IdPedido()).IdRemoto(), TPedido(b->IdPedido()).IdRemoto());
    // Two orders register once each, and their 3 + 2 files give 5 uploads, so no file went up
    // twice.
    EXPECT_EQ(calls("InserirPedido"), 2);
    EXPECT_EQ(calls("UploadImage"), 5);
}

TEST_F(SendQueueE2E, ARowShowsItsOrderUntilItIsSent)
{
    // Holding uploads freezes the order on its first file, which keeps the row on screen long
    // enough to read each column.
    srv.setFaults({{"holdUploads", true}});
    auto a = storePrintOrder(db, "13122026100000", {1000, 2000});
    startQueue();
    ASSERT_TRUE(heldUpload());
    ASSERT_TRUE(waitUntil([&] { return cell(0, colMensagem) == "Enviando imagem 1 de 2"; }));
    EXPECT_EQ(cell(0, colIdRemoto), QString::number(TPedido(a->IdPedido()).IdRemoto()));
    EXPECT_EQ(cell(0, colTipo), "Impressão");
    EXPECT_EQ(cell(0, colNome), "Maria");
    EXPECT_EQ(cell(0, colArquivos), "2");
    EXPECT_EQ(cell(0, colIdEncad), "0");
    EXPECT_EQ(cell(0, colStatus), "0");
    EXPECT_EQ(cell(0, colIdPedido), QString::number(a->IdPedido()));
    // The injected clock does not move unless the test advances it, so the attempt time is exactly
    // now.
    EXPECT_EQ(queue->model().ultTentativa(0), clock->now());
    EXPECT_NE(cell(0, colUltTentativa), "0");
    EXPECT_TRUE(queue->anySending());
    EXPECT_TRUE(queue->indicatorOn());
    // Green while a file is moving; the lost-connection tests expect red (255, 0, 0) instead.
    EXPECT_EQ(queue->indicatorColor(), QColor(0, 128, 0));
    // Releasing the hold lets the order finish, so TearDown finds no upload in flight.
    srv.setFaults({{"holdUploads", false}});
    ASSERT_TRUE(waitUntil([&] { return sent(a->IdPedido()); }));
}

TEST_F(SendQueueE2E, AfterARestartOnlyTheFilesNotYetAcknowledgedAreSent)
{
    // An earlier run registered the order and sent its first two files, then the program ended.
    auto p = storePrintOrder(db, "13122026100000", {4000, 5000, 6000, 7000});
    {
        // This block plays the earlier run. It registers the order, sends items 1 and 2 and marks
        // them "E" locally. The connection closes at the end of the block, before the queue
        // exists.
        TDSConnFactory f(srv.user(), srv.password());
        TfrmServerMethodsClient proxy(f.getDBXConn(), false);
        p->setIdRemoto(proxy.InserirPedido(p.get()));
        p->Save();
        for (int k = 0; k < 2; ++k) {
            auto &it = *p->Itens()[k];
            QFile file(it.PathArq() + it.NomeArq());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ASSERT_TRUE(proxy.UploadImage(p->IdRemoto(), it.Item(), it.Tamanho(), it.NomeArq(), file, file.size()));
            it.updateStatus("E");
        }
    }
    // Counts taken after the set-up, so the later comparisons measure only what the queue itself
    // calls.
    const int inserirBefore = calls("InserirPedido");
    const int uploadsBefore = calls("UploadImage");

    srv.setFaults({{"holdUploads", true}});
    startQueue();
    ASSERT_TRUE(heldUpload());
    // "3 de 4" shows the queue began at the first item not marked "E".
    ASSERT_TRUE(waitUntil([&] { return cell(0, colMensagem) == "Enviando imagem 3 de 4"; }));
    srv.setFaults({{"holdUploads", false}});

    ASSERT_TRUE(waitUntil([&] { return sent(p->IdPedido()); }));
    // The stored IdRemoto is above 0, so the queue does not register the order a second time.
    EXPECT_EQ(calls("InserirPedido"), inserirBefore);
    EXPECT_EQ(calls("UploadImage"), uploadsBefore + 2);
    EXPECT_EQ(TPedido(p->IdPedido()).IdRemoto(), p->IdRemoto());
    expectAllFilesOnServer(p->IdPedido());
}

TEST_F(SendQueueE2E, TheServerDyingMidFileLosesNothingAndTheOrderCompletesAfterARestart)
{
    // The server has the whole first file but dies before answering: the item must stay "N".
    srv.setFaults({{"holdUploads", true}});
    auto p = storePrintOrder(db, "13122026100000", {250000, 3000, 4000});
    startQueue();
    ASSERT_TRUE(heldUpload());
    // Killing the server while it holds the first upload means the server has the bytes but the
    // client never gets an answer.
    srv.kill();

    // Status "5" is the row's lost-connection state, the same one the countdown test reads.
    ASSERT_TRUE(waitUntil([&] { return cell(0, colStatus) == "5"; }));
    EXPECT_TRUE(waitUntil([&] { return cell(0, colMensagem).startsWith("Sem conexão. Nova tentativa em "); }))
        << cell(0, colMensagem).toStdString();
    EXPECT_EQ(storedItemStatuses(p->IdPedido()), "NNN");
    EXPECT_TRUE(orderIs(p->IdPedido(), "N"));
    EXPECT_GT(TPedido(p->IdPedido()).IdRemoto(), 0); // registered before the server died
    EXPECT_EQ(queue->indicatorColor(), QColor(255, 0, 0));

    // The program is closed and started again; the server comes back.
    queue.reset();
    srv.start();
    // Read after the new server process starts, so it counts only what the restarted queue does.
    const int inserirBefore = calls("InserirPedido");
    startQueue();
    ASSERT_TRUE(waitUntil([&] { return sent(p->IdPedido()); }));
    // The order keeps the IdRemoto saved before the crash, so the restart resends files without
    // registering again.
    EXPECT_EQ(calls("InserirPedido"), inserirBefore);
    expectAllFilesOnServer(p->IdPedido());
}

TEST_F(SendQueueE2E, AnUploadBrokenOffOrRefusedIsSentWholeLater)
{
    struct Case
    {
        const char *what;
        const char *mode;
        QString statusAfterFault; // the row's state after the faulty attempt
    };
    // With uploadLimit 65536 and files of 10000, 200000 and 20000 bytes, file 1 fits and file 2
    // crosses the limit. "drop" stops the order there ("ENN"). "refuse" lets file 3 still go
    // ("ENE"), and the order ends in "X".
    const Case cases[] = {
        {"the server breaks the connection mid-file", "drop", "5"},
        {"the server refuses the file", "refuse", "2"}, // ArquivosOk false: "X"
    };
    // Gives each case its own folder: folder 1 gives "1312202610" + "0001".
    int folder = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        srv.clearFaults();
        srv.setFaults({{"uploadLimit", 65536}, {"uploadMode", c.mode}});
        auto p = storePrintOrder(db, QStringLiteral("1312202610%1").arg(++folder, 4, 10, QChar('0')),
                                 {10000, 200000, 20000});
        startQueue();
        ASSERT_TRUE(waitUntil([&] { return queue->pendingCount() == 1 && cell(0, colStatus) == c.statusAfterFault; }));
        EXPECT_EQ(storedItemStatuses(p->IdPedido()), c.statusAfterFault == "5" ? "ENN" : "ENE");
        if (c.statusAfterFault == "5") {
            EXPECT_TRUE(waitUntil([&] { return cell(0, colMensagem).startsWith("Sem conexão. Nova tentativa em "); }));
            EXPECT_TRUE(orderIs(p->IdPedido(), "N"));
        } else {
            EXPECT_EQ(cell(0, colMensagem), "Erro ao enviar o pedido " + QString::number(p->IdPedido()));
            EXPECT_TRUE(orderIs(p->IdPedido(), "X"));
        }
        // Server faults are cleared before the retry, so the second attempt meets a normal server.
        srv.clearFaults();
        if (c.statusAfterFault == "5")
            clock->advance(61000); // the hold is over
        else
            ExiteUmNovoPedido(); // an order in "X" is tried again at the next reload
        ASSERT_TRUE(waitUntil([&] { return sent(p->IdPedido()); }));
        expectAllFilesOnServer(p->IdPedido());
        // Each case starts from a new queue, so one case's rows cannot affect the next.
        queue.reset();
    }
    // One registration per case: the retry reuses the stored remote number.
    EXPECT_EQ(calls("InserirPedido"), 2);
}

TEST_F(SendQueueE2E, ALostConnectionHoldsTheRowSixtySecondsWithACountdown)
{
    srv.setFaults({{"refuseConnections", true}});
    auto a = storePrintOrder(db, "13122026100000", {1000});
    auto b = storePrintOrder(db, "13122026100100", {1000});
    auto c = storePrintOrder(db, "13122026100200", {1000});
    startQueue();

    auto countdown = [&](int s) { return QStringLiteral("Sem conexão. Nova tentativa em %1s.").arg(s); };
    // Right after the failed attempt the countdown shows the full 60 seconds.
    ASSERT_TRUE(waitUntil([&] { return cell(0, colMensagem) == countdown(60); }));
    EXPECT_EQ(cell(0, colStatus), "5");
    EXPECT_EQ(queue->indicatorColor(), QColor(255, 0, 0));
    // The steps add up to 1, 30 and 60 seconds after the failure. The expected text is worked out
    // from the row's attempt time, giving 59, 30 and 0.
    for (int step : {1, 29, 30}) {
        clock->advance(step * 1000);
        const int left = 60 - static_cast<int>(queue->model().ultTentativa(0).secsTo(clock->now()));
        ASSERT_TRUE(waitUntil([&] { return cell(0, colMensagem) == countdown(left); })) << left;
        // The rows after the held one wait.
        EXPECT_EQ(cell(1, colMensagem), "Aguardando ...");
        EXPECT_EQ(cell(2, colMensagem), "Aguardando ...");
    }
    // At exactly 60 seconds the row shows 0 and has not been tried again.
    EXPECT_EQ(cell(0, colMensagem), countdown(0));

    srv.setFaults({{"refuseConnections", false}});
    clock->advance(1000); // 61 whole seconds: tried again
    ASSERT_TRUE(waitUntil([&] { return sent(a->IdPedido()) && sent(b->IdPedido()) && sent(c->IdPedido()); }));
    // Order `a` still gets the lower server number, so the hold did not change the sending order.
    EXPECT_LT(TPedido(a->IdPedido()).IdRemoto(), TPedido(b->IdPedido()).IdRemoto());
}

TEST_F(SendQueueE2E, APauseTakesEffectAtTheNextFileBoundary)
{
    srv.setFaults({{"holdUploads", true}});
    auto p = storePrintOrder(db, "13122026100000", {2000, 3000, 4000});
    startQueue();
    ASSERT_TRUE(heldUpload());

    // Pausing while a file is held must not cut it off; the row first shows that it is stopping.
    queue->setPaused(true);
    ASSERT_TRUE(waitUntil([&] { return cell(0, colMensagem) == "Aguarde, interrompendo o envio..."; }));
    // The file in progress is not cut off.
    srv.setFaults({{"holdUploads", false}});
    // Once the held file finishes, the queue stops before the next file: one item "E", the rest
    // "N".
    ASSERT_TRUE(waitUntil([&] { return queue->statusText() == "Em Pausa"; }));
    EXPECT_EQ(cell(0, colMensagem), "Envio em pausa.");
    EXPECT_EQ(cell(0, colStatus), "1");
    EXPECT_EQ(storedItemStatuses(p->IdPedido()), "ENN");
    // While paused, the start and delete buttons show and the stop button is hidden.
    EXPECT_TRUE(queue->iniciarVisivel());
    EXPECT_TRUE(queue->excluirVisivel());
    EXPECT_FALSE(queue->pararVisivel());
    ASSERT_TRUE(waitUntil([&] { return queue->indicatorOn(); })); // red while orders wait paused
    EXPECT_EQ(queue->indicatorColor(), QColor(255, 0, 0));

    // A new order while paused shows up; the queue stays paused.
    auto q2 = storePrintOrder(db, "13122026100100", {1000});
    // Announces the new order the same way the program does, which makes the queue reload while
    // still paused.
    ExiteUmNovoPedido();
    ASSERT_TRUE(waitUntil([&] { return queue->pendingCount() == 2; }));
    EXPECT_EQ(queue->statusText(), "Em Pausa");
    EXPECT_EQ(storedItemStatuses(p->IdPedido()), "ENN");

    queue->setPaused(false);
    ASSERT_TRUE(waitUntil([&] { return sent(p->IdPedido()) && sent(q2->IdPedido()); }));
    EXPECT_EQ(queue->statusText(), "Executando");
    // Files 3 and 2 of `p` plus the one file of `q2` make 4 uploads, so the first file was not
    // sent again after resuming.
    EXPECT_EQ(calls("UploadImage"), 4);
    expectAllFilesOnServer(p->IdPedido());
}

TEST_F(SendQueueE2E, ANewOrderInterruptsTheSenderAtAFileBoundaryAndBothComplete)
{
    srv.setFaults({{"holdUploads", true}});
    auto a = storePrintOrder(db, "13122026100000", {2000, 3000});
    startQueue();
    ASSERT_TRUE(heldUpload());
    // The new order is stored while file 1 of `a` is held, so the reload it triggers meets a
    // sender in the middle of a file.
    auto b = storePrintOrder(db, "13122026100100", {1000});
    ExiteUmNovoPedido();
    ASSERT_TRUE(waitUntil([&] { return cell(0, colMensagem) == "Aguarde, interrompendo o envio..."; }));
    srv.setFaults({{"holdUploads", false}});
    ASSERT_TRUE(waitUntil([&] { return sent(a->IdPedido()) && sent(b->IdPedido()); }));
    EXPECT_EQ(calls("InserirPedido"), 2);
    // 2 + 1 uploads and one registration each: neither the interruption nor the reload sent
    // anything twice.
    EXPECT_EQ(calls("UploadImage"), 3);
}

TEST_F(SendQueueE2E, MissingFilesCancelTheOrderWhichTheNextReloadCompletes)
{
    auto unregistered = storePrintOrder(db, "13122026100000", {1000, 2000});
    auto registered = storePrintOrder(db, "13122026100100", {1000, 2000});
    auto complete = storePrintOrder(db, "13122026100200", {1000});
    {
        TDSConnFactory f(srv.user(), srv.password());
        TfrmServerMethodsClient proxy(f.getDBXConn(), false);
        // Only this order is registered, so the cancellation path for an order with a server copy
        // can be checked against one without.
        registered->setIdRemoto(proxy.InserirPedido(registered.get()));
        registered->Save();
    }
    // Only the last file of each is gone.
    for (auto *p : {unregistered.get(), registered.get()})
        ASSERT_TRUE(QFile::remove(p->Itens().back()->PathArq() + p->Itens().back()->NomeArq()));

    TSendQueue q; // no pool manager: the reload runs here
    // Only the first hook is given; the others stay empty.
    q.setHooks({[this](const QString &m) { messages << m; }, {}, {}, {}});
    // The first reload runs with the server unreachable, so no order can be cancelled on the
    // server yet.
    srv.setFaults({{"refuseConnections", true}});
    q.loadFilaEnvio();
    // Each incomplete order gives one message, in ascending local id, and is marked "C".
    EXPECT_EQ(messages, QStringList({
        "Não foram encontrados todos os arquivos do pedido número " + QString::number(unregistered->IdPedido()) +
            ". O pedido será cancelado.",
        "Não foram encontrados todos os arquivos do pedido número " + QString::number(registered->IdPedido()) +
            ". O pedido será cancelado."}));
    ASSERT_EQ(q.pendingCount(), 1);
    EXPECT_EQ(q.model().texto(0, colIdPedido), QString::number(complete->IdPedido()));
    EXPECT_TRUE(orderIs(unregistered->IdPedido(), "C"));
    EXPECT_TRUE(orderIs(registered->IdPedido(), "C"));

    // Next reload, server unreachable: the order the server never had is cancelled at once.
    q.loadFilaEnvio();
    EXPECT_TRUE(orderIs(unregistered->IdPedido(), "A"));
    EXPECT_TRUE(orderIs(registered->IdPedido(), "C"));
    EXPECT_FALSE(q.Atualizar());

    // With the server back, the other one too, and the server's copy is cancelled.
    srv.clearFaults();
    // With the server reachable, the registered order goes to "A" and its server copy to "X".
    q.loadFilaEnvio();
    EXPECT_TRUE(orderIs(registered->IdPedido(), "A"));
    EXPECT_EQ(srv.order(registered->IdRemoto()).value("status").toString(), "X");
    // Later reloads show no new messages: each order is announced once.
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(SendQueueE2E, AFileGoneDuringTheAttemptEndsItWithAnErrorAndTheOrderStays)
{
    srv.setFaults({{"holdUploads", true}});
    auto p = storePrintOrder(db, "13122026100000", {2000, 3000});
    startQueue();
    ASSERT_TRUE(heldUpload());
    // Item 2's file is removed while item 1 is held, so the failure shows up only when the queue
    // moves to item 2.
    ASSERT_TRUE(QFile::remove(p->Itens()[1]->PathArq() + p->Itens()[1]->NomeArq()));
    srv.setFaults({{"holdUploads", false}});
    ASSERT_TRUE(waitUntil([&] { return cell(0, colStatus) == "2"; }));
    EXPECT_TRUE(cell(0, colMensagem).startsWith("Erro: não foi possível abrir o arquivo ")) << cell(0, colMensagem).toStdString();
    // Item 1 went through before the error and stays "E"; the order is not cancelled and remains
    // pending.
    EXPECT_EQ(storedItemStatuses(p->IdPedido()), "EN");
    EXPECT_TRUE(orderIs(p->IdPedido(), "N"));
    EXPECT_EQ(queue->pendingCount(), 1);
}

TEST_F(SendQueueE2E, ABindingOrderIsRegisteredAsABindingAndSent)
{
    loadDemoCatalogs();
    TdmClient dm;
    BindingComposer composer(dm);
    composer.pasta = db.path() + "temp/13122026100000/";
    auto pedido = composer.pedido(composer.compor(teOnlyAlbum));
    gravarPedidoEncad(*pedido);
    // db.write takes a path relative to the database folder, so the database root is cut off the
    // front of each full item path.
    for (const auto &item : pedido->Itens())
        db.write(QString(item->PathArq() + item->NomeArq()).mid(db.path().size()),
                 orderFileContent(7, item->Item(), 1000 + item->Item()));

    srv.setFaults({{"holdUploads", true}});
    startQueue();
    ASSERT_TRUE(heldUpload());
    // Waits for the row to show a server number, which means the order was registered before its
    // first file was held.
    ASSERT_TRUE(waitUntil([&] { return cell(0, colTipo) == "Encadernação" && cell(0, colIdRemoto) != "0"; }));
    EXPECT_EQ(cell(0, colIdEncad), QString::number(pedido->IdEncadernacao()));
    srv.setFaults({{"holdUploads", false}});
    ASSERT_TRUE(waitUntil([&] { return sent(pedido->IdPedido()); }));
    // A binding order is registered only through InserirEncadernacao, never InserirPedido.
    EXPECT_EQ(calls("InserirEncadernacao"), 1);
    EXPECT_EQ(calls("InserirPedido"), 0);
    expectAllFilesOnServer(pedido->IdPedido());
}

TEST_F(SendQueueE2E, DeletingARegisteredOrderAsksTheServerWhenItCanBeReached)
{
    struct Case
    {
        const char *what;
        bool reachable;
        QString local;       // the order's status after the deletion
        QString serverAfter; // the server's copy after the deletion
    };
    const Case cases[] = {
        {"server reachable", true, "A", "X"},
        {"server unreachable", false, "C", "E"},
    };
    // Messages the library would show are collected here instead; the previous presenter is put
    // back after the loop.
    const TLibClient::Presenter previous = TLibClient::setPresenter([this](const QString &m) { messages << m; });
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        srv.clearFaults();
        // Separate folder per case: n = 1 gives "1312202611" + "0001".
        auto p = storePrintOrder(db, QStringLiteral("1312202611%1").arg(++n, 4, 10, QChar('0')), {1000});
        {
            TDSConnFactory f(srv.user(), srv.password());
            TfrmServerMethodsClient proxy(f.getDBXConn(), false);
            p->setIdRemoto(proxy.InserirPedido(p.get()));
            p->Save();
        }
        TfSendManager w;
        // With the timer stopped, the queue reloads only when the test calls loadFilaEnvio.
        w.Timer1()->stop(); // the queue as it stands while paused
        w.queue().loadFilaEnvio();
        ASSERT_EQ(w.queue().pendingCount(), 1);
        EXPECT_EQ(w.queue().model().texto(0, colIdRemoto), QString::number(p->IdRemoto()));
        if (!c.reachable)
            srv.setFaults({{"refuseConnections", true}});
        w.grid()->selectRow(0);
        {
            // Answers the confirmation with Ok while in scope; leaving the block ends the
            // answering.
            ModalAnswerer answerer(QMessageBox::Ok);
            w.btnExcluirClick();
        }
        // When reachable, the deletion ends the order at "A" and the server copy at "X". When
        // unreachable, it stays at "C" and the server copy keeps "E".
        EXPECT_TRUE(orderIs(p->IdPedido(), c.local));
        EXPECT_EQ(w.queue().pendingCount(), 0);
        // Faults are cleared before the next reload so it can reach the server.
        srv.clearFaults();
        EXPECT_EQ(srv.order(p->IdRemoto()).value("status").toString(), c.serverAfter);
        // A cancellation the server did not hear of is completed by a later reload.
        w.queue().loadFilaEnvio();
        EXPECT_TRUE(orderIs(p->IdPedido(), "A"));
        EXPECT_EQ(srv.order(p->IdRemoto()).value("status").toString(), "X");
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    TLibClient::setPresenter(previous);
}

} // namespace
