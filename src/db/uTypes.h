#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class DbTransaction;

// Order status codes (PEDIDOS.STATUS).
namespace StatusPedido {
inline const QString Aguardando = QStringLiteral("N");      // stored, waiting to be sent
inline const QString Enviado = QStringLiteral("E");         // the server confirmed every file
inline const QString ErroArquivos = QStringLiteral("X");    // the server's file check failed; sent again
inline const QString CanceladoLocal = QStringLiteral("C");  // cancelled here, server not yet told
inline const QString CanceladoServidor = QStringLiteral("A"); // cancelled and the server told (or never there)
inline const QString Finalizado = QStringLiteral("F");
} // namespace StatusPedido

// Item status codes (PEDIDOS_ITENS.STATUS).
namespace StatusItem {
inline const QString Enviar = QStringLiteral("N");  // still to upload
inline const QString Enviado = QStringLiteral("E"); // uploaded and accepted by the server
} // namespace StatusItem

// One file of an order.
class TItemPedido
{
public:
    TItemPedido(const QString &Classe, const QString &Tipo, const QString &PathArq,
                const QString &NomeArq, int Pedido, int Item, int Qtd, int Tam, int Acabamento,
                int Altura, int Largura, int pIdAlbum, int pIdEstojo, int pSeq_Arq,
                const QString &Obs, const QString &Status, const QString &pFolder,
                const QString &pNome_Original, const QString &pFinalidadeArq,
                const QString &pProduto, int pIdProdutoFinal);

    int Pedido() const { return FPedido; }
    void setPedido(int v) { FPedido = v; }
    int Item() const { return FItem; }
    void setItem(int v) { FItem = v; }
    const QString &NomeArq() const { return FNomeArq; }
    const QString &PathArq() const { return FPathArq; }
    int Quantidade() const { return FQuant; }
    void setQuantidade(int v) { FQuant = v; }
    int Tamanho() const { return FTamanho; }
    void setTamanho(int v) { FTamanho = v; }
    int Acabamento() const { return FAcabamento; }
    void setAcabamento(int v) { FAcabamento = v; }
    const QString &Tipo() const { return FTipo; }
    const QString &Observacao() const { return FObservacao; }
    void setObservacao(const QString &v) { FObservacao = v; }
    const QString &StatusItem() const { return FStatusItem; }
    // Accepts only "E" and "N"; anything else raises "Status desconhecido." and keeps the value.
    void setStatusItem(const QString &v);
    int Altura() const { return FAltura; }
    void setAltura(int v) { FAltura = v; }
    int Largura() const { return FLargura; }
    void setLargura(int v) { FLargura = v; }
    const QString &Classe() const { return FClasse; }
    int IdAlbum() const { return FIdAlbum; }
    void setIdAlbum(int v) { FIdAlbum = v; }
    const QString &Folder() const { return FFolder; }
    void setFolder(const QString &v) { FFolder = v; }
    const QString &Nome_Original() const { return FNome_Original; }
    void setNome_Original(const QString &v) { FNome_Original = v; }
    int Seq_Arq() const { return FSeq_Arq; }
    void setSeq_Arq(int v) { FSeq_Arq = v; }
    const QString &FinalidadeArq() const { return FFinalidade_Arq; }
    void setFinalidadeArq(const QString &v) { FFinalidade_Arq = v; }
    int IdEstojo() const { return FIdEstojo; }
    void setIdEstojo(int v) { FIdEstojo = v; }
    int IdProdutoFinal() const { return FIdProdFinal; }
    void setIdProdutoFinal(int v) { FIdProdFinal = v; }
    const QString &Produto() const { return FProduto; }
    void setProduto(const QString &v) { FProduto = v; }

    // Sets the stored status of item (Pedido, Item) and then the field (without the setter's
    // check). Raises ELumivista with the database's message on failure; never answers false.
    bool updateStatus(const QString &st);
    // The SHA-256 (hex) the server answered when it kept the file; empty before.
    const QString &Recibo() const { return FRecibo; }
    // The item is "E" with the server's receipt, in one write. Raises on failure.
    void marcarEnviado(const QString &recibo);
    // The same write for item (pedido, item), without an object (from another thread).
    static void gravarEnviado(int pedido, int item, const QString &recibo);

private:
    int FPedido = 0;
    int FItem = 0;
    QString FNomeArq;
    QString FPathArq;
    int FQuant = 0;
    int FTamanho = 0;
    int FAcabamento = 0;
    QString FTipo;
    QString FObservacao;
    QString FStatusItem;
    int FAltura = 0;
    int FLargura = 0;
    QString FClasse;
    int FIdAlbum = 0;
    QString FFolder;
    QString FNome_Original;
    int FSeq_Arq = 0;
    QString FFinalidade_Arq;
    int FIdEstojo = 0;
    int FIdProdFinal = 0;
    QString FProduto;
    QString FRecibo;

    friend class TPedido;
};

// An order header with its items. Owns its items.
class TPedido
{
public:
    // -1: a new, empty order (status "N"). Any other number: the stored order with its items;
    // raises "Error ao carregar dados do pedido. Id inválido!" when there is no such order.
    explicit TPedido(int pIdPedido = -1);
    virtual ~TPedido();
    TPedido(const TPedido &) = delete;
    TPedido &operator=(const TPedido &) = delete;

    // Appends a new item; answers its position in Itens (from 0).
    int addItem(const QString &Classe, const QString &Tipo, const QString &PathArq,
                const QString &NomeArq, int Pedido, int Item, int Qtd, int Tam, int Acabamento,
                int Altura, int Largura, int pIdAlbum, int pIdEstojo, int pSeq_Arq,
                const QString &Obs, const QString &Status, const QString &pFolder,
                const QString &pNome_Original, const QString &pFinalidadeArq,
                const QString &pProduto, int pIdProdutoFinal);

    // Stores the header and every item in one transaction of its own; afterwards IdPedido holds
    // the number and every item's Pedido the same number. When anything fails nothing is stored,
    // IdPedido and the items' Pedido keep their previous values, and ELumivista carries the
    // database's message.
    virtual void Save();
    // The same writes inside the caller's transaction (a binding stores its rows and then its order
    // in one transaction); the caller commits or rolls back.
    void SaveOn(DbTransaction &tx);
    // Sets the stored status and, on success, Status. Raises on failure; never answers false.
    bool updateStatus(const QString &st);
    // Cancels here and, when possible, on the server: "A" when the server never had the order or
    // cancelled it, "C" when the server is unreachable or refuses. Raises on failure.
    bool cancelarPedido();

    const QString &CodigoCliente() const { return FCodigoCliente; }
    void setCodigoCliente(const QString &v) { FCodigoCliente = v; }
    const QString &Nome() const { return FNome; }
    void setNome(const QString &v) { FNome = v; }
    const QString &Observacao() const { return FObs; }
    void setObservacao(const QString &v) { FObs = v; }
    const QString &Fone() const { return FFone; }
    void setFone(const QString &v) { FFone = v; }
    const QString &PathArq() const { return FPathArq; }
    void setPathArq(const QString &v) { FPathArq = v; }
    const std::vector<std::unique_ptr<TItemPedido>> &Itens() const { return FItens; }
    int IdPedido() const { return FIdPedido; }
    void setIdPedido(int v) { FIdPedido = v; }
    const QString &Status() const { return FStatus; }
    void setStatus(const QString &v) { FStatus = v; }
    const QString &LastMessage() const { return FLastMessage; }
    bool Sending() const { return FSending; }
    void setSending(bool v) { FSending = v; }
    int IdRemoto() const { return FIdRemoto; }
    void setIdRemoto(int v) { FIdRemoto = v; }
    // The order's key, made when it is first stored (a UUID); the server knows a repeated
    // registration by it. Empty only for an order stored before keys existed and not yet saved.
    const QString &Chave() const { return FChave; }
    // Gives a stored order without a key one, and stores it. Raises on failure.
    void garantirChave();
    // How many items the server has confirmed with a receipt.
    int ItensConfirmados() const;
    int IdEncadernacao() const { return FIdEncadernacao; }
    void setIdEncadernacao(int v) { FIdEncadernacao = v; }
    bool StopSendSignal() const { return FStopSendSignal; }
    void setStopSendSignal(bool v) { FStopSendSignal = v; }
    double DataCriacao() const { return FDataCriacao; } // never set; stays zero
    double DataEnvio() const { return FDataEnvio; }     // the moment the object was created

protected:
    void load(int pIdPedido);

    QString FCodigoCliente;
    QString FNome;
    QString FObs;
    QString FFone;
    QString FPathArq;
    std::vector<std::unique_ptr<TItemPedido>> FItens;
    int FIdPedido = -1;
    QString FStatus = StatusPedido::Aguardando;
    double FDataCriacao = 0.0;
    double FDataEnvio = 0.0;
    QString FLastMessage;
    bool FSending = false;
    int FIdRemoto = 0;
    int FIdEncadernacao = 0;
    bool FStopSendSignal = false;
    QString FChave;
};

// The folders one stored order holds its files in: its status, the day it was stored, and every
// path its header and its items name (the order folder and, for a binding, its sub-folders).
struct TPastasPedido
{
    int id = 0;
    QString status;
    QDateTime emissao;
    QStringList caminhos;
};
// Every stored order with its folders, in ascending number; raises ELumivista with the
// database's message. The housekeeping of temp/ reads it to know which folders an order still needs.
std::vector<TPastasPedido> lerPastasDosPedidos();
