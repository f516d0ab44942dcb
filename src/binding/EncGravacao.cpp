/*
 * Writes a composed binding order to the database and keeps the in-memory objects in step with it.
 * partesDe finds the binding's albums and box by their concrete class, and conferirPartes checks
 * them against the binding's kind. gravarAlbum and gravarEstojo each call one insert procedure and
 * read back its P_ID, and gravarEncadernacao writes those ids into the binding row.
 * adicionarItensEncad appends one order item per page or personalisation file. gravarPedidoEncad
 * runs every step inside one dbWrite call; if anything throws, it puts back the ids and the item
 * list it saved beforehand, then rethrows.
 */
#include "EncGravacao.h"

#include "Database.h"
#include "LvError.h"
#include "uEncadernacao.h"

#include <QFileInfo>

namespace {

// The albums and box of a binding, by kind. The double binding is tested before the traditional
// one, of which it is a kind.
struct Partes
{
    // Each pointer stays null when the binding's class has no such part, and partesDe leaves all
    // three null for a class it does not test.
    TAlbum *album1 = nullptr;
    TAlbumTradicional *album2 = nullptr;
    TEstojo *estojo = nullptr;
};

Partes partesDe(const TEncadernacao &encad)
{
    Partes p;
    if (auto *nb = dynamic_cast<const TEncadernacaoNembrano *>(&encad)) {
        p.album1 = nb->Album();
    } else if (auto *np = dynamic_cast<const TEncadernacaoNembranoPrime *>(&encad)) {
        p.album1 = np->Album();
    } else if (auto *dp = dynamic_cast<const TEncadernacaoDupla *>(&encad)) {
        p.album1 = dp->Album();
        p.album2 = dp->Album2();
        p.estojo = dp->Estojo();
    } else if (auto *td = dynamic_cast<const TEncadernacaoTradicional *>(&encad)) {
        p.album1 = td->Album();
        p.estojo = td->Estojo();
    } else if (auto *es = dynamic_cast<const TEncadernacaoEstojo *>(&encad)) {
        p.estojo = es->Estojo();
    } else if (auto *ab = dynamic_cast<const TEncadernacaoAlbum *>(&encad)) {
        p.album1 = ab->Album();
    }
    return p;
}

// Which parts a kind must have.
void conferirPartes(const TEncadernacao &encad, const Partes &p)
{
    // Example: teDupla needs album1, album2 and the box, teOnlyEstojo only the box, and every
    // other kind album1. If partesDe found nothing, the binding therefore always raises here.
    const TTipoEcadernacao t = encad.TipoEncadernacao();
    const bool precisaAlbum = t != teOnlyEstojo;
    const bool precisaAlbum2 = t == teDupla;
    const bool precisaEstojo = t == teTradicional || t == teDupla || t == teOnlyEstojo;
    if ((precisaAlbum && !p.album1) || (precisaAlbum2 && !p.album2)
        || (precisaEstojo && !p.estojo))
        throw ELumivista(QStringLiteral("Encadernação incompleta: falta um álbum ou o estojo."));
}

// An option that was never chosen is passed as an empty string.
template <class T>
QString idOpcional(const std::optional<T> &r)
{
    return r ? r->IdOpcional() : QString();
}

// The paper choice of a traditional album is a finish id, stored as a whole number.
int papelDoAlbum(const TAlbumTradicional &a)
{
    // The id is trimmed before parsing, so " 12 " gives 12. An empty id, meaning no finish was
    // chosen, fails the parse and raises.
    const QString id = idOpcional(a.AcabImpressao());
    bool ok = false;
    const int v = id.trimmed().toInt(&ok);
    if (!ok)
        throw ELumivista(QStringLiteral("Tipo de papel inválido no álbum: \"%1\" não é um "
                                        "número de acabamento.")
                             .arg(id));
    return v;
}

int lerId(DbQuery &q, const QString &procedimento)
{
    // The procedure must return at least one row. Only the first row's P_ID is read.
    if (!q.next())
        throw ELumivista(QStringLiteral("O banco de dados não devolveu o número gerado por ")
                         + procedimento + QLatin1Char('.'));
    return q.integer("P_ID");
}

// "C:/Pedidos" becomes "C:/Pedidos/". A path already ending in '/' or '\' is kept as it is, and an
// empty path stays empty.
QString comBarra(const QString &pasta)
{
    if (pasta.isEmpty() || pasta.endsWith(QLatin1Char('/')) || pasta.endsWith(QLatin1Char('\\')))
        return pasta;
    return pasta + QLatin1Char('/');
}

} // namespace

int gravarAlbum(TAlbum &album, DbTransaction &tx)
{
    // All three branches feed the same procedure by position, so each list must keep 18 entries in
    // this order. Slot 13 is the paper: the finish number here, a fixed 10 for both Nembrano
    // kinds.
    QVariantList p;
    if (auto *a = dynamic_cast<TAlbumTradicional *>(&album)) {
        p = {a->Tipo(),
             a->TipoCapa() ? a->TipoCapa()->IdTipoCapa() : QString(),
             a->Tamanho() ? a->Tamanho()->IdTamanho() : QString(),
             idOpcional(a->Laminacao()),
             idOpcional(a->Dorso()),
             idOpcional(a->QtdeLaminas()),
             a->Revestimento() ? a->Revestimento()->IdRev() : QString(),
             idOpcional(a->Cantoneira()),
             idOpcional(a->CorteLateral()),
             idOpcional(a->Cliche()),
             a->TextoCliche(),
             idOpcional(a->LaminacaoPers()),
             papelDoAlbum(*a),
             QStringLiteral("0"),
             a->PathArquivos(),
             idOpcional(a->Relevo()),
             idOpcional(a->Espuma()),
             a->RevAlbumMae() ? a->RevAlbumMae()->IdRev() : QString()};
    } else if (auto *n = dynamic_cast<TAlbumNembrano *>(&album)) {
        // For Nembrano, PersCapa takes the cover-type slot and PersEstjo takes slot 14, which the
        // traditional album fills with "0".
        p = {n->Tipo(),          idOpcional(n->PersCapa()), idOpcional(n->Tamanho()),
             QString(),          QString(),                 idOpcional(n->QtdeFotos()),
             idOpcional(n->Revestimento()), QString(),       QString(),
             QString(),          QString(),                 QString(),
             10,                 idOpcional(n->PersEstjo()), n->PathArquivos(),
             QString(),          QString(),                 QString()};
    } else if (auto *np = dynamic_cast<TAlbumNembranoPrime *>(&album)) {
        // Nembrano Prime has no cover-type choice, and its box option goes in slot 14.
        p = {np->Tipo(),        QString(),
             idOpcional(np->Tamanho()), QString(),
             QString(),         idOpcional(np->QtdeFotos()),
             np->Revestimento() ? np->Revestimento()->IdRev() : QString(),
             QString(),         QString(),
             QString(),         QString(),
             QString(),         10,
             idOpcional(np->Estojo()), np->PathArquivos(),
             QString(),         QString(),
             QString()};
    } else {
        // Any album class other than these three is refused before anything is written.
        throw ELumivista(QStringLiteral("Tipo de álbum desconhecido."));
    }
    const QString proc = QStringLiteral("SPINSERT_ALBUM");
    DbQuery q = tx.call(proc, p);
    const int id = lerId(q, proc);
    // The stored id is set on the album at once. gravarPedidoEncad puts the old id back if a later
    // step fails.
    album.setIdAlbum(id);
    return id;
}

int gravarEstojo(TEstojo &e, DbTransaction &tx)
{
    const QString proc = QStringLiteral("SPINSERT_ESTOJO");
    // There are ten positional parameters. Parts that were not chosen go in as empty strings.
    DbQuery q = tx.call(proc, {e.TipoEstojo() ? e.TipoEstojo()->IdTipoEstojo() : QString(),
                               e.Tamanho() ? e.Tamanho()->IdTamanho() : QString(),
                               e.Revestimento() ? e.Revestimento()->IdRev() : QString(),
                               idOpcional(e.Alca()), idOpcional(e.Fecho()), idOpcional(e.Pe()),
                               idOpcional(e.Gravacao()), e.TextoGravacao(),
                               idOpcional(e.Laminicao()), idOpcional(e.Canto())});
    const int id = lerId(q, proc);
    e.setIdEstojo(id);
    return id;
}

int gravarEncadernacao(TEncadernacao &encad, DbTransaction &tx)
{
    const Partes p = partesDe(encad);
    conferirPartes(encad, p);
    // The parts are written first because the binding row takes their ids. A missing part is sent
    // as -1.
    const int album1 = p.album1 ? gravarAlbum(*p.album1, tx) : -1;
    const int album2 = p.album2 ? gravarAlbum(*p.album2, tx) : -1;
    const int estojo = p.estojo ? gravarEstojo(*p.estojo, tx) : -1;
    const QString proc = QStringLiteral("SPINSERT_ENCADERNACAO");
    DbQuery q = tx.call(proc, {encad.Tipo(), album1, album2, estojo, encad.Mae(), encad.Ficha()});
    const int id = lerId(q, proc);
    encad.setID(id);
    return id;
}

void adicionarItensEncad(TPedidoEncad &pedido)
{
    // A missing binding adds no items and raises nothing, unlike gravarPedidoEncad.
    TEncadernacao *encad = pedido.Encad();
    if (!encad)
        return;
    const Partes p = partesDe(*encad);
    // Numbering continues from the current count. With 3 items already present, the first file
    // becomes item 4.
    int item = int(pedido.Itens().size());
    auto adicionar = [&](const std::vector<TLamina> &arquivos, const char *tipo, int tamanho,
                         int acabamento, int idAlbum, int idEstojo) {
        // Each file's stored folder is the order folder plus a separator, then the frame folder
        // and "/". The item also records the picked file's name without its folder.
        for (const TLamina &l : arquivos)
            pedido.addItem(QStringLiteral("I"), QLatin1String(tipo),
                           comBarra(pedido.PathArq()) + l.FolderSave() + QLatin1Char('/'),
                           l.NomeArqSave(), pedido.IdPedido(), ++item, 1, tamanho, acabamento, 0,
                           0, idAlbum, idEstojo, l.SequenciaArquivo(), pedido.Observacao(),
                           QStringLiteral("N"), l.FolderSave(), QFileInfo(l.Arquivo()).fileName(),
                           l.Finalidade(), QString(), 8);
    };
    // A size that was not chosen gives a print size of 0.
    auto tamNembrano = [](const std::optional<TOpcionaisNembrano> &t) {
        return t ? t->Tam_Impressao() : 0;
    };
    auto tamTradicional = [](const std::optional<TTamanhoEncadernacao> &t) {
        return t ? t->TamanhoImpressao() : 0;
    };

    // Only album1's class picks the item kind and finish. Nembrano uses finish 10 and Prime uses
    // 2. The traditional finish is the album's paper number, which can raise.
    if (auto *n = dynamic_cast<TAlbumNembrano *>(p.album1)) {
        adicionar(n->Laminas(), TipoItemEncad::Nembrano, tamNembrano(n->Tamanho()), 10, 1, 0);
    } else if (auto *np = dynamic_cast<TAlbumNembranoPrime *>(p.album1)) {
        adicionar(np->Laminas(), TipoItemEncad::NembranoPrime, tamNembrano(np->Tamanho()), 2, 1,
                  0);
    } else if (auto *a = dynamic_cast<TAlbumTradicional *>(p.album1)) {
        adicionar(a->Laminas(), TipoItemEncad::Tradicional, tamTradicional(a->Tamanho()),
                  papelDoAlbum(*a), 1, 0);
    }
    // Second-album files are tagged as album 2. Box files are tagged album 0 and box 1, with
    // finish 2.
    if (p.album2)
        adicionar(p.album2->Laminas(), TipoItemEncad::Tradicional,
                  tamTradicional(p.album2->Tamanho()), papelDoAlbum(*p.album2), 2, 0);
    if (p.estojo)
        adicionar(p.estojo->ArquivosPers(), TipoItemEncad::Tradicional,
                  tamTradicional(p.estojo->Tamanho()), 2, 0, 1);
}

void gravarPedidoItens(TPedido &pedido, DbTransaction &tx)
{
    pedido.SaveOn(tx);
}

void gravarPedidoEncad(TPedidoEncad &pedido)
{
    TEncadernacao *encad = pedido.Encad();
    if (!encad)
        throw ELumivista(QStringLiteral("O pedido não tem encadernação para gravar."));
    // -1 marks an order that has not been stored. Anything else means it was already written.
    if (pedido.IdPedido() != -1)
        throw ELumivista(QStringLiteral("Este pedido de encadernação já foi gravado."));

    // What a failed attempt must give back: the in-memory ids and the item list.
    const Partes p = partesDe(*encad);
    const int idEncad = encad->ID();
    const int idAlbum1 = p.album1 ? p.album1->IdAlbum() : 0;
    const int idAlbum2 = p.album2 ? p.album2->IdAlbum() : 0;
    const int idEstojo = p.estojo ? p.estojo->IdEstojo() : 0;
    const int idEncadPedido = pedido.IdEncadernacao();
    const size_t itens = pedido.Itens().size();
    // Each existing item's order number is kept by index, so it can be restored one by one after a
    // failure.
    std::vector<int> pedidoDosItens;
    for (const auto &it : pedido.Itens())
        pedidoDosItens.push_back(it->Pedido());

    try {
        dbWrite([&](DbTransaction &tx) {
            // The binding is written first so that IdEncadernacao holds its new id before the
            // order row is written.
            pedido.setIdEncadernacao(gravarEncadernacao(*encad, tx));
            adicionarItensEncad(pedido);
            gravarPedidoItens(pedido, tx);
        });
    } catch (...) {
        encad->setID(idEncad);
        if (p.album1)
            p.album1->setIdAlbum(idAlbum1);
        if (p.album2)
            p.album2->setIdAlbum(idAlbum2);
        if (p.estojo)
            p.estojo->setIdEstojo(idEstojo);
        pedido.setIdEncadernacao(idEncadPedido);
        pedido.setIdPedido(-1);
        // This drops exactly the items adicionarItensEncad appended and keeps the ones that were
        // there before the call.
        pedido.truncarItens(itens);
        for (size_t i = 0; i < itens; ++i)
            pedido.Itens()[i]->setPedido(pedidoDosItens[i]);
        throw;
    }
}
