/*
 * Implements the send queue that the pool manager works. The reload is split across two threads.
 * carregarFila() runs on the pool manager's thread: it completes pending cancellations, reads the
 * "N" and "X" orders and checks their files. aplicarCarga() then swaps the rows in on the
 * user-interface thread. FAtualizar is shared between them: a new order sets it, a reload clears
 * it. The object also starts the pool manager, using the saved pause setting, and stops it. It
 * removes finished rows, cancels orders, and keeps the window's buttons, status label and the main
 * window's indicator in step with what the pool manager reports.
 */
#include "uSendQueue.h"

#include "Database.h"
#include "LvError.h"
#include "NewOrderNotice.h"
#include "OrderServerLink.h"
#include "uEncadernacao.h"
#include "uPoolManager.h"
#include "uTools.h"
#include "uTypes.h"
#include "Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <map>
#include <utility>
#include <vector>

namespace {

QString errorText(const std::exception &e)
{
    // An ELumivista error gives its own message; any other exception gives what() read as UTF-8.
    if (auto *lv = dynamic_cast<const ELumivista *>(&e))
        return lv->message();
    return QString::fromUtf8(e.what());
}

std::unique_ptr<TPedido> lerPedido(int IdPedido, bool Encadernacao)
{
    // Bindings are read through TPedidoEncad; the caller owns the returned order.
    if (Encadernacao)
        return std::make_unique<TPedidoEncad>(IdPedido);
    return std::make_unique<TPedido>(IdPedido);
}

QString caminhoItem(const TItemPedido &item)
{
    QString path = item.PathArq();
    // A separator is added only when the path is non-empty and lacks one: "C:\fotos" and "a.jpg"
    // give "C:\fotos/a.jpg", while an empty path gives the bare name.
    if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\'))
        path += u'/';
    return path + item.NomeArq();
}

} // namespace

TSendQueue::TSendQueue(QObject *parent) : TSendQueueState(parent)
{
    // The handler captures this, so the destructor clears it before stopping the pool manager.
    setNewOrderHandler([this] { ExiteUmNovoPedido(); });
}

TSendQueue::~TSendQueue()
{
    setNewOrderHandler({});
    shutdown();
}

bool TSendQueue::anySending() const
{
    // Status is compared as display text, on a copy of the rows.
    for (const TLinhaFila &l : FModel.copia())
        if (l.col[colStatus] == StatusEnviarToString(seEnviando))
            return true;
    return false;
}

void TSendQueue::showSendManager()
{
    if (FHooks.showWindow)
        FHooks.showWindow();
}

void TSendQueue::message(const QString &m)
{
    if (FHooks.showMessage)
        FHooks.showMessage(m);
}

void TSendQueue::setAtualizar(bool v)
{
    FAtualizar.store(v);
    // Only a request wakes the pool manager; clearing the flag does not.
    if (v && FPoolManager)
        FPoolManager->nudge();
}

void TSendQueue::ExiteUmNovoPedido()
{
    setAtualizar(true);
}

void TSendQueue::SyncPedidosCancelados()
{
    // Any exception ends the whole pass; orders updated before it keep their new status.
    try {
        std::vector<int> ids;
        // The ids are collected first, and each order is opened only after the query has finished.
        dbRead([&](DbConnection &db) {
            DbQuery q = db.query(QStringLiteral("SELECT ID, IDREMOTO FROM PEDIDOS WHERE STATUS = ? ORDER BY ID"),
                                 {StatusPedido::CanceladoLocal});
            while (q.next())
                ids.push_back(q.integer("ID"));
        });
        for (int id : ids) {
            TPedido pedido(id);
            // An order without a remote id never reached the server, so it is marked cancelled
            // there at once.
            if (pedido.IdRemoto() <= 0) {
                pedido.updateStatus(StatusPedido::CanceladoServidor);
                continue;
            }
            // Any answer other than Accepted leaves the order "C" for the next pass.
            if (cancelOrderOnServer(pedido.IdRemoto()) == ServerCancelResult::Accepted)
                pedido.updateStatus(StatusPedido::CanceladoServidor);
        }
    } catch (const std::exception &) {
        // The orders stay "C"; the next reload tries again.
    }
}

bool TSendQueue::carregarPedido(int IdPedido, bool Encadernacao, TCargaFila &carga)
{
    std::unique_ptr<TPedido> pedido = lerPedido(IdPedido, Encadernacao);
    qint64 restantes = 0;
    // Only items still to send are counted and checked; bytesRestantes sums their file sizes.
    for (const auto &item : pedido->Itens()) {
        if (item->StatusItem() != StatusItem::Enviar)
            continue; // the laboratory holds it: the local copy is no longer needed
        const QFileInfo arquivo(caminhoItem(*item));
        restantes += arquivo.size();
        // The first missing file rejects the whole order: a message is queued, the order is marked
        // "C" and no row is made.
        if (!arquivo.isFile()) {
            carga.mensagens << QStringLiteral("Não foram encontrados todos os arquivos do pedido número ") +
                                   QString::number(IdPedido) + QStringLiteral(". O pedido será cancelado.");
            pedido->updateStatus(StatusPedido::CanceladoLocal);
            return false;
        }
    }
    // Every new row starts paused with "Aguardando ...". colArquivos counts all items, including
    // those the laboratory already confirmed.
    TLinhaFila l;
    l.col[colIdRemoto] = QString::number(pedido->IdRemoto());
    l.col[colTipo] = Encadernacao ? QStringLiteral("Encadernação") : QStringLiteral("Impressão");
    l.col[colNome] = pedido->Nome();
    l.col[colArquivos] = QString::number(pedido->Itens().size());
    l.col[colMensagem] = QStringLiteral("Aguardando ...");
    l.col[colIdEncad] = Encadernacao ? QString::number(pedido->IdEncadernacao()) : QStringLiteral("0");
    l.col[colStatus] = StatusEnviarToString(seEmPausa);
    l.col[colUltTentativa] = QStringLiteral("0");
    l.col[colIdPedido] = QString::number(IdPedido);
    l.arquivos = int(pedido->Itens().size());
    l.confirmados = pedido->ItensConfirmados();
    l.bytesRestantes = restantes;
    carga.linhas.push_back(std::move(l));
    return true;
}

bool TSendQueue::addPedidoFila(int IdPedido, bool Encadernacao)
{
    TCargaFila carga;
    // No try here: a failure to read the order reaches the caller, as the header says.
    const bool added = carregarPedido(IdPedido, Encadernacao, carga);
    for (const QString &m : carga.mensagens)
        message(m);
    for (const TLinhaFila &l : carga.linhas)
        FModel.adicionar(l);
    return added;
}

// The orders in the queue (local status "N", or "X" after the lab found a file missing), oldest
// first: each id with its binding id (0 when it is not a binding).
static std::vector<std::pair<int, int>> pedidosNaFila()
{
    std::vector<std::pair<int, int>> pedidos;
    dbRead([&](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral(
            "SELECT P.ID, P.IDENCADERNACAO FROM PEDIDOS P WHERE P.STATUS IN ('N','X') ORDER BY P.ID"));
        while (q.next())
            pedidos.emplace_back(q.integer("ID"), q.integer("IDENCADERNACAO"));
    });
    return pedidos;
}

TPendenciasEnvio pendenciasEnvio()
{
    // Orders are counted even when their files are missing; a missing file adds 0 bytes, and
    // nothing is marked.
    const std::vector<std::pair<int, int>> pedidos = pedidosNaFila();
    TPendenciasEnvio p;
    for (const auto &[id, encad] : pedidos) {
        ++p.pedidos;
        const std::unique_ptr<TPedido> pedido = lerPedido(id, encad > 0);
        for (const auto &item : pedido->Itens())
            if (item->StatusItem() == StatusItem::Enviar)
                p.bytes += QFileInfo(caminhoItem(*item)).size();
    }
    return p;
}

TCargaFila TSendQueue::carregarFila()
{
    // Cleared before reading, so an order announced during the read sets it again and asks for
    // another reload.
    FAtualizar.store(false);
    SyncPedidosCancelados();
    TCargaFila carga;
    try {
        const std::vector<std::pair<int, int>> pedidos = pedidosNaFila();
        for (const auto &[id, encad] : pedidos)
            carregarPedido(id, encad > 0, carga);
    } catch (const std::exception &e) {
        // A failed read drops any rows already built; messages gathered so far are kept, and
        // aplicarCarga reports the error.
        carga.linhas.clear();
        carga.erro = errorText(e);
    }
    return carga;
}

void TSendQueue::aplicarCarga(TCargaFila carga)
{
    // A reload gives every row a new chance (an order set aside after an error is tried again,
    // as after a new order or a resume), but the count of its errors in a row stays, so its next
    // back-off is as long as it has earned.
    std::map<QString, int> falhas;
    // Error counts are carried over by local id text: a row "42" with 3 failures keeps 3 in the
    // new load, so its next back-off stays as long.
    for (const TLinhaFila &l : FModel.copia())
        if (l.falhas > 0)
            falhas.emplace(l.col[colIdPedido], l.falhas);
    for (TLinhaFila &l : carga.linhas)
        if (const auto it = falhas.find(l.col[colIdPedido]); it != falhas.end())
            l.falhas = it->second;
    QStringList novos;
    for (const TLinhaFila &l : carga.linhas) {
        const int id = l.col[colIdPedido].toInt();
        // insert().second is true only the first time an id is seen this run. The first load
        // records ids without announcing them.
        if (FConhecidos.insert(id).second && !FPrimeiraCarga)
            novos << QStringLiteral("Pedido %1 adicionado à fila de envio.").arg(id);
    }
    // The rows are replaced whole, so holds and progress shown in the old rows are gone.
    FModel.substituir(std::move(carga.linhas));
    // The first load ends only when it succeeds, so a failed one does not make the next load
    // announce every order.
    if (carga.erro.isEmpty())
        FPrimeiraCarga = false;
    for (const QString &m : carga.mensagens)
        message(m);
    if (!carga.erro.isEmpty()) {
        message(QStringLiteral("Ocorreu um erro ao abrir o banco de dados.\n") + carga.erro);
        if (FHooks.terminateApplication)
            FHooks.terminateApplication();
    }
    // Each new order gives a notice; FUltimoAviso keeps the last one.
    for (const QString &n : novos) {
        FUltimoAviso = n;
        if (FHooks.notice)
            FHooks.notice(n);
    }
    const int n = FModel.linhas();
    FLastCount = n;
    emit pendingCountChanged(n);
}

void TSendQueue::loadFilaEnvio()
{
    aplicarCarga(carregarFila());
}

void TSendQueue::pedidoConcluido(int row)
{
    // The row index comes from the pool manager, which calls this on the user-interface thread.
    FModel.remover(row);
    const int n = FModel.linhas();
    FLastCount = n;
    emit pendingCountChanged(n);
}

void TSendQueue::excluirPedido(int row)
{
    // The ids are read from the row's text; an empty or non-numeric id reads as 0 and raises the
    // message asking for a selection.
    const int id = FModel.texto(row, colIdPedido).toInt();
    const bool encad = FModel.texto(row, colIdEncad).toInt() > 0;
    if (id <= 0)
        throw ELumivista(QStringLiteral("Selecione um pedido antes de continuar"));
    excluirPedido(id, encad);
}

void TSendQueue::excluirPedido(int IdPedido, bool Encadernacao)
{
    std::unique_ptr<TPedido> pedido = lerPedido(IdPedido, Encadernacao);
    // The row itself is not removed here.
    pedido->cancelarPedido();
}

void TSendQueue::tentarAgora()
{
    if (FPoolManager)
        FPoolManager->tentarAgora();
}

void TSendQueue::manterPausado()
{
    // Saves the pause only while the queue is paused.
    if (Paused())
        setSendPaused(true);
}

void TSendQueue::startPoolManager()
{
    // A second call does nothing while a pool manager exists.
    if (FPoolManager)
        return;
    bool paused = false;
    try {
        paused = getSendPaused();
    } catch (const std::exception &) {
        paused = false;
    }
    FPoolManager = std::make_unique<TPoolManager>(*this, paused);
}

bool TSendQueue::Paused() const
{
    return FPoolManager && FPoolManager->Paused();
}

void TSendQueue::setPaused(bool paused)
{
    if (!FPoolManager)
        return;
    FPoolManager->setPaused(paused);
    // Only resuming touches the saved setting; a pause is saved by manterPausado.
    if (!paused) {
        try {
            if (getSendPaused())
                setSendPaused(false);
        } catch (const std::exception &) {
            // The setting stays; the queue runs now all the same.
        }
    }
}

void TSendQueue::shutdown()
{
    if (!FPoolManager)
        return;
    FPoolManager->Terminate();
    // The pool manager may still need this thread (the interruption message, the ended display):
    // deliver its requests until its thread has ended. Delivered directly rather than through an
    // event loop, which would not run once the application's loop has been told to quit.
    while (!FPoolManager->wait(QDeadlineTimer(10)))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    FPoolManager->wait();
    FPoolManager.reset();
}

void TSendQueue::applyDisplay(TDisplay d, int lastSenderRow)
{
    // Guards against a row index left stale by rows removed since it was recorded.
    const bool inRow = lastSenderRow >= 0 && lastSenderRow < FModel.linhas();
    switch (d) {
    case TDisplay::Running:
        FIniciarVisivel = false;
        FExcluirVisivel = false;
        FPararVisivel = true;
        FStatusText = QStringLiteral("Executando");
        break;
    case TDisplay::Paused:
        FIniciarVisivel = true;
        FExcluirVisivel = true;
        FPararVisivel = false;
        FStatusText = QStringLiteral("Em Pausa");
        if (inRow) {
            FModel.setTexto(lastSenderRow, colMensagem, QStringLiteral("Envio em pausa."));
            FModel.setStatus(lastSenderRow, seEmPausa);
        }
        break;
    case TDisplay::Resumed:
        FIniciarVisivel = false;
        FExcluirVisivel = false;
        FPararVisivel = true;
        FStatusText = QStringLiteral("Executando");
        if (inRow) {
            FModel.setTexto(lastSenderRow, colMensagem, QStringLiteral("Aguardando..."));
            FModel.setStatus(lastSenderRow, seEmPausa);
        }
        // A resume also asks for a reload, which gives every row a new chance.
        setAtualizar(true);
        break;
    case TDisplay::Ended:
        FIniciarVisivel = true;
        FExcluirVisivel = true;
        FPararVisivel = false;
        FStatusText = QStringLiteral("Interrompido");
        // Ended turns the indicator off.
        setIndicator(false);
        break;
    }
    emit displayChanged();
}

void TSendQueue::setIndicator(bool on, const QColor &color)
{
    // Off always carries an invalid color, so repeated off calls compare equal and emit nothing.
    const QColor c = on ? color : QColor();
    if (on == FIndicatorOn && c == FIndicatorColor)
        return;
    FIndicatorOn = on;
    FIndicatorColor = c;
    emit indicatorChanged(on, c);
}
