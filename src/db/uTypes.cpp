/*
 * Loads, stores and updates print orders and their files in the PEDIDOS and PEDIDOS_ITENS tables.
 * A TPedido owns its TItemPedido objects: load fills them in ITEM order, addItem appends new ones,
 * and Save or SaveOn writes the header first and then each item under the number the database
 * returns. Status writes go through stored procedures, and the fields change only after the
 * database write succeeds. lerPastasDosPedidos reads every order's folders without building any
 * objects.
 */
#include "uTypes.h"

#include "Clock.h"
#include "Database.h"
#include "LvError.h"
#include "OrderServerLink.h"

#include <QUuid>
#include <map>

// ---- TItemPedido -------------------------------------------------------------------------------

TItemPedido::TItemPedido(const QString &Classe, const QString &Tipo, const QString &PathArq,
                         const QString &NomeArq, int Pedido, int Item, int Qtd, int Tam,
                         int Acabamento, int Altura, int Largura, int pIdAlbum, int pIdEstojo,
                         int pSeq_Arq, const QString &Obs, const QString &Status,
                         const QString &pFolder, const QString &pNome_Original,
                         const QString &pFinalidadeArq, const QString &pProduto,
                         int pIdProdutoFinal)
    : FPedido(Pedido), FItem(Item), FNomeArq(NomeArq), FPathArq(PathArq), FQuant(Qtd),
      FTamanho(Tam), FAcabamento(Acabamento), FTipo(Tipo), FObservacao(Obs), FStatusItem(Status),
      FAltura(Altura), FLargura(Largura), FClasse(Classe), FIdAlbum(pIdAlbum), FFolder(pFolder),
      FNome_Original(pNome_Original), FSeq_Arq(pSeq_Arq), FFinalidade_Arq(pFinalidadeArq),
      FIdEstojo(pIdEstojo), FIdProdFinal(pIdProdutoFinal), FProduto(pProduto)
{
}

void TItemPedido::setStatusItem(const QString &v)
{
    // Only the two item codes pass; the field is left unchanged when the check throws.
    if (v != StatusItem::Enviado && v != StatusItem::Enviar)
        throw ELumivista(QStringLiteral("Status desconhecido."));
    FStatusItem = v;
}

void TItemPedido::gravarEnviado(int pedido, int item, const QString &recibo)
{
    // Status and receipt go in one transaction, so no row is left "E" without a receipt. It needs
    // no object, only the order number and the item number.
    dbWrite([&](DbTransaction &tx) {
        tx.exec(QStringLiteral("UPDATE PEDIDOS_ITENS SET STATUS = ?, RECIBO = ? WHERE ID = ? AND ITEM = ?"),
                {StatusItem::Enviado, recibo, pedido, item});
    });
}

void TItemPedido::marcarEnviado(const QString &recibo)
{
    // The database is written first; if it throws, the status and receipt fields keep their old
    // values.
    gravarEnviado(FPedido, FItem, recibo);
    FStatusItem = StatusItem::Enviado;
    FRecibo = recibo;
}

bool TItemPedido::updateStatus(const QString &st)
{
    // The stored procedure is keyed by this object's FPedido and FItem, so these must already
    // match a stored row.
    dbWrite([&](DbTransaction &tx) {
        tx.call(QStringLiteral("SPSETSTAUSITEMPED"), {FPedido, FItem, st});
    });
    // Set directly, without setStatusItem's check, so any code the procedure accepted is kept.
    FStatusItem = st;
    return true;
}

// ---- TPedido -----------------------------------------------------------------------------------

TPedido::TPedido(int pIdPedido) : FDataEnvio(toDelphiDateTime(clockNow()))
{
    // -1 skips the database entirely and leaves the defaults: no number, status "N", no items.
    if (pIdPedido != -1)
        load(pIdPedido);
}

TPedido::~TPedido() = default;

void TPedido::load(int pIdPedido)
{
    dbRead([&](DbConnection &db) {
        {
            // Scoped so this query's life ends before the item query below is opened.
            DbQuery q = db.query(QStringLiteral(
                                     "select ID, IDREMOTO, OBSERVACOES, STATUS, NOME_CLIENTE, "
                                     "TELEFONE, PATH_ARQUIVOS, IDENCADERNACAO, CHAVE from PEDIDOS "
                                     "where ID = ?"),
                                 {pIdPedido});
            // An unknown number throws before any field is touched.
            if (!q.next())
                throw ELumivista(QStringLiteral("Error ao carregar dados do pedido. Id inválido!"));
            FIdPedido = q.integer("ID");
            FObs = q.text("OBSERVACOES");
            FNome = q.text("NOME_CLIENTE");
            FFone = q.text("TELEFONE");
            FPathArq = q.text("PATH_ARQUIVOS");
            FIdEncadernacao = q.integer("IDENCADERNACAO");
            FStatus = q.text("STATUS");
            FIdRemoto = q.integer("IDREMOTO");
            FChave = q.text("CHAVE");
        }
        // Taken from the logged-in user, not from the stored order.
        FCodigoCliente = loggedInUserCode();

        DbQuery q = db.query(
            QStringLiteral("select ID, ITEM, NOME_ARQ, QUANTIDADE, TAMANHO, ACABAMENTO, STATUS, "
                           "TIPO, CLASSE, OBSERVACAO, PRODUTO, PATH_ARQ, ALTURA, LARGURA, IDALBUM, "
                           "FOLDER, NOME_ORIGINAL, SEQ_ARQUIVO, FINALIDADE_ARQ, IDESTOJO, RECIBO "
                           "from PEDIDOS_ITENS where ID = ? order by ITEM"),
            {pIdPedido});
        // Items come back in ITEM order, so their positions in FItens follow their stored item
        // numbers.
        while (q.next()) {
            // The final product number is stored but not read back: IdProdutoFinal stays 0.
            FItens.push_back(std::make_unique<TItemPedido>(
                q.text("CLASSE"), q.text("TIPO"), q.text("PATH_ARQ"), q.text("NOME_ARQ"),
                q.integer("ID"), q.integer("ITEM"), q.integer("QUANTIDADE"), q.integer("TAMANHO"),
                q.integer("ACABAMENTO"), q.integer("ALTURA"), q.integer("LARGURA"),
                q.integer("IDALBUM"), q.integer("IDESTOJO"), q.integer("SEQ_ARQUIVO"),
                q.text("OBSERVACAO"), q.text("STATUS"), q.text("FOLDER"), q.text("NOME_ORIGINAL"),
                q.text("FINALIDADE_ARQ"), q.text("PRODUTO"), 0));
            // The receipt is not a constructor argument, so it is set on the item just added.
            FItens.back()->FRecibo = q.text("RECIBO");
        }
    });
}

int TPedido::addItem(const QString &Classe, const QString &Tipo, const QString &PathArq,
                     const QString &NomeArq, int Pedido, int Item, int Qtd, int Tam,
                     int Acabamento, int Altura, int Largura, int pIdAlbum, int pIdEstojo,
                     int pSeq_Arq, const QString &Obs, const QString &Status,
                     const QString &pFolder, const QString &pNome_Original,
                     const QString &pFinalidadeArq, const QString &pProduto, int pIdProdutoFinal)
{
    FItens.push_back(std::make_unique<TItemPedido>(
        Classe, Tipo, PathArq, NomeArq, Pedido, Item, Qtd, Tam, Acabamento, Altura, Largura,
        pIdAlbum, pIdEstojo, pSeq_Arq, Obs, Status, pFolder, pNome_Original, pFinalidadeArq,
        pProduto, pIdProdutoFinal));
    // The position of the new item; the first item added to an empty order returns 0.
    return int(FItens.size()) - 1;
}

void TPedido::Save()
{
    // Snapshots of the order number and each item's number, taken before SaveOn overwrites them.
    const int previousId = FIdPedido;
    std::vector<int> previousItemIds;
    for (const auto &item : FItens)
        previousItemIds.push_back(item->FPedido);
    try {
        dbWrite([&](DbTransaction &tx) { SaveOn(tx); });
    } catch (...) {
        // The rolled-back number must not stick: a later Save would look for an order that was
        // never stored.
        FIdPedido = previousId;
        // Items that SaveOn never reached get back the same value they already had, so restoring
        // every index is harmless.
        for (size_t i = 0; i < FItens.size() && i < previousItemIds.size(); ++i)
            FItens[i]->FPedido = previousItemIds[i];
        throw;
    }
}

void TPedido::SaveOn(DbTransaction &tx)
{
    {
        // Sends the current FIdPedido (-1 for a new order) and reads the number the procedure
        // returns in P_ID.
        DbQuery q = tx.call(QStringLiteral("SPINSERTUPDATE_PEDIDOS"),
                            {FIdPedido, clockNow(), FStatus, FIdRemoto, FPathArq, FNome, FFone,
                             FObs, FIdEncadernacao});
        if (!q.next())
            throw ELumivista(QStringLiteral("O banco de dados não devolveu o número do pedido."));
        FIdPedido = q.integer("P_ID");
    }
    // A new order gets its key here; a loaded order keeps the key it was stored with.
    if (FChave.isEmpty())
        FChave = QUuid::createUuid().toString(QUuid::WithoutBraces); // a name only: kept on a rollback
    // The key is written on every save, so an older order stored without one gets it now.
    tx.exec(QStringLiteral("UPDATE PEDIDOS SET CHAVE = ? WHERE ID = ?"), {FChave, FIdPedido});
    // Each item is stored under the order's current number, whatever its own FPedido held.
    for (const auto &item : FItens) {
        const TItemPedido &it = *item;
        tx.call(QStringLiteral("SPINSERTUPDATE_ITEMPEDIDO"),
                {FIdPedido, it.FItem, it.FNomeArq, it.FQuant, it.FTamanho, it.FAcabamento,
                 it.FTipo, it.FObservacao, it.FPathArq, it.FStatusItem, it.FAltura, it.FLargura,
                 it.FClasse, it.FIdAlbum, it.FIdEstojo, it.FFolder, it.FNome_Original,
                 it.FSeq_Arq, it.FFinalidade_Arq, it.FIdProdFinal});
        item->FPedido = FIdPedido;
    }
}

void TPedido::garantirChave()
{
    // An order that already has a key is left alone without touching the database.
    if (!FChave.isEmpty())
        return;
    const QString chave = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The update touches only a row whose key is empty, and the select that follows reads
    // whichever key is stored. For example, if another writer stored "k1" first, this object ends
    // with "k1" and its own UUID is dropped.
    dbWrite([&](DbTransaction &tx) {
        // Another thread may have given it one meanwhile: the stored key wins.
        tx.exec(QStringLiteral("UPDATE PEDIDOS SET CHAVE = ? WHERE ID = ? AND (CHAVE IS NULL OR CHAVE = '')"),
                {chave, FIdPedido});
        DbQuery q = tx.query(QStringLiteral("SELECT CHAVE FROM PEDIDOS WHERE ID = ?"), {FIdPedido});
        // No row means FIdPedido names no stored order, which includes an order that was never
        // saved (-1).
        if (!q.next())
            throw ELumivista(QStringLiteral("Error ao carregar dados do pedido. Id inválido!"));
        FChave = q.text("CHAVE");
    });
}

int TPedido::ItensConfirmados() const
{
    int n = 0;
    for (const auto &item : FItens)
        n += item->Recibo().isEmpty() ? 0 : 1;
    return n;
}

bool TPedido::updateStatus(const QString &st)
{
    dbWrite([&](DbTransaction &tx) {
        // Same pattern as the item's updateStatus: procedure first, field after.
        tx.call(QStringLiteral("SPSETSTAUSPEDIDO"), {FIdPedido, st});
    });
    FStatus = st;
    return true;
}

bool TPedido::cancelarPedido()
{
    // Any exception from the server call or the status write comes out as ELumivista.
    return DbDetail::asLumivistaError([&] {
        QString st = StatusPedido::CanceladoServidor;
        // An order without a remote number was never on the server, so it is marked "A" with no
        // call.
        if (FIdRemoto > 0) {
            switch (cancelOrderOnServer(FIdRemoto)) {
            case ServerCancelResult::Accepted:
                st = StatusPedido::CanceladoServidor;
                break;
            case ServerCancelResult::Refused:
            case ServerCancelResult::Unreachable:
                st = StatusPedido::CanceladoLocal;
                break;
            }
        }
        return updateStatus(st);
    });
}

// ---- Order folders -------------------------------------------------------------------------------

std::vector<TPastasPedido> lerPastasDosPedidos()
{
    // Builds one entry per order, then adds the item folders to them using the index map (order
    // number to position in the vector).
    return dbRead([](DbConnection &db) {
        std::vector<TPastasPedido> pedidos;
        std::map<int, size_t> indice;
        {
            DbQuery q = db.query(QStringLiteral(
                "select ID, STATUS, DATA_EMISSAO, PATH_ARQUIVOS from PEDIDOS order by ID"));
            while (q.next()) {
                TPastasPedido p;
                p.id = q.integer("ID");
                p.status = q.text("STATUS").trimmed();
                p.emissao = q.timestamp("DATA_EMISSAO");
                const QString caminho = q.text("PATH_ARQUIVOS");
                // An empty header path adds nothing, so caminhos can be empty.
                if (!caminho.isEmpty())
                    p.caminhos << caminho;
                indice[p.id] = pedidos.size();
                pedidos.push_back(std::move(p));
            }
        }
        // Item rows whose order is not among the headers are ignored. So are empty paths and paths
        // the list already has. For example, a header "P/7" with items "P/7" and "P/7/capa" gives
        // ["P/7", "P/7/capa"].
        DbQuery q = db.query(QStringLiteral("select distinct ID, PATH_ARQ from PEDIDOS_ITENS"));
        while (q.next()) {
            const auto it = indice.find(q.integer("ID"));
            const QString caminho = q.text("PATH_ARQ");
            if (it != indice.end() && !caminho.isEmpty()
                && !pedidos[it->second].caminhos.contains(caminho))
                pedidos[it->second].caminhos << caminho;
        }
        return pedidos;
    });
}
