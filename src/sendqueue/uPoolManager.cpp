#include "uPoolManager.h"

#include "Clock.h"
#include "uEnviarPedido.h"
#include "uFilaEnvio.h"

#include <QMetaObject>
#include <chrono>

TPoolManager::TPoolManager(TPoolManagerHost &sendManager) : FSendManager(sendManager)
{
    start();
}

TPoolManager::~TPoolManager()
{
    Terminate();
    wait();
}

void TPoolManager::setPaused(bool paused)
{
    FPaused.store(paused);
    nudge();
}

void TPoolManager::Terminate()
{
    FTerminate.store(true);
    nudge();
}

void TPoolManager::nudge()
{
    {
        std::lock_guard lock(FWakeLock);
        FWoken = true;
    }
    FWake.notify_all();
}

void TPoolManager::pauseFor(int ms)
{
    std::unique_lock lock(FWakeLock);
    FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FWoken; });
    FWoken = false;
}

void TPoolManager::ui(const std::function<void()> &work)
{
    QMetaObject::invokeMethod(
        FSendManager.uiContext(),
        [&work] {
            try {
                work();
            } catch (...) {
                // A failure on the user-interface side must not stop the queue's thread.
            }
        },
        Qt::BlockingQueuedConnection);
}

bool TPoolManager::stopScan() const
{
    return FTerminate.load() || FSendManager.Atualizar() || FPaused.load();
}

void TPoolManager::copyProgress(const TEnviarPedido &sender)
{
    const int row = sender.getRow();
    const QString idRemoto = QString::number(sender.getIdRemoto());
    const QString msg = sender.getLastMessage();
    const TStatusEnviar st = sender.Status();
    FLastRow.store(row);
    ui([&] {
        TFilaEnvioModel &m = FSendManager.model();
        // Until the sender knows the server's number the row keeps the
        // one it shows, so a registered order never flashes "0".
        if (idRemoto != QLatin1String("0"))
            m.setTexto(row, colIdRemoto, idRemoto);
        m.setTexto(row, colMensagem, msg);
        m.setStatus(row, st);
    });
}

void TPoolManager::updateIndicator(int rows, int sending, int trouble)
{
    ui([&] {
        if (rows == 0)
            FSendManager.setIndicator(false);
        else if (trouble > 0)
            FSendManager.setIndicator(true, TPoolManagerHost::corVermelha());
        else if (sending > 0)
            FSendManager.setIndicator(true, TPoolManagerHost::corVerde());
        else
            FSendManager.setIndicator(false);
    });
}

void TPoolManager::run()
{
    TFilaEnvioModel &model = FSendManager.model();
    ui([&] { FSendManager.applyDisplay(TPoolManagerHost::TDisplay::Running, -1); });
    FLastRow.store(-1);

    while (!FTerminate.load()) {
        if (FSendManager.Atualizar())
            ui([&] { FSendManager.loadFilaEnvio(); });

        if (FPaused.load()) {
            ui([&] { FSendManager.applyDisplay(TPoolManagerHost::TDisplay::Paused, FLastRow.load()); });
            while (FPaused.load() && !FTerminate.load() && !FSendManager.Atualizar()) {
                ui([&] {
                    if (model.linhas() > 0 && !FSendManager.indicatorOn())
                        FSendManager.setIndicator(true, TPoolManagerHost::corVermelha());
                });
                pauseFor(1000);
            }
            if (!FPaused.load())
                ui([&] { FSendManager.applyDisplay(TPoolManagerHost::TDisplay::Resumed, FLastRow.load()); });
            continue;
        }

        int sending = 0;
        int trouble = 0;
        const int rows = model.linhas();
        for (int r = 0; r < rows; ++r) {
            const TStatusEnviar st = model.status(r);
            if (st == seEnviando)
                ++sending;
            else if (st == seComErro || st == seSemConexao)
                ++trouble;
        }
        updateIndicator(rows, sending, trouble);
        if (rows == 0) {
            pauseFor(1000);
            continue;
        }
        if (sending > 0) {
            pauseFor(kPassoMs);
            continue;
        }

        // The scan: the first row that may be sent is sent; a row on hold blocks the rows after it.
        int i = 0;
        while (!stopScan() && i < model.linhas()) {
            const TStatusEnviar st = model.status(i);
            if (st == seComErro || st == seEnviando) {
                ++i;
                continue;
            }
            if (st == seSemConexao) {
                const QDateTime inicio = model.ultTentativa(i);
                const qint64 elapsed = inicio.isValid() ? inicio.secsTo(clockNow()) : 61;
                if (elapsed <= 60) {
                    const QString msg = QStringLiteral("Sem conexão. Nova tentativa em ") +
                                        QString::number(60 - elapsed) + QStringLiteral("s.");
                    ui([&] { model.setTexto(i, colMensagem, msg); });
                    pauseFor(kPassoMs);
                    continue;
                }
                ui([&] { model.setStatus(i, seEmPausa); });
                pauseFor(250);
                break;
            }
            sendRow(i);
            break;
        }
        if (i >= model.linhas() && !stopScan())
            pauseFor(kPassoMs); // nothing could be sent in this pass (rows with errors only)
    }

    ui([&] {
        const int last = FLastRow.load();
        if (model.linhas() > 0 && last >= 0 && last < model.linhas())
            model.setTexto(last, colMensagem, QStringLiteral("Envio interrompido pelo usuário."));
        FSendManager.applyDisplay(TPoolManagerHost::TDisplay::Ended, last);
    });
}

void TPoolManager::sendRow(int row)
{
    TFilaEnvioModel &model = FSendManager.model();
    const QDateTime agora = clockNow();
    int idPedido = 0;
    bool encad = false;
    ui([&] {
        model.setUltTentativa(row, agora);
        idPedido = model.texto(row, colIdPedido).toInt();
        encad = model.texto(row, colIdEncad).toInt() > 0;
    });
    auto sender = std::make_unique<TEnviarPedido>(row, idPedido, encad, [this] { nudge(); });
    ui([&] { FSendManager.setIndicator(true, TPoolManagerHost::corVerde()); });

    while (!sender->Done() && !sender->isFinished()) {
        if (stopScan()) {
            ui([&] { model.setTexto(row, colMensagem, QStringLiteral("Aguarde, interrompendo o envio...")); });
            sender->Terminate();
            sender->wait();
            break;
        }
        copyProgress(*sender);
        pauseFor(250);
    }
    sender->wait();

    ui([&] { FSendManager.setIndicator(false); });
    if (sender->Status() == seConcluido)
        FSendManager.setAtualizar(true);
    copyProgress(*sender);
    sender.reset();
}
