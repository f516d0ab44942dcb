/*
 * Turns each server method into a typed call: command() makes or reuses the method's prepared
 * command in its slot, the call runs over the connection, and the as* helpers check the last
 * element of the answer's result array against the expected JSON type, raising ELumivista with the
 * command's text otherwise. Streams and objects pass through hand(), which by FInstanceOwner
 * either keeps them in the command, freed at the method's next call, or gives them to the caller's
 * ProxyPtr. Registrations demand a fresh connection; uploads carry the rate cap and, when resumed,
 * the offset and digest as headers.
 */
#include "uClientProxy.h"

#include "EncMarshal.h"
#include "LvError.h"
#include "ServerMarshal.h"
#include "TDadosCliente.h"
#include "uTypes.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

// One prepared method command, and what it returned last when the proxy owns returned objects.
struct TfrmServerMethodsClient::Command
{
    Command(TDBXConnection &c, const QString &method) : cmd(c, method) {}
    TDSServerMethodCommand cmd;
    std::unique_ptr<QIODevice> ownedStream;
    std::unique_ptr<TDadosCliente> ownedDados;

    // Runs again: what the previous run returned is freed.
    void freeReturned()
    {
        // A ProxyPtr handed out by the previous run under instance ownership no longer points at a
        // live object once this runs.
        ownedStream.reset();
        ownedDados.reset();
    }
};

namespace {

QString badAnswer(const TDSServerMethodCommand &cmd)
{
    return QStringLiteral("Resposta inválida do servidor em %1.").arg(cmd.text());
}

// The method's result: the last element of the "result" array.
QJsonValue resultValue(const QJsonArray &result)
{
    return result.last();
}

bool asBool(const QJsonArray &r, const TDSServerMethodCommand &cmd)
{
    const QJsonValue v = resultValue(r);
    if (!v.isBool())
        throw ELumivista(badAnswer(cmd));
    return v.toBool();
}

int asInt(const QJsonArray &r, const TDSServerMethodCommand &cmd)
{
    const QJsonValue v = resultValue(r);
    const double d = v.toDouble();
    // An int must arrive as a JSON number that is whole and within qint32: 42.0 gives 42, while
    // 2.5 or 3e9 raise ELumivista. The double is read before the type check but used only once
    // that check passed.
    if (!v.isDouble() || d != std::floor(d) || d < std::numeric_limits<qint32>::min()
        || d > std::numeric_limits<qint32>::max())
        throw ELumivista(badAnswer(cmd));
    return int(d);
}

QString asString(const QJsonArray &r, const TDSServerMethodCommand &cmd)
{
    const QJsonValue v = resultValue(r);
    if (!v.isString())
        throw ELumivista(badAnswer(cmd));
    return v.toString();
}

} // namespace

TfrmServerMethodsClient::TfrmServerMethodsClient(TDBXConnection *ADBXConnection, bool AInstanceOwner)
    : FDBXConnection(ADBXConnection), FInstanceOwner(AInstanceOwner)
{
    // A null connection fails here, so no later call dereferences it.
    if (!FDBXConnection)
        throw ELumivista(QStringLiteral("Sem conexão com o servidor."));
}

TfrmServerMethodsClient::~TfrmServerMethodsClient() = default;

TfrmServerMethodsClient::Command &TfrmServerMethodsClient::command(std::unique_ptr<Command> &slot,
                                                                    const char *method)
{
    // The command is created only on the method's first call; every call, first or not, then frees
    // what the previous run returned before running again.
    if (!slot)
        slot = std::make_unique<Command>(*FDBXConnection, QString::fromLatin1(method));
    slot->freeReturned();
    return *slot;
}

int TfrmServerMethodsClient::preparedCommands() const
{
    int n = 0;
    // Counts the non-empty slots among the fourteen commands, so the list must name every command
    // member for the count to be exact.
    for (const auto *slot : {&FPingCommand, &FDownloadFileCommand, &FDownloadUpdateCommand, &FListUpdatesCommand,
                             &FInserirPedidoCommand, &FUploadImageCommand, &FArquivosOkCommand,
                             &FValidarLoginCommand, &FDadosClienteCommand, &FMeusPedidosCommand,
                             &FUpdateStatusCommand, &FDownloadFECommand, &FInserirEncadernacaoCommand,
                             &FUploadOffsetCommand})
        n += *slot ? 1 : 0;
    return n;
}

template <class T>
ProxyPtr<T> TfrmServerMethodsClient::hand(std::unique_ptr<T> value, std::unique_ptr<T> &ownedSlot)
{
    // A null answer gives an empty ProxyPtr; its deleter flag has no effect with nothing to
    // delete.
    if (!value)
        return ProxyPtr<T>(nullptr, ProxyDeleter<T>{FInstanceOwner ? false : true});
    if (!FInstanceOwner)
        return ProxyPtr<T>(value.release(), ProxyDeleter<T>{true});
    // Under instance ownership the command keeps the object, and the caller's ProxyPtr only
    // observes it through a deleter that never deletes.
    ownedSlot = std::move(value);
    return ProxyPtr<T>(ownedSlot.get(), ProxyDeleter<T>{false});
}

ProxyPtr<QIODevice> TfrmServerMethodsClient::stream(std::unique_ptr<Command> &slot, const char *method,
                                                    const QJsonArray &params, qint64 &Size)
{
    Command &c = command(slot, method);
    // Size is written only after executeStream returns, so a raised failure leaves the caller's
    // value untouched.
    qint64 size = 0;
    std::unique_ptr<QIODevice> s = c.cmd.executeStream(params, size, FProgress);
    Size = size;
    return hand(std::move(s), c.ownedStream);
}

QString TfrmServerMethodsClient::Ping()
{
    Command &c = command(FPingCommand, "Ping");
    return asString(c.cmd.execute({}), c.cmd);
}

ProxyPtr<QIODevice> TfrmServerMethodsClient::DownloadFile(const QString &FileName, qint64 &Size)
{
    return stream(FDownloadFileCommand, "DownloadFile", {FileName}, Size);
}

ProxyPtr<QIODevice> TfrmServerMethodsClient::DownloadUpdate(const QString &VersaoDB, const QString &VersaoDados,
                                                            qint64 &Size)
{
    return stream(FDownloadUpdateCommand, "DownloadUpdate", {VersaoDB, VersaoDados}, Size);
}

QString TfrmServerMethodsClient::ListUpdates()
{
    Command &c = command(FListUpdatesCommand, "ListUpdates");
    return asString(c.cmd.execute({}), c.cmd);
}

namespace {
// A registration creates an order: it never travels on a reused connection that libcurl might
// silently send it over twice (the order's key makes a deliberate repeat harmless).
TDBXConnection::Options registration()
{
    TDBXConnection::Options o;
    o.freshConnection = true;
    return o;
}
} // namespace

int TfrmServerMethodsClient::InserirPedido(const TPedido *Pedido)
{
    Command &c = command(FInserirPedidoCommand, "InserirPedido");
    return asInt(c.cmd.execute({ServerMarshal::pedido(Pedido)}, registration()), c.cmd);
}

int TfrmServerMethodsClient::InserirPedido(std::unique_ptr<TPedido> Pedido)
{
    // The unique_ptr parameter frees the order when this returns, also when sending raises.
    return InserirPedido(Pedido.get()); // the order is freed here, once sent
}

bool TfrmServerMethodsClient::UploadImage(int Ped, int ItemPed, int idTam, const QString &FileName,
                                          QIODevice &RetStream, qint64 Size)
{
    Command &c = command(FUploadImageCommand, "UploadImage");
    const QStringList segments{QString::number(Ped), QString::number(ItemPed), QString::number(idTam), FileName,
                               QString::number(Size)};
    TDBXConnection::Options o;
    // The cap is read at call time, so a later setSendLimit applies from the next upload.
    o.maxSendBytesPerSecond = FSendLimit;
    return asBool(c.cmd.executeUpload(segments, RetStream, Size, FProgress, o), c.cmd);
}

bool TfrmServerMethodsClient::UploadImage(int Ped, int ItemPed, int idTam, const QString &FileName,
                                          std::unique_ptr<QIODevice> RetStream, qint64 Size)
{
    // A missing stream raises before the command is even prepared.
    if (!RetStream)
        throw ELumivista(QStringLiteral("Arquivo não informado para envio."));
    return UploadImage(Ped, ItemPed, idTam, FileName, *RetStream, Size);
}

bool TfrmServerMethodsClient::UploadImage(int Ped, int ItemPed, int idTam, const QString &FileName,
                                          QIODevice &RetStream, qint64 Size, qint64 Offset, const QString &Sha256,
                                          QString &Receipt)
{
    // Offset must lie in 0..Size; Offset equal to Size is allowed and sends no bytes.
    if (Offset < 0 || Offset > Size)
        throw ELumivista(QStringLiteral("Posição de retomada inválida."));
    Command &c = command(FUploadImageCommand, "UploadImage");
    const QStringList segments{QString::number(Ped), QString::number(ItemPed), QString::number(idTam), FileName,
                               QString::number(Size)};
    TDBXConnection::Options o;
    // The digest and the resume point travel as headers, next to the same segments as a plain
    // upload.
    o.headers << "Content-SHA256: " + Sha256.toLatin1() << "Upload-Offset: " + QByteArray::number(Offset);
    o.maxSendBytesPerSecond = FSendLimit;
    // Cleared first, so a receipt from an earlier upload never survives this call.
    Receipt.clear();
    TransferProgress progress;
    if (FProgress) // the whole file's bytes, also when only the rest travels
        progress = [this, Offset, Size](qint64 now, qint64) { FProgress(Offset + now, Size); };
    // Only the rest travels: Size minus Offset bytes, read from the stream's current position.
    return asBool(c.cmd.executeUpload(segments, RetStream, Size - Offset, progress, o, &Receipt), c.cmd);
}

qint64 TfrmServerMethodsClient::UploadOffset(int Ped, int ItemPed, const QString &FileName, qint64 Size,
                                             const QString &Sha256)
{
    Command &c = command(FUploadOffsetCommand, "UploadOffset");
    const QJsonValue v = resultValue(c.cmd.execute({Ped, ItemPed, FileName, double(Size), Sha256}));
    const double d = v.toDouble();
    // The held length must be whole and within 0..Size: with Size 1000, an answer of 400 returns
    // 400, while 1200 or 12.5 raise ELumivista.
    if (!v.isDouble() || d != std::floor(d) || d < 0 || d > double(Size))
        throw ELumivista(badAnswer(c.cmd));
    return qint64(d);
}

bool TfrmServerMethodsClient::ArquivosOk(int Pedido)
{
    Command &c = command(FArquivosOkCommand, "ArquivosOk");
    return asBool(c.cmd.execute({Pedido}), c.cmd);
}

bool TfrmServerMethodsClient::ValidarLogin(const QString &Usuario, const QString &Senha)
{
    Command &c = command(FValidarLoginCommand, "ValidarLogin");
    return asBool(c.cmd.execute({Usuario, Senha}), c.cmd);
}

ProxyPtr<TDadosCliente> TfrmServerMethodsClient::DadosCliente()
{
    Command &c = command(FDadosClienteCommand, "DadosCliente");
    // An empty result from ServerMarshal::dadosCliente comes back as an empty ProxyPtr.
    return hand(ServerMarshal::dadosCliente(resultValue(c.cmd.execute({}))), c.ownedDados);
}

QString TfrmServerMethodsClient::MeusPedidos(double DataInicial, double DataFinal)
{
    Command &c = command(FMeusPedidosCommand, "MeusPedidos");
    return asString(c.cmd.execute({DataInicial, DataFinal}), c.cmd);
}

bool TfrmServerMethodsClient::UpdateStatus(int Pedido, const QString &Status)
{
    Command &c = command(FUpdateStatusCommand, "UpdateStatus");
    return asBool(c.cmd.execute({Pedido, Status}), c.cmd);
}

ProxyPtr<QIODevice> TfrmServerMethodsClient::DownloadFE(int Pedido, int Page, qint64 &Size)
{
    return stream(FDownloadFECommand, "DownloadFE", {Pedido, Page}, Size);
}

int TfrmServerMethodsClient::InserirEncadernacao(const QJsonValue &Pedido)
{
    Command &c = command(FInserirEncadernacaoCommand, "InserirEncadernacao");
    // A registration like InserirPedido, so it also demands a fresh connection.
    return asInt(c.cmd.execute({Pedido}, registration()), c.cmd);
}

int TfrmServerMethodsClient::InserirEncadernacao(const TPedidoEncad *Pedido)
{
    return InserirEncadernacao(ServerMarshal::pedidoEncad(Pedido));
}

int TfrmServerMethodsClient::InserirEncadernacao(std::unique_ptr<TPedidoEncad> Pedido)
{
    return InserirEncadernacao(Pedido.get()); // the order is freed here, once sent
}

qint64 copyStreamBlocks(QIODevice &from, QIODevice &to, const std::function<void(qint64)> &progress)
{
    // Random-access streams are rewound to the start; a sequential one is read from where it
    // stands.
    if (!from.isSequential())
        from.seek(0);
    char block[1024];
    qint64 total = 0;
    for (;;) {
        const qint64 n = from.read(block, sizeof block);
        if (n > 0) {
            // A short write raises rather than returning a truncated count.
            if (to.write(block, n) != n)
                throw ELumivista(QStringLiteral("Não foi possível gravar os dados recebidos."));
            total += n;
            if (progress)
                progress(total);
        }
        // Any short block ends the copy, whether from the end of data or a read error of -1. For
        // example, 2500 bytes copy as 1024, 1024 and 452, and exactly 2048 bytes need a third read
        // that returns 0.
        if (n < qint64(sizeof block))
            break;
    }
    return total;
}
