#pragma once

// Binding options and their restrictions: the loaded binding catalog, the record of the choices
// made so far, the restriction test, the routines that fill the binding form's choice lists, and
// the album and box cascades (choosing in one list records the choice and refills the next list).
// Everything works on IChoiceList, so the rules run without widgets; the form adapts its combo
// boxes and calls the cascades' change steps from their change signals.

#include "ChoiceList.h"
#include "EncCatalogo.h"
#include "uDMClient.h"

#include <QString>
#include <functional>
#include <vector>

// Which album or box a choice belongs to.
namespace ObjetoEncad {
inline const QString Album1 = QStringLiteral("ALBUM1");
inline const QString Album2 = QStringLiteral("ALBUM2");
inline const QString Estojo = QStringLiteral("ESTOJO");
inline const QString AlbumMae = QStringLiteral("ALBUMMAE");
} // namespace ObjetoEncad

// The part a restriction belongs to.
namespace ItemEncad {
inline const QString Capa = QStringLiteral("CAPA");     // album options, both albums
inline const QString Estojo = QStringLiteral("ESTOJO"); // box options
inline const QString AlbumMae = QStringLiteral("ALBUMMAE");
} // namespace ItemEncad

// Option group codes.
namespace GrupoEncad {
// Groups with tables of their own (the id is the record's id).
inline const QString Tamanho = QStringLiteral("TAMANHO");
inline const QString TipoCapa = QStringLiteral("TIPOCAPA");
inline const QString TipoEstojo = QStringLiteral("TIPOESTOJO");
inline const QString Revestimento = QStringLiteral("REVESTIMENTO");
// Album option groups.
inline const QString Dorso = QStringLiteral("DORSO");
inline const QString Cantoneira = QStringLiteral("CANTONEIRA");
inline const QString TipoPapel = QStringLiteral("TIPOPAPEL");
inline const QString CorteLateral = QStringLiteral("CTLATERAL");
inline const QString LaminacaoBloco = QStringLiteral("LAMINACAO_BLOCO");
inline const QString LaminacaoPers = QStringLiteral("LAMINACAO_PERS");
inline const QString QtdFotos = QStringLiteral("QTDFOTOS");
inline const QString Relevo = QStringLiteral("RELEVO");
inline const QString Espuma = QStringLiteral("ESPUMA");
inline const QString Cliche = QStringLiteral("CLICHE"); // albums and boxes
// Box option groups.
inline const QString Alca = QStringLiteral("ALCA");
inline const QString Fecho = QStringLiteral("FECHO");
inline const QString Pe = QStringLiteral("PE");
inline const QString Laminacao = QStringLiteral("LAMINACAO");
inline const QString Canto = QStringLiteral("CANTO");
// Mother album: "0" none, "1" one or more.
inline const QString AlbumMae = QStringLiteral("ALBUMMAE");
// Nembrano ("F") and Nembrano Prime ("P") groups.
inline const QString NbTamanho = QStringLiteral("NBTAM");
inline const QString NbPersCapa = QStringLiteral("PERCAP");
inline const QString NbCor = QStringLiteral("COR");
inline const QString NbQtdFotos = QStringLiteral("NBQDTF");
inline const QString NbPersEstojo = QStringLiteral("PEREST");
inline const QString NbpTamanho = QStringLiteral("NBPTAM");
inline const QString NbpQtdFotos = QStringLiteral("NBPQDTF");
inline const QString NbpEstojo = QStringLiteral("NBPESTO");
} // namespace GrupoEncad

namespace ClasseNembrano {
inline const QString Nembrano = QStringLiteral("F");
inline const QString NembranoPrime = QStringLiteral("P");
} // namespace ClasseNembrano

// Whether a list of ids as the catalog writes them ("/2/3/", "2;3", "12") holds `id` as one of
// its items, ignoring case: items are separated by slashes, semicolons, commas or blanks, so "1"
// is not in "/12/".
bool contemId(const QString &lista, const QString &id);

// One choice made so far.
class TOpSelected
{
public:
    TOpSelected(const QString &pObjeto, const QString &pItem, const QString &pOpcional,
                const QString &pidOpcional)
        : FObjeto(pObjeto), FItem(pItem), FOpcional(pOpcional), FidOpcional(pidOpcional)
    {
    }
    const QString &Objeto() const { return FObjeto; }
    void setObjeto(const QString &v) { FObjeto = v; }
    const QString &Item() const { return FItem; }
    void setItem(const QString &v) { FItem = v; }
    const QString &Opcional() const { return FOpcional; }
    void setOpcional(const QString &v) { FOpcional = v; }
    const QString &IdOpcional() const { return FidOpcional; }
    void setIdOpcional(const QString &v) { FidOpcional = v; }

private:
    QString FObjeto;
    QString FItem;
    QString FOpcional;
    QString FidOpcional;
};

// The binding catalog as the form holds it while it is open.
struct TCatalogoEncad
{
    std::vector<TTamanhoEncadernacao> Tamanhos;
    std::vector<TTipoCapa> TiposCapa;
    std::vector<TOpcionaisCapa> OpcionaisCapa;
    std::vector<TRevestimento> Revestimentos;
    std::vector<TTipoEstojo> TiposEstojo;
    std::vector<TOpcionaisEstojo> OpcionaisEstojo;
    std::vector<TOpcionaisNembrano> OpcionaisNembrano;
    std::vector<TAcabamento> TiposPapel;
    std::vector<TOpcionaisRestricoes> Restricoes;

    // Runs the nine loaders; a loader's error propagates with its message.
    static TCatalogoEncad carregar(TdmClient &dm);
};

// The catalog, the choice record and the list-filling routines of one binding form.
class TOpcoesEncad
{
public:
    explicit TOpcoesEncad(TCatalogoEncad catalogo);

    const TCatalogoEncad &catalogo() const { return FCatalogo; }
    const std::vector<TOpSelected> &OpSelected() const { return FOpSelected; }

    // Records a choice: overwrites the entry of the same object, item and group, else appends one.
    void setOpSelected(const QString &Objeto, const QString &Item, const QString &Opcional,
                       const QString &IdOpcional);
    // Whether choice IdOpcional of group Opcional is withdrawn for this object: some restriction of
    // this item and group whose withdrawn ids list IdOpcional as one whole item (contemId; an empty
    // id never) has among its triggering ids "/id/" (ignoring case) of the object's recorded
    // choice of the triggering group.
    bool isOpRestricted(const QString &Objeto, const QString &Item, const QString &Opcional,
                        const QString &IdOpcional) const;

    // Every binding size, shown by Tam_Fechado; nothing selected (sizes are not restricted).
    void fillTamanhos(IChoiceList &lista) const;
    // The filling routines: clear the list (its change step runs with no selection), add a copy of
    // every record of the group the restriction test lets through, in catalog order, select a
    // single entry (its change step runs, so the cascade goes on), enable only with more than one.
    void fillTiposCapa(const QString &Objeto, const QString &Item, IChoiceList &lista) const;
    void fillTiposEstojo(const QString &Objeto, const QString &Item, IChoiceList &lista) const;
    void fillRevestimentos(const QString &Objeto, const QString &Item, IChoiceList &lista) const;
    void fillOpcionaisCapa(const QString &Objeto, const QString &Item, const QString &Opcional,
                           IChoiceList &lista) const;
    void fillOpcionaisEstojo(const QString &Objeto, const QString &Item, const QString &Opcional,
                             IChoiceList &lista) const;
    // The mother album's coating, from the first album's coating IdRev and the number of mother
    // albums: none ordered, the coating "00"; the album's coating "00", every coating allowed for
    // the mother album but "00"; the album's coating withdrawn for the mother album, every allowed
    // coating but it and "00"; otherwise the album's coating. "00" and the album's coating are read
    // from the database (a missing one raises the coating reader's message).
    void fillRevAlbumMae(const QString &IdRev, IChoiceList &lista, int quantidade) const;
    // Every active Nembrano choice of the group and class (no restrictions).
    void fillOpcionaisNembrano(const QString &Opcional, const QString &Classe,
                               IChoiceList &lista) const;
    // The Nembrano Prime coatings for box choice IdOpcional: those whose TipoEstojoNBP lists "*" or
    // the id as a whole item (contemId). With no box chosen (empty id) the list stays empty.
    void fillRevEstojoNBPrime(IChoiceList &lista, const QString &IdOpcional) const;

private:
    TCatalogoEncad FCatalogo;
    std::vector<TOpSelected> FOpSelected;
};

// ---- Cascades ------------------------------------------------------------------------------------

// The lists of one traditional album, in cascade order. RevAlbumMae only for the first album.
struct TListasAlbum
{
    IChoiceList *Tamanho = nullptr;
    IChoiceList *TipoCapa = nullptr;
    IChoiceList *Revestimento = nullptr;
    IChoiceList *Dorso = nullptr;
    IChoiceList *Cantoneira = nullptr;
    IChoiceList *TipoPapel = nullptr;
    IChoiceList *CorteLateral = nullptr;
    IChoiceList *LaminacaoBloco = nullptr;
    IChoiceList *LaminacaoPers = nullptr;
    IChoiceList *QtdeLaminas = nullptr;
    IChoiceList *Relevo = nullptr;
    IChoiceList *Espuma = nullptr;
    IChoiceList *Cliche = nullptr;
    IChoiceList *RevAlbumMae = nullptr;
};

// The lists of the box, in cascade order.
struct TListasEstojo
{
    IChoiceList *Tamanho = nullptr;
    IChoiceList *TipoEstojo = nullptr;
    IChoiceList *Revestimento = nullptr;
    IChoiceList *Alca = nullptr;
    IChoiceList *Fecho = nullptr;
    IChoiceList *Pe = nullptr;
    IChoiceList *Laminacao = nullptr;
    IChoiceList *Canto = nullptr;
    IChoiceList *Cliche = nullptr;
};

// What the window does besides filling lists, told by a cascade.
struct TAvisosCascata
{
    // The cover or box type changed: show its picture, rebuild the personalisation frames. (The
    // cascade itself empties the engraving text.)
    std::function<void()> tipoMudou;
    // The album's page count changed: remove the page frames already built.
    std::function<void()> qtdeLaminasMudou;
    // The engraving text: enable or disable it; empty it (an album's and a box's text are emptied
    // whenever their engraving asks for none).
    std::function<void(bool habilitado)> habilitarTextoGravacao;
    std::function<void()> esvaziarTextoGravacao;
    // The number of mother albums (first album only).
    std::function<int()> quantidadeMae;
};

// The album cascade: object "ALBUM1" or "ALBUM2", item "CAPA".
class TCascataAlbum
{
public:
    TCascataAlbum(TOpcoesEncad &opcoes, const QString &objeto, const TListasAlbum &listas,
                  TAvisosCascata avisos = {});

    // The change step of one of the album's lists: with a selection it records the choice (all
    // groups but the engraving) and fills the next list; with none it does nothing (the engraving
    // list empties and disables the text).
    void mudou(const IChoiceList &lista);
    // The number of mother albums changed (first album): once the album's coating is chosen, the
    // choice ALBUMMAE is recorded again and the mother album's coating list refilled, as a new
    // coating choice does.
    void maeMudou();

private:
    TOpcoesEncad &FOpcoes;
    QString FObjeto;
    TListasAlbum FListas;
    TAvisosCascata FAvisos;
};

// The box cascade: object and item "ESTOJO".
class TCascataEstojo
{
public:
    TCascataEstojo(TOpcoesEncad &opcoes, const TListasEstojo &listas, TAvisosCascata avisos = {});

    void mudou(const IChoiceList &lista);

private:
    TOpcoesEncad &FOpcoes;
    TListasEstojo FListas;
    TAvisosCascata FAvisos;
};

// The id a list entry's record is chosen by (size, cover type, box type, coating or option id).
QString idDoRegistro(const IChoiceList &lista, int index);
