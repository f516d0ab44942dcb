#include "uEnviarPedido.h"

#include "LvError.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uEncadernacao.h"
#include "uSession.h"
#include "uTypes.h"

#include <QFile>
#include <memory>

namespace {

QMutex g_credLock;
TSendCredentials g_credentials;

QString errorText(const std::exception &e)
{
    if (auto *lv = dynamic_cast<const ELumivista *>(&e))
        return lv->message();
    return QString::fromUtf8(e.what());
}

} // namespace

std::pair<QString, QString> sendCredentials()
{
    TSendCredentials provider;
    {
        QMutexLocker lock(&g_credLock);
        provider = g_credentials;
    }
    if (provider)
        return provider();
    if (TSession *s = TActiveSession::Current())
        return {s->User(), s->Password()};
    return {};
}

void setSendCredentialsProvider(TSendCredentials provider)
{
    QMutexLocker lock(&g_credLock);
    g_credentials = std::move(provider);
}

TEnviarPedido::TEnviarPedido(int Row, int IdPedido, bool Encadernacao, std::function<void()> onEnd)
    : FRow(Row), FIdPedido(IdPedido), FIsEncad(Encadernacao), FOnEnd(std::move(onEnd)),
      FLastMsg(QStringLiteral("Aguardando..."))
{
    start();
}

TEnviarPedido::~TEnviarPedido()
{
    Terminate();
    wait();
}

QString TEnviarPedido::getLastMessage() const
{
    QMutexLocker lock(&FMsgLock);
    return FLastMsg;
}

void TEnviarPedido::setLastMessage(const QString &m)
{
    QMutexLocker lock(&FMsgLock);
    FLastMsg = m;
}

void TEnviarPedido::run()
{
    try {
        attempt();
    } catch (const std::exception &e) {
        setLastMessage(QStringLiteral("Erro: ") + errorText(e));
        setStatus(seComErro);
    } catch (...) {
        setLastMessage(QStringLiteral("Erro: falha inesperada no envio."));
        setStatus(seComErro);
    }
    FDone.store(true);
    if (FOnEnd)
        FOnEnd();
}

void TEnviarPedido::attempt()
{
    const QString semConexao = QStringLiteral("Sem conexão! Aguardando nova tentativa.");

    // The order, read from the local database on this thread.
    std::unique_ptr<TPedido> pedido;
    try {
        if (FIsEncad)
            pedido = std::make_unique<TPedidoEncad>(FIdPedido);
        else
            pedido = std::make_unique<TPedido>(FIdPedido);
    } catch (const std::exception &e) {
        setLastMessage(QStringLiteral("Erro: ") + errorText(e));
        setStatus(seComErro);
        return;
    }

    setStatus(seConectando);
    const auto [user, password] = sendCredentials();
    TDSConnFactory factory(user, password);
    setLastMessage(QStringLiteral("Conectando..."));
    TDBXConnection *conn = nullptr;
    try {
        conn = factory.getDBXConn();
    } catch (const std::exception &) {
        conn = nullptr;
    }
    if (!conn) {
        setStatus(seSemConexao);
        return;
    }
    TfrmServerMethodsClient proxy(conn, false);

    // A ping that fails (empty answer, or a connection that broke meanwhile) is a lost connection.
    QString pong;
    try {
        pong = proxy.Ping();
    } catch (const std::exception &) {
        pong.clear();
    }
    if (pong.isEmpty()) {
        setStatus(seSemConexao);
        setLastMessage(semConexao);
        return;
    }
    setStatus(seEnviando);

    if (pedido->IdRemoto() == 0) {
        try {
            const int remoto = FIsEncad
                ? proxy.InserirEncadernacao(static_cast<const TPedidoEncad *>(pedido.get()))
                : proxy.InserirPedido(pedido.get());
            pedido->setIdRemoto(remoto);
            pedido->Save();
        } catch (const std::exception &e) {
            setStatus(seComErro);
            setLastMessage(QStringLiteral("Erro: ") + errorText(e));
            return;
        }
    }
    FIdRemoto.store(pedido->IdRemoto());

    const auto &itens = pedido->Itens();
    const int n = static_cast<int>(itens.size());
    for (int k = 1; k <= n; ++k) {
        TItemPedido &item = *itens[k - 1];
        if (StopRequested()) {
            setStatus(seEmPausa);
            setLastMessage(QStringLiteral("O envio está em pausa."));
            break;
        }
        if (item.StatusItem() != StatusItem::Enviar)
            continue;

        QString path = item.PathArq();
        if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\'))
            path += u'/';
        path += item.NomeArq();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // The queue checked the files when it loaded; this one disappeared (or became
            // unreadable) since. The order stays in the queue; the next reload decides about it.
            setStatus(seComErro);
            setLastMessage(QStringLiteral("Erro: não foi possível abrir o arquivo ") + path +
                           QStringLiteral(" (") + file.errorString() + QStringLiteral(")."));
            return;
        }

        setLastMessage(QStringLiteral("Enviando imagem ") + QString::number(k) + QStringLiteral(" de ") +
                       QString::number(n));
        bool alive = false;
        try {
            alive = factory.isConnected();
        } catch (const std::exception &) {
            alive = false;
        }
        if (!alive) {
            setStatus(seSemConexao);
            setLastMessage(semConexao);
            return;
        }

        setStatus(seEnviando);
        try {
            if (proxy.UploadImage(FIdRemoto.load(), item.Item(), item.Tamanho(), item.NomeArq(), file,
                                  file.size()))
                item.updateStatus(StatusItem::Enviado);
        } catch (const std::exception &e) {
            setStatus(seSemConexao);
            setLastMessage(QStringLiteral("Erro: ") + errorText(e));
            return;
        }
    }

    if (StopRequested())
        return;

    try {
        if (proxy.ArquivosOk(FIdRemoto.load())) {
            pedido->updateStatus(StatusPedido::Enviado);
            setStatus(seConcluido);
        } else {
            pedido->updateStatus(StatusPedido::ErroArquivos);
            setStatus(seComErro);
            setLastMessage(QStringLiteral("Erro ao enviar o pedido ") + QString::number(FIdPedido));
        }
    } catch (const std::exception &e) {
        setLastMessage(QStringLiteral("Erro: ") + errorText(e));
        setStatus(seComErro);
    }
}
