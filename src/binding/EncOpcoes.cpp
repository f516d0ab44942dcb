/*
 * Loads the binding catalog, keeps the record of the choices made so far, and tests each candidate
 * choice against the catalog's restrictions before it goes into a choice list. The album and box
 * cascades connect these steps. A change in one list records its id through setOpSelected, and
 * then the next list in the chain is refilled, so each later list sees only the options the
 * earlier choices allow. Every refill clears the list first and selects a lone entry, which runs
 * that list's own change step and so moves the cascade one link further with no extra call.
 */
#include "EncOpcoes.h"

#include <QRegularExpression>

#include <algorithm>
#include <any>

// ---- Catalog -----------------------------------------------------------------------------------

TCatalogoEncad TCatalogoEncad::carregar(TdmClient &dm)
{
    // The loaders run in a fixed order and their results are moved into the returned catalog
    // whole; a throwing loader leaves no partial catalog behind.
    TCatalogoEncad c;
    c.Tamanhos = dm.LoadListaTamEncad();
    c.TiposCapa = dm.LoadListaTipoCapa();
    c.OpcionaisCapa = dm.LoadListaOpcionaisCapa();
    c.Revestimentos = dm.LoadListaRevestimento();
    c.TiposEstojo = dm.LoadListaTipoEstojo();
    c.OpcionaisEstojo = dm.LoadListaOpcionaisEstojo();
    c.OpcionaisNembrano = dm.LoadListaOpcionaisNembrano();
    c.TiposPapel = dm.LoadListaTipoPapel();
    c.Restricoes = dm.LoadListaOpcionaisRestricoes();
    return c;
}

// ---- Choices and restrictions ------------------------------------------------------------------

TOpcoesEncad::TOpcoesEncad(TCatalogoEncad catalogo) : FCatalogo(std::move(catalogo)) {}

// Entries are keyed by object, item and group, never by id, so each triple holds at most one
// entry. For example, choosing TIPOCAPA 2 and then 5 for ALBUM1 leaves one entry with id 5, and
// ALBUM2's TIPOCAPA entry is untouched. An empty id is stored like any other, and entries are
// never removed.
void TOpcoesEncad::setOpSelected(const QString &Objeto, const QString &Item,
                                 const QString &Opcional, const QString &IdOpcional)
{
    for (TOpSelected &s : FOpSelected) {
        if (s.Objeto() == Objeto && s.Item() == Item && s.Opcional() == Opcional) {
            s.setIdOpcional(IdOpcional);
            return;
        }
    }
    FOpSelected.emplace_back(Objeto, Item, Opcional, IdOpcional);
}

// The candidate id is trimmed, but the list items are not, because the split already drops blanks.
// For example, "/A/b/" splits into "A" and "b", so id " B " matches through the case-insensitive
// compare.
bool contemId(const QString &lista, const QString &id)
{
    if (id.trimmed().isEmpty())
        return false;
    // The pattern is built once and shared by every call; runs of mixed separators such as "/;"
    // count as one.
    static const QRegularExpression separadores(QStringLiteral("[/;,\\s]+"));
    const QStringList itens = lista.split(separadores, Qt::SkipEmptyParts);
    return std::any_of(itens.begin(), itens.end(), [&](const QString &item) {
        return item.compare(id.trimmed(), Qt::CaseInsensitive) == 0;
    });
}

// The outer loop keeps restrictions of this item and group that withdraw the candidate id. The
// inner loop looks for this object's recorded choice of the restriction's triggering group.
// Example: a restriction with item CAPA, group REVESTIMENTO, withdrawn "/5/", trigger group
// TIPOCAPA and trigger ids "/2/3/". If ALBUM1 recorded TIPOCAPA 3, coating 5 is withdrawn for
// ALBUM1 but not for ALBUM2, unless ALBUM2 also recorded 2 or 3.
bool TOpcoesEncad::isOpRestricted(const QString &Objeto, const QString &Item,
                                  const QString &Opcional, const QString &IdOpcional) const
{
    // An empty candidate leaves at once, without walking the restrictions.
    if (IdOpcional.isEmpty())
        return false;
    for (const TOpcionaisRestricoes &r : FCatalogo.Restricoes) {
        if (r.Item() != Item || r.Opcional() != Opcional || !contemId(r.IdOpcional(), IdOpcional))
            continue;
        for (const TOpSelected &s : FOpSelected) {
            if (s.Item() != r.Item() || s.Objeto() != Objeto || s.Opcional() != r.OpcinalRestricao())
                continue;
            // The trigger test is a substring search for "/id/", unlike the whole-item test of the
            // withdrawn ids, so a trigger list is matched only through its slashes. "/4/7/"
            // matches a recorded 7, but "4;7" does not.
            if (r.IDOpcinalRestricao().contains(QLatin1Char('/') + s.IdOpcional() + QLatin1Char('/'),
                                                Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

// ---- Filling lists -----------------------------------------------------------------------------

namespace {

// Called before every refill, so entries left from an earlier upstream choice never survive. Only
// this list is emptied: lists further down keep their entries and their recorded choices until the
// cascade reaches them again.
void esvaziar(IChoiceList &lista)
{
    lista.setItemIndex(-1); // the change step runs with no selection
    lista.clear();
}

// An empty list ends disabled and unselected. A list of two or more ends enabled with nothing
// selected, so the cascade waits there for the user.
void concluir(IChoiceList &lista)
{
    if (lista.count() == 1)
        lista.setItemIndex(0); // the change step runs: the cascade goes on
    lista.setEnabled(lista.count() > 1);
}

// keep decides which catalog records enter the list and caption gives each entry's text. The
// record itself goes with the entry, and idDoRegistro and selected<T>() later read it back.
template <class T, class Keep, class Caption>
void preencher(IChoiceList &lista, const std::vector<T> &fonte, Keep keep, Caption caption)
{
    esvaziar(lista);
    for (const T &r : fonte)
        if (keep(r))
            lista.addItem(caption(r), r);
    concluir(lista);
}

// One generic caption serves every record type that has Descricao().
const auto descricao = [](const auto &r) { return r.Descricao(); };

} // namespace

// Unlike preencher, it never calls concluir. A single size is not auto-selected and the enabled
// state is left as it was, so a size is always picked by the user or set by the form.
void TOpcoesEncad::fillTamanhos(IChoiceList &lista) const
{
    esvaziar(lista);
    for (const TTamanhoEncadernacao &t : FCatalogo.Tamanhos)
        lista.addItem(t.Tam_Fechado(), t);
}

// TIPOCAPA restrictions usually trigger on the recorded TAMANHO, because the cascade records the
// size before refilling this list.
void TOpcoesEncad::fillTiposCapa(const QString &Objeto, const QString &Item,
                                 IChoiceList &lista) const
{
    preencher(
        lista, FCatalogo.TiposCapa,
        [&](const TTipoCapa &t) {
            return !isOpRestricted(Objeto, Item, GrupoEncad::TipoCapa, t.IdTipoCapa());
        },
        descricao);
}

void TOpcoesEncad::fillTiposEstojo(const QString &Objeto, const QString &Item,
                                   IChoiceList &lista) const
{
    preencher(
        lista, FCatalogo.TiposEstojo,
        [&](const TTipoEstojo &t) {
            return !isOpRestricted(Objeto, Item, GrupoEncad::TipoEstojo, t.IdTipoEstojo());
        },
        descricao);
}

void TOpcoesEncad::fillRevestimentos(const QString &Objeto, const QString &Item,
                                     IChoiceList &lista) const
{
    preencher(
        lista, FCatalogo.Revestimentos,
        [&](const TRevestimento &r) {
            return !isOpRestricted(Objeto, Item, GrupoEncad::Revestimento, r.IdRev());
        },
        descricao);
}

void TOpcoesEncad::fillOpcionaisCapa(const QString &Objeto, const QString &Item,
                                     const QString &Opcional, IChoiceList &lista) const
{
    preencher(
        lista, FCatalogo.OpcionaisCapa,
        [&](const TOpcionaisCapa &o) {
            // OpcionaisCapa holds every album option group in one table. The group code picks out,
            // for example, the DORSO records, and only those are tested against the restrictions.
            return o.Opcional() == Opcional
                   && !isOpRestricted(Objeto, Item, Opcional, o.IdOpcional());
        },
        descricao);
}

void TOpcoesEncad::fillOpcionaisEstojo(const QString &Objeto, const QString &Item,
                                       const QString &Opcional, IChoiceList &lista) const
{
    preencher(
        lista, FCatalogo.OpcionaisEstojo,
        [&](const TOpcionaisEstojo &o) {
            return o.Opcional() == Opcional
                   && !isOpRestricted(Objeto, Item, Opcional, o.IdOpcional());
        },
        descricao);
}

// Example: quantidade 2 and IdRev "07", with 07 allowed for the mother album, give one entry,
// "07". concluir then selects it and disables the list. With IdRev "00" instead, the list gets
// every catalog coating except "00" that ALBUMMAE restrictions do not withdraw.
void TOpcoesEncad::fillRevAlbumMae(const QString &IdRev, IChoiceList &lista, int quantidade) const
{
    const QString semMae = QStringLiteral("00");
    // The restrictions are tested under object and item ALBUMMAE, so they trigger on choices
    // recorded for the mother album, such as the ALBUMMAE count flag.
    auto retirado = [&](const QString &id) {
        return isOpRestricted(ObjetoEncad::AlbumMae, ItemEncad::AlbumMae, GrupoEncad::Revestimento,
                              id);
    };
    esvaziar(lista);
    // A zero or negative count offers only "00"; concluir selects that single entry.
    if (quantidade <= 0) {
        const TRevestimento r(semMae);
        lista.addItem(r.Descricao(), r);
    } else if (IdRev == semMae || retirado(IdRev)) {
        // Any allowed coating but the album's own; "00" (no mother album) is never offered for
        // mother albums that are ordered.
        for (const TRevestimento &r : FCatalogo.Revestimentos)
            if (r.IdRev() != semMae && r.IdRev() != IdRev && !retirado(r.IdRev()))
                lista.addItem(r.Descricao(), r);
    } else {
        const TRevestimento r(IdRev);
        lista.addItem(r.Descricao(), r);
    }
    concluir(lista);
}

void TOpcoesEncad::fillOpcionaisNembrano(const QString &Opcional, const QString &Classe,
                                         IChoiceList &lista) const
{
    // These lists take no restriction test; the only filters are the group code and the class ("F"
    // or "P").
    preencher(
        lista, FCatalogo.OpcionaisNembrano,
        [&](const TOpcionaisNembrano &o) { return o.Opcional() == Opcional && o.Classe() == Classe; },
        descricao);
}

void TOpcoesEncad::fillRevEstojoNBPrime(IChoiceList &lista, const QString &IdOpcional) const
{
    preencher(
        lista, FCatalogo.Revestimentos,
        [&](const TRevestimento &r) {
            if (IdOpcional.isEmpty())
                return false; // no box chosen: no coating to offer yet
            // A coating that lists "*" goes with every box. Otherwise the box id must be a whole
            // item: "3;5" offers the coating for box 5, but "35" does not.
            return contemId(r.TipoEstojoNBP(), QStringLiteral("*"))
                   || contemId(r.TipoEstojoNBP(), IdOpcional);
        },
        descricao);
}

// ---- Cascades ----------------------------------------------------------------------------------

QString idDoRegistro(const IChoiceList &lista, int index)
{
    // Tries each record type the fill routines store, in the same order every time. Both option
    // tables and the Nembrano options answer with IdOpcional. A missing record, or a record of any
    // other type, gives an empty id, which setOpSelected still stores.
    const std::any *r = lista.record(index);
    if (!r)
        return QString();
    if (auto *t = std::any_cast<TTamanhoEncadernacao>(r))
        return t->IdTamanho();
    if (auto *t = std::any_cast<TTipoCapa>(r))
        return t->IdTipoCapa();
    if (auto *t = std::any_cast<TTipoEstojo>(r))
        return t->IdTipoEstojo();
    if (auto *t = std::any_cast<TRevestimento>(r))
        return t->IdRev();
    if (auto *t = std::any_cast<TOpcionaisCapa>(r))
        return t->IdOpcional();
    if (auto *t = std::any_cast<TOpcionaisEstojo>(r))
        return t->IdOpcional();
    if (auto *t = std::any_cast<TOpcionaisNembrano>(r))
        return t->IdOpcional();
    return QString();
}

namespace {

template <class F, class... A>
void avisar(const F &f, A &&...a)
{
    // An empty std::function is skipped, so a cascade built with the default TAvisosCascata never
    // calls into a window.
    if (f)
        f(std::forward<A>(a)...);
}

// Reads the flag of the current entry. Only album and box option records carry it; any other
// record gives an empty string, which callers treat as "no text asked".
QString exigeTexto(const IChoiceList &lista)
{
    const std::any *r = lista.record(lista.itemIndex());
    if (!r)
        return QString();
    if (auto *o = std::any_cast<TOpcionaisCapa>(r))
        return o->ExigeTexto();
    if (auto *o = std::any_cast<TOpcionaisEstojo>(r))
        return o->ExigeTexto();
    return QString();
}

} // namespace

TCascataAlbum::TCascataAlbum(TOpcoesEncad &opcoes, const QString &objeto,
                             const TListasAlbum &listas, TAvisosCascata avisos)
    : FOpcoes(opcoes), FObjeto(objeto), FListas(listas), FAvisos(std::move(avisos))
{
}

void TCascataAlbum::mudou(const IChoiceList &lista)
{
    const TListasAlbum &L = FListas;
    const bool selecionado = lista.itemIndex() >= 0;

    // Handled before the chain so that the engraving, the last link, never reaches the successor
    // lookup below.
    if (&lista == L.Cliche) {
        // The album's engraving choice is not recorded; it only governs the engraving text.
        if (!selecionado) {
            avisar(FAvisos.esvaziarTextoGravacao);
            avisar(FAvisos.habilitarTextoGravacao, false);
            return;
        }
        const bool exige = exigeTexto(lista) == QLatin1String("T");
        avisar(FAvisos.habilitarTextoGravacao, exige);
        if (!exige)
            avisar(FAvisos.esvaziarTextoGravacao);
        return;
    }
    // A deselection, such as the one a refill of this list causes, stops here. Nothing is recorded
    // and no further list is touched.
    if (!selecionado)
        return;

    // The chain: each list, its group, and the next list.
    struct Elo
    {
        IChoiceList *lista;
        const QString &grupo;
    };
    // The array order is the cascade order: each entry's successor is the list refilled after it.
    // Tamanho is never a successor. A null pointer in TListasAlbum stops the refill at that link.
    const Elo cadeia[] = {
        {L.Tamanho, GrupoEncad::Tamanho},           {L.TipoCapa, GrupoEncad::TipoCapa},
        {L.Revestimento, GrupoEncad::Revestimento}, {L.Dorso, GrupoEncad::Dorso},
        {L.Cantoneira, GrupoEncad::Cantoneira},     {L.TipoPapel, GrupoEncad::TipoPapel},
        {L.CorteLateral, GrupoEncad::CorteLateral}, {L.LaminacaoBloco, GrupoEncad::LaminacaoBloco},
        {L.LaminacaoPers, GrupoEncad::LaminacaoPers}, {L.QtdeLaminas, GrupoEncad::QtdFotos},
        {L.Relevo, GrupoEncad::Relevo},             {L.Espuma, GrupoEncad::Espuma},
        {L.Cliche, GrupoEncad::Cliche},
    };
    const size_t n = std::size(cadeia);
    size_t i = 0;
    // The search stops at the last link. If lista is not in the chain, i ends on Cliche, whose
    // pointer is not &lista (Cliche returned above), so the check below returns. If lista is
    // found, i is at most n-2, so cadeia[i+1] exists.
    while (i + 1 < n && cadeia[i].lista != &lista)
        ++i;
    if (cadeia[i].lista != &lista)
        return; // not one of this album's lists

    const QString id = idDoRegistro(lista, lista.itemIndex());
    // Both albums record under item CAPA; only the object keeps ALBUM1 and ALBUM2 apart.
    FOpcoes.setOpSelected(FObjeto, ItemEncad::Capa, cadeia[i].grupo, id);

    const Elo &proximo = cadeia[i + 1];
    // If the refill selects a lone entry, that list's change step runs first, and so this method
    // runs one link further, before the notices below.
    if (proximo.lista) {
        if (proximo.lista == L.TipoCapa)
            FOpcoes.fillTiposCapa(FObjeto, ItemEncad::Capa, *proximo.lista);
        else if (proximo.lista == L.Revestimento)
            FOpcoes.fillRevestimentos(FObjeto, ItemEncad::Capa, *proximo.lista);
        else
            FOpcoes.fillOpcionaisCapa(FObjeto, ItemEncad::Capa, proximo.grupo, *proximo.lista);
    }

    // The notices come after the refill, so tipoMudou sees the new cover type with the coating
    // list already rebuilt.
    if (&lista == L.TipoCapa) {
        avisar(FAvisos.esvaziarTextoGravacao);
        avisar(FAvisos.tipoMudou);
    } else if (&lista == L.Revestimento && L.RevAlbumMae) {
        maeMudou();
    } else if (&lista == L.QtdeLaminas) {
        avisar(FAvisos.qtdeLaminasMudou);
    }
}

void TCascataAlbum::maeMudou()
{
    const TListasAlbum &L = FListas;
    if (!L.RevAlbumMae || !L.Revestimento || L.Revestimento->itemIndex() < 0)
        return; // the coating decides the mother album's list once it is chosen
    // With no callback the count is 0, so only "00" is offered.
    const int quantidade = FAvisos.quantidadeMae ? FAvisos.quantidadeMae() : 0;
    // The flag is recorded before the refill, so ALBUMMAE restrictions that trigger on the count
    // ("1" for any positive count) already apply to the coatings fillRevAlbumMae offers.
    FOpcoes.setOpSelected(ObjetoEncad::AlbumMae, ItemEncad::AlbumMae, GrupoEncad::AlbumMae,
                          quantidade > 0 ? QStringLiteral("1") : QStringLiteral("0"));
    FOpcoes.fillRevAlbumMae(idDoRegistro(*L.Revestimento, L.Revestimento->itemIndex()),
                            *L.RevAlbumMae, quantidade);
}

TCascataEstojo::TCascataEstojo(TOpcoesEncad &opcoes, const TListasEstojo &listas,
                               TAvisosCascata avisos)
    : FOpcoes(opcoes), FListas(listas), FAvisos(std::move(avisos))
{
}

void TCascataEstojo::mudou(const IChoiceList &lista)
{
    const TListasEstojo &L = FListas;
    const bool selecionado = lista.itemIndex() >= 0;
    const QString &objeto = ObjetoEncad::Estojo;
    const QString &item = ItemEncad::Estojo;

    if (&lista == L.Cliche) {
        // The box's engraving is recorded. Its text goes with an engraving that asks for one: a
        // choice without text ("Sem Gravação") or no choice empties it, so nothing is engraved
        // that the customer no longer asks for.
        if (!selecionado) {
            avisar(FAvisos.esvaziarTextoGravacao);
            avisar(FAvisos.habilitarTextoGravacao, false);
            return;
        }
        FOpcoes.setOpSelected(objeto, item, GrupoEncad::Cliche,
                              idDoRegistro(lista, lista.itemIndex()));
        const bool exige = exigeTexto(lista) == QLatin1String("T");
        avisar(FAvisos.habilitarTextoGravacao, exige);
        if (!exige)
            avisar(FAvisos.esvaziarTextoGravacao);
        return;
    }
    if (!selecionado)
        return;

    struct Elo
    {
        IChoiceList *lista;
        const QString &grupo;
    };
    // The same walk as the album chain, with object and item both ESTOJO. The box has no page
    // count notice and no mother album.
    const Elo cadeia[] = {
        {L.Tamanho, GrupoEncad::Tamanho},     {L.TipoEstojo, GrupoEncad::TipoEstojo},
        {L.Revestimento, GrupoEncad::Revestimento}, {L.Alca, GrupoEncad::Alca},
        {L.Fecho, GrupoEncad::Fecho},         {L.Pe, GrupoEncad::Pe},
        {L.Laminacao, GrupoEncad::Laminacao}, {L.Canto, GrupoEncad::Canto},
        {L.Cliche, GrupoEncad::Cliche},
    };
    const size_t n = std::size(cadeia);
    size_t i = 0;
    while (i + 1 < n && cadeia[i].lista != &lista)
        ++i;
    if (cadeia[i].lista != &lista)
        return;

    FOpcoes.setOpSelected(objeto, item, cadeia[i].grupo, idDoRegistro(lista, lista.itemIndex()));

    const Elo &proximo = cadeia[i + 1];
    if (proximo.lista) {
        // Successors other than the box type and the coating are option groups of OpcionaisEstojo,
        // filtered by the link's group code.
        if (proximo.lista == L.TipoEstojo)
            FOpcoes.fillTiposEstojo(objeto, item, *proximo.lista);
        else if (proximo.lista == L.Revestimento)
            FOpcoes.fillRevestimentos(objeto, item, *proximo.lista);
        else
            FOpcoes.fillOpcionaisEstojo(objeto, item, proximo.grupo, *proximo.lista);
    }

    if (&lista == L.TipoEstojo) {
        avisar(FAvisos.esvaziarTextoGravacao);
        avisar(FAvisos.tipoMudou);
    }
}
