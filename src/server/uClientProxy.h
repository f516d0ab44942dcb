#pragma once

#include "DBXConnection.h"

#include <QIODevice>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>

class TPedido;
class TPedidoEncad;
class TDadosCliente;

// Who frees an object or stream that a proxy operation returns (see TfrmServerMethodsClient).
template <class T> struct ProxyDeleter
{
    bool owns = true;
    void operator()(T *p) const
    {
        if (owns)
            delete p;
    }
};
template <class T> using ProxyPtr = std::unique_ptr<T, ProxyDeleter<T>>;

// The client of the order server's methods, made over the channel of an open connection
// (TDSConnFactory::getDBXConn()). Each operation sends its parameters in the method's order and
// returns the method's results; out parameters come back through reference arguments.
//
// Commands: one per method, created and prepared on the method's first call on this proxy and
// reused afterwards; they are freed with the proxy.
//
// The instance-owner rule:
//   - What comes back: with AInstanceOwner true (the default) a returned object or stream stays
//     owned by the proxy, which frees it when the same method runs again or the proxy is
//     destroyed; the ProxyPtr the caller gets only observes it. With false the ProxyPtr owns it
//     and frees it when the caller lets it go.
//   - What goes in says so by its type: a std::unique_ptr is handed over and freed once sent; a
//     pointer or reference is borrowed and stays the caller's (the order sender keeps its order
//     to store the returned number in it).
//
// Failures (an error answer, a broken connection, an answer that is not the documented JSON)
// raise ELumivista from the operation; the proxy catches nothing. A proxy must not outlive its
// connection and is used by one thread at a time.
class TfrmServerMethodsClient
{
public:
    explicit TfrmServerMethodsClient(TDBXConnection *ADBXConnection, bool AInstanceOwner = true);
    ~TfrmServerMethodsClient();
    TfrmServerMethodsClient(const TfrmServerMethodsClient &) = delete;
    TfrmServerMethodsClient &operator=(const TfrmServerMethodsClient &) = delete;

    QString Ping();
    // A program file from the server's update list; Size 0 means nothing there.
    ProxyPtr<QIODevice> DownloadFile(const QString &FileName, qint64 &Size);
    // The catalog data package for the versions held locally; Size 0 means nothing to update.
    ProxyPtr<QIODevice> DownloadUpdate(const QString &VersaoDB, const QString &VersaoDados, qint64 &Size);
    QString ListUpdates();
    int InserirPedido(const TPedido *Pedido);
    int InserirPedido(std::unique_ptr<TPedido> Pedido);
    // Sends Size bytes of RetStream from its current position, read as they go out.
    bool UploadImage(int Ped, int ItemPed, int idTam, const QString &FileName, QIODevice &RetStream, qint64 Size);
    bool UploadImage(int Ped, int ItemPed, int idTam, const QString &FileName,
                     std::unique_ptr<QIODevice> RetStream, qint64 Size);
    // A verified, resumable upload: the file's bytes from Offset to Size are read from RetStream
    // (from its current position), the server checks the whole file against Sha256 (hex) before
    // keeping it, and Receipt gets the digest the server answers. Offset is what UploadOffset said
    // the server holds.
    bool UploadImage(int Ped, int ItemPed, int idTam, const QString &FileName, QIODevice &RetStream, qint64 Size,
                     qint64 Offset, const QString &Sha256, QString &Receipt);
    // How many bytes of this file (named by its digest) the server already holds for the item: 0,
    // the length of an upload broken off earlier, or Size when it has the whole file.
    qint64 UploadOffset(int Ped, int ItemPed, const QString &FileName, qint64 Size, const QString &Sha256);
    bool ArquivosOk(int Pedido);
    bool ValidarLogin(const QString &Usuario, const QString &Senha);
    // nullptr when the server answers null.
    ProxyPtr<TDadosCliente> DadosCliente();
    QString MeusPedidos(double DataInicial, double DataFinal);
    bool UpdateStatus(int Pedido, const QString &Status);
    ProxyPtr<QIODevice> DownloadFE(int Pedido, int Page, qint64 &Size);
    // The binding order, already marshalled as "uTypes.TPedidoEncad" (null for none); the binding
    // order's own overload marshals it with ServerMarshal and calls this.
    int InserirEncadernacao(const QJsonValue &Pedido);
    // The binding order with its binding tree (src/binding/EncMarshal.h).
    int InserirEncadernacao(const TPedidoEncad *Pedido);
    int InserirEncadernacao(std::unique_ptr<TPedidoEncad> Pedido);

    bool instanceOwner() const { return FInstanceOwner; }
    // How many method commands this proxy has prepared so far.
    int preparedCommands() const;
    // Progress of the bytes of the next stream calls (upload or download) while they travel.
    void setTransferProgress(TransferProgress progress) { FProgress = std::move(progress); }
    // The rate cap of the next uploads, in bytes per second (0: none).
    void setSendLimit(qint64 bytesPerSecond) { FSendLimit = bytesPerSecond; }

private:
    struct Command;
    Command &command(std::unique_ptr<Command> &slot, const char *method);
    template <class T> ProxyPtr<T> hand(std::unique_ptr<T> value, std::unique_ptr<T> &ownedSlot);
    ProxyPtr<QIODevice> stream(std::unique_ptr<Command> &slot, const char *method, const QJsonArray &params,
                               qint64 &Size);

    TDBXConnection *FDBXConnection;
    bool FInstanceOwner;
    TransferProgress FProgress;
    qint64 FSendLimit = 0;

    std::unique_ptr<Command> FPingCommand;
    std::unique_ptr<Command> FDownloadFileCommand;
    std::unique_ptr<Command> FDownloadUpdateCommand;
    std::unique_ptr<Command> FListUpdatesCommand;
    std::unique_ptr<Command> FInserirPedidoCommand;
    std::unique_ptr<Command> FUploadImageCommand;
    std::unique_ptr<Command> FArquivosOkCommand;
    std::unique_ptr<Command> FValidarLoginCommand;
    std::unique_ptr<Command> FDadosClienteCommand;
    std::unique_ptr<Command> FMeusPedidosCommand;
    std::unique_ptr<Command> FUpdateStatusCommand;
    std::unique_ptr<Command> FDownloadFECommand;
    std::unique_ptr<Command> FInserirEncadernacaoCommand;
    std::unique_ptr<Command> FUploadOffsetCommand;
};

// Copies a returned stream the way its readers do: from the start, in blocks of 1024 bytes,
// until a block comes back shorter; after each block progress(bytes copied so far). Answers the
// bytes copied, which the caller compares with the announced Size.
qint64 copyStreamBlocks(QIODevice &from, QIODevice &to, const std::function<void(qint64)> &progress = {});
