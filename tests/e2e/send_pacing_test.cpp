// Sending that fits the customer's line, against a real labserver: the upload cap in force for each
// file follows the setting changed while the queue works, quiet hours hold the waiting rows (and an
// order between two files) on the injected clock and release them when the window ends, and the
// bytes left per order and for the queue follow the sender's progress.
#include "LabServerProcess.h"
#include "SendLimits.h"
#include "SendQueueTestSupport.h"
#include "uFilaEnvio.h"
#include "uPoolManager.h"
#include "uSendQueue.h"

#include <gtest/gtest.h>

namespace {

class SendPacingE2E : public LabSessionTest
{
protected:
    void TearDown() override
    {
        srv.clearFaults();
        queue.reset();
        LabSessionTest::TearDown();
    }
    void startQueue()
    {
        queue = std::make_unique<TSendQueue>();
        queue->startPoolManager();
    }
    QString cell(int row, int col) const { return queue->model().texto(row, col); }
    TLinhaFila row(int r) const { return queue->model().linha(r); }
    bool sent(int id) const { return TPedido(id).Status() == StatusPedido::Enviado; }
    // The server holds the upload of `item` (holdUploads with holdItem), the row shows that file.
    bool holding(int item)
    {
        return waitUntil([&] {
            return srv.heldCalls(1, 0) >= 1 && row(0).progresso.startsWith(QStringLiteral("Arquivo %1 de").arg(item));
        });
    }
    static void quietHours(TLimitesEnvio::Horario modo, int limite = 0)
    {
        TLimitesEnvio l = getLimitesEnvio();
        l.horario = modo;
        l.inicio = QTime(8, 0);
        l.fim = QTime(19, 0);
        l.limiteHorario = limite;
        setLimitesEnvio(l);
    }

    std::unique_ptr<TSendQueue> queue;
};

TEST_F(SendPacingE2E, TheCapOfEachFileFollowsTheSettingChangedMidQueueAndTheBytesLeftFollowTheSender)
{
    TLimitesEnvio l;
    l.limite = 40000;
    setLimitesEnvio(l);
    srv.setFaults({{"holdUploads", true}, {"holdItem", 2}});
    auto a = storePrintOrder(db, "13122026100000", {200000, 300000, 400000});
    startQueue();
    ASSERT_TRUE(waitUntil([&] { return queue->model().linhas() == 1; }));

    ASSERT_TRUE(holding(2));
    EXPECT_TRUE(row(0).progresso.contains("limite de envio 40000 KB/s")) << row(0).progresso.toStdString();
    ASSERT_TRUE(waitUntil([&] { return row(0).bytesRestantes == 400000; })) << row(0).bytesRestantes;
    EXPECT_EQ(queue->model().bytesRestantesFila(), 400000);
    EXPECT_GT(queue->model().taxa(), 0) << "a rate was measured";

    // Changed while file 2 travels: file 3 goes out under the new cap; then quiet hours with a
    // lower cap of their own (the clock is at 10:00) take over for the next file.
    l.limite = 30000;
    setLimitesEnvio(l);
    srv.setFaults({{"holdItem", 3}});
    ASSERT_TRUE(holding(3));
    EXPECT_TRUE(row(0).progresso.contains("limite de envio 30000 KB/s")) << row(0).progresso.toStdString();
    ASSERT_TRUE(waitUntil([&] { return row(0).bytesRestantes == 0; })) << row(0).bytesRestantes;
    srv.setFaults({{"holdUploads", false}});
    ASSERT_TRUE(waitUntil([&] { return sent(a->IdPedido()); }));

    quietHours(TLimitesEnvio::Horario::Limite, 20000);
    srv.setFaults({{"holdUploads", true}, {"holdItem", 1}});
    auto b = storePrintOrder(db, "13122026100100", {100000});
    queue->ExiteUmNovoPedido();
    ASSERT_TRUE(holding(1));
    EXPECT_TRUE(row(0).progresso.contains("limite de envio 20000 KB/s")) << row(0).progresso.toStdString();
    srv.setFaults({{"holdUploads", false}});
    ASSERT_TRUE(waitUntil([&] { return sent(b->IdPedido()); }));
}

TEST_F(SendPacingE2E, QuietHoursHoldTheRowsAndReleaseThemWhenTheWindowEnds)
{
    // 13 December, 10:00: inside the quiet hours 08:00–19:00, which send nothing.
    quietHours(TLimitesEnvio::Horario::Parar);
    auto a = storePrintOrder(db, "13122026100000", {1000});
    auto b = storePrintOrder(db, "13122026100100", {1000});
    startQueue();
    const QString aguardando = QStringLiteral("Aguardando horário de envio (a partir das 19:00).");
    ASSERT_TRUE(waitUntil([&] { return cell(0, colMensagem) == aguardando && cell(1, colMensagem) == aguardando; }));
    clock->advance(4 * 3600 * 1000); // 14:00, still inside
    const int passes = queue->poolManager()->passadas();
    ASSERT_TRUE(waitUntil([&] { return queue->poolManager()->passadas() > passes + 2; }));
    EXPECT_EQ(srv.calls().value("InserirPedido").toInt(), 0) << "nothing goes out in the window";
    EXPECT_EQ(cell(0, colMensagem), aguardando);

    clock->advance(5 * 3600 * 1000); // 19:00: the window is over
    ASSERT_TRUE(waitUntil([&] { return sent(a->IdPedido()) && sent(b->IdPedido()); }));
}

TEST_F(SendPacingE2E, QuietHoursThatBeginMidOrderStopItAtTheNextFile)
{
    quietHours(TLimitesEnvio::Horario::Parar);
    clock->set(QDateTime(QDate(2026, 12, 13), QTime(7, 59)));
    srv.setFaults({{"holdUploads", true}, {"holdItem", 1}});
    auto a = storePrintOrder(db, "13122026100000", {5000, 6000});
    startQueue();
    ASSERT_TRUE(holding(1));
    clock->set(QDateTime(QDate(2026, 12, 13), QTime(8, 0))); // the window opens while file 1 travels
    srv.setFaults({{"holdUploads", false}});
    const QString aguardando = QStringLiteral("Aguardando horário de envio (a partir das 19:00).");
    ASSERT_TRUE(waitUntil([&] { return cell(0, colMensagem) == aguardando; }));
    EXPECT_EQ(storedItemStatuses(a->IdPedido()), "EN") << "the file on the wire finished, the next waits";
    EXPECT_EQ(srv.calls().value("UploadImage").toInt(), 1);

    clock->set(QDateTime(QDate(2026, 12, 13), QTime(19, 0)));
    ASSERT_TRUE(waitUntil([&] { return sent(a->IdPedido()); }));
    EXPECT_EQ(storedItemStatuses(a->IdPedido()), "EE");
}

} // namespace
