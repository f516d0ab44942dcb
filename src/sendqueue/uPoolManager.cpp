/*
 * Runs the queue's scan loop on its own thread, started by the constructor. Each pass reloads the
 * queue when the host asks, waits while paused, updates the indicator, honours quiet hours, then
 * picks at most one row and sends it through a TEnviarPedido whose progress is copied into the
 * model every 250 ms until it ends. Every change to the model or the host goes through ui(), which
 * runs the work on the user-interface context and blocks until it returns, keeping the rule that
 * rows change only there. Every wait goes through pauseFor, which nudge() cuts short; nudge() is
 * called by setPaused, Terminate, tentarAgora and each sender's end notice.
 */
#include "uPoolManager.h"

#include "Clock.h"
#include "Database.h"
#include "SendLimits.h"
#include "uEnviarPedido.h"
#include "uFilaEnvio.h"

#include <QLocale>
#include <QMetaObject>
#include <algorithm>
#include <chrono>

TPoolManager::TPoolManager(TPoolManagerHost &sendManager, bool paused) : FSendManager(sendManager), FPaused(paused)
{
    // The thread starts here, after the initializer list has set the host and the pause flag that
    // run() reads at once.
    start();
}

qint64 TPoolManager::esperaAposFalhasMs(int falhas)
{
    // The back-off doubles from one minute and is capped at an hour: failures 1, 2, 3, 4, 5, 6
    // wait 1, 2, 4, 8, 16, 32 minutes; 7 or more would give 64, which is capped to 60. Zero or a
    // negative count also waits 1 minute.
    const int minutos = falhas <= 1 ? 1 : std::min(60, 1 << std::min(falhas - 1, 6));
    return qint64(minutos) * 60 * 1000;
}

void TPoolManager::tentarAgora()
{
    // The request is taken once by the next scan, which swaps the flag back to false.
    FTentarAgora.store(true);
    nudge();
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
        // FWoken is set under the lock, so a nudge arriving between pauseFor's check and its wait
        // is not lost.
        std::lock_guard lock(FWakeLock);
        FWoken = true;
    }
    FWake.notify_all();
}

void TPoolManager::pauseFor(int ms)
{
    std::unique_lock lock(FWakeLock);
    // Returns early once woken, else after ms; clearing FWoken makes one nudge end one pause only,
    // and a nudge sent while no pause runs ends the next one at once.
    FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FWoken; });
    FWoken = false;
}

void TPoolManager::ui(const std::function<void()> &work)
{
    // BlockingQueuedConnection makes this thread wait until the work has run, which is what lets
    // the lambdas passed here capture locals by reference.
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
    // All sender state is read here on the queue's thread first; only the ready values cross to
    // the user-interface thread.
    const int row = sender.getRow();
    const QString idRemoto = QString::number(sender.getIdRemoto());
    const QString msg = sender.getLastMessage();
    const TStatusEnviar st = sender.Status();
    const int confirmados = sender.confirmados();
    const TProgressoArquivo prog = sender.progresso();
    const QString progresso = textoProgresso(prog);
    const qint64 restantes = sender.restantes();
    const double taxa = sender.taxa();
    // Remembered for the paused and ended displays and for the final "interrompido" message.
    FLastRow.store(row);
    ui([&] {
        TFilaEnvioModel &m = FSendManager.model();
        // Until the sender knows the server's number the row keeps the
        // one it shows, so a registered order never flashes "0".
        if (idRemoto != QLatin1String("0"))
            m.setTexto(row, colIdRemoto, idRemoto);
        m.setTexto(row, colMensagem, msg);
        m.setStatus(row, st);
        m.setConfirmados(row, confirmados);
        m.setProgresso(row, progresso);
        // −1 means the order is not loaded yet; the row keeps its previous remainder.
        if (restantes >= 0)
            m.setRestantes(row, restantes);
        if (taxa > 0)
            m.setTaxa(taxa); // the line's last measured rate stays for the estimates
    });
}

QString textoProgresso(const TProgressoArquivo &p)
{
    // Empty when no file is going out or its size is unknown, which clears the row's progress
    // tooltip.
    if (p.arquivo <= 0 || p.total <= 0)
        return {};
    const QLocale l(QLocale::Portuguese, QLocale::Brazil);
    auto mb = [&](double bytes) { return l.toString(bytes / (1024.0 * 1024.0), 'f', 1); };
    // File 2 of 5 with 3 of 10 MiB gives "Arquivo 2 de 5: 3,0 de 10,0 MB".
    QString t = QStringLiteral("Arquivo %1 de %2: %3 de %4 MB").arg(p.arquivo).arg(p.arquivos).arg(mb(p.enviados), mb(p.total));
    if (p.bytesPorSegundo > 0)
        t += QStringLiteral(", %1 MB/s").arg(mb(p.bytesPorSegundo));
    if (p.segundosRestantes >= 0)
        t += QStringLiteral(", %1 s restantes").arg(p.segundosRestantes);
    if (p.limiteBps > 0)
        t += QStringLiteral(", limite de envio %1 KB/s").arg(qRound64(p.limiteBps / 1024.0));
    return t;
}

void TPoolManager::updateIndicator(int rows, int sending, int trouble)
{
    ui([&] {
        // Off for an empty queue, red when any row has an error or no connection, green while any
        // row is sending, otherwise off.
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
    const LocalDatabase::ThreadConnection keep; // one database connection for the thread's life
    TFilaEnvioModel &model = FSendManager.model();
    ui([&] { FSendManager.applyDisplay(TPoolManagerHost::TDisplay::Running, -1); });
    FLastRow.store(-1);

    while (!FTerminate.load()) {
        ++FPassadas;
        if (FSendManager.Atualizar()) {
            // The load runs on this thread, away from the user interface; only putting its result
            // in place runs there.
            TCargaFila carga = FSendManager.carregarFila();
            ui([&] { FSendManager.aplicarCarga(std::move(carga)); });
        }

        if (FPaused.load()) {
            ui([&] { FSendManager.applyDisplay(TPoolManagerHost::TDisplay::Paused, FLastRow.load()); });
            // Polls once a second; it ends on resume, on terminate or when a reload is asked for,
            // and keeps the indicator red while rows wait.
            while (FPaused.load() && !FTerminate.load() && !FSendManager.Atualizar()) {
                ui([&] {
                    if (model.linhas() > 0 && !FSendManager.indicatorOn())
                        FSendManager.setIndicator(true, TPoolManagerHost::corVermelha());
                });
                pauseFor(1000);
            }
            // "Resumed" is shown only when the pause really ended, not when the loop was left to
            // terminate or reload.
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
        // While any row still shows seEnviando no new send starts; the pass waits and counts
        // again.
        if (sending > 0) {
            pauseFor(kPassoMs);
            continue;
        }

        // Quiet hours that send nothing: every waiting row says until when, nothing starts.
        if (const TRegimeEnvio regime = regimeEnvioAgora(); !regime.permitido) {
            const QString aguardando = textoAguardandoHorario(regime.retomada);
            ui([&] {
                for (int r = 0; r < model.linhas(); ++r)
                    if (model.status(r) == seEmPausa)
                        model.setTexto(r, colMensagem, aguardando);
            });
            FEmHorario = true;
            pauseFor(kPassoMs);
            continue;
        }
        // The flag makes the quiet-hours messages reset once, when the window ends; only texts
        // starting with "Aguardando horário" are replaced.
        if (FEmHorario) { // the window ended: the rows wait for their turn again
            FEmHorario = false;
            ui([&] {
                for (int r = 0; r < model.linhas(); ++r)
                    if (model.status(r) == seEmPausa && model.texto(r, colMensagem).startsWith(QLatin1String("Aguardando horário")))
                        model.setTexto(r, colMensagem, QStringLiteral("Aguardando ..."));
            });
        }

        // The scan: the first row that may be sent is sent; a row on hold blocks the rows after it.
        int i = 0;
        // A "try now" request applies to this scan only.
        const bool agora = FTentarAgora.exchange(false);
        while (!stopScan() && i < model.linhas()) {
            const TStatusEnviar st = model.status(i);
            if (st == seEnviando) {
                ++i;
                continue;
            }
            if (st == seComErro) {
                // Set aside with its own back-off; a row without one waits for a reload.
                const qint64 proxima = model.linha(i).proximaMs;
                // A row without a back-off time is skipped until a reload; one with a time is
                // skipped until it passes, unless "try now" was asked for. Skipped rows do not
                // block the rows after them.
                if (proxima < 0 || (!agora && clockMonotonicMs() < proxima)) {
                    ++i;
                    continue;
                }
                sendRow(i);
                break;
            }
            if (st == seSemConexao) {
                const qint64 inicio = model.linha(i).inicioMs;
                // Seconds since the attempt began; 61 when no start is known or "try now" was
                // asked for, checked again each time so a request during the countdown ends it.
                // Started 45 s ago gives "Nova tentativa em 15s."
                const qint64 elapsed = inicio >= 0 && !agora && !FTentarAgora.load()
                                           ? (clockMonotonicMs() - inicio) / 1000
                                           : 61;
                if (elapsed <= 60) {
                    const QString msg = QStringLiteral("Sem conexão. Nova tentativa em ") +
                                        QString::number(60 - elapsed) + QStringLiteral("s.");
                    ui([&] { model.setTexto(i, colMensagem, msg); });
                    pauseFor(kPassoMs);
                    // i is not advanced, so this row holds every row after it until its minute has
                    // passed or the scan is stopped.
                    continue;
                }
                // Set back to waiting; the next pass sends it like any other waiting row.
                ui([&] { model.setStatus(i, seEmPausa); });
                pauseFor(250);
                break;
            }
            // Every other status, the waiting ones included, is sent at once.
            sendRow(i);
            break;
        }
        // The whole queue was scanned without a send, so the loop waits before scanning again.
        if (i >= model.linhas() && !stopScan())
            pauseFor(kPassoMs); // nothing could be sent in this pass (rows with errors only)
    }

    ui([&] {
        const int last = FLastRow.load();
        // FLastRow is −1 after a completed order, so no other row is given the message.
        if (model.linhas() > 0 && last >= 0 && last < model.linhas())
            model.setTexto(last, colMensagem, QStringLiteral("Envio interrompido pelo usuário."));
        FSendManager.applyDisplay(TPoolManagerHost::TDisplay::Ended, last);
    });
}

void TPoolManager::sendRow(int row)
{
    TFilaEnvioModel &model = FSendManager.model();
    // The wall clock is for the shown date; the monotonic time is what the 60-second hold counts
    // from.
    const QDateTime agora = clockNow();
    int idPedido = 0;
    bool encad = false;
    const qint64 agoraMs = clockMonotonicMs();
    ui([&] {
        model.setTentativa(row, agora, agoraMs);
        idPedido = model.texto(row, colIdPedido).toInt();
        encad = model.texto(row, colIdEncad).toInt() > 0;
    });
    // The sender's thread starts on construction; its end notice nudges, so the 250 ms wait below
    // returns as soon as it ends.
    auto sender = std::make_unique<TEnviarPedido>(row, idPedido, encad, [this] { nudge(); });
    ui([&] { FSendManager.setIndicator(true, TPoolManagerHost::corVerde()); });

    while (!sender->Done() && !sender->isFinished()) {
        // A stop takes effect only before the next file, so this wait may last a whole file's
        // upload; the message tells the user why.
        if (stopScan()) {
            ui([&] { model.setTexto(row, colMensagem, QStringLiteral("Aguarde, interrompendo o envio...")); });
            sender->Terminate();
            sender->wait();
            break;
        }
        copyProgress(*sender);
        pauseFor(250);
    }
    // Covers the loop ending on Done before the thread has finished, so the final reads below
    // follow the thread's end.
    sender->wait();

    ui([&] { FSendManager.setIndicator(false); });
    // One last copy brings the final status and message into the row.
    copyProgress(*sender);
    const TStatusEnviar fim = sender->Status();
    if (fim == seConcluido) {
        // Only this row changes: it leaves the queue, the others stay as they are.
        ui([&] { FSendManager.pedidoConcluido(row); });
        // Cleared so the row that left the queue is not referred to by the pause or end displays.
        FLastRow.store(-1);
    } else if (fim == seComErro) {
        // The third failure in a row, for example, sets this row aside for 4 minutes from now.
        const int falhas = model.linha(row).falhas + 1;
        const qint64 proxima = clockMonotonicMs() + esperaAposFalhasMs(falhas);
        ui([&] { model.setEspera(row, falhas, proxima); });
    }
    sender.reset();
}
