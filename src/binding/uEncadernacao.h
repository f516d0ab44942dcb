#pragma once

// The binding model: the six binding kinds, the files, albums and box of a binding, and the
// binding order (an order that carries one binding), read back from the local database by id.
// Storing a composed binding order is EncGravacao.h; the option lists and their restrictions are
// EncOpcoes.h.

#include "EncCatalogo.h"
#include "uTypes.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DbConnection;

// ---- Kinds and codes -----------------------------------------------------------------------------

// The binding kinds, in their fixed order (ordinals 0 to 5).
enum TTipoEcadernacao {
    teTradicional = 0,   // one traditional album and its box          "T"
    teDupla = 1,         // two traditional albums and one box         "D"
    teNembrano = 2,      // one Nembrano album (box as an album option) "F"
    teOnlyEstojo = 3,    // one box alone                              "E"
    teOnlyAlbum = 4,     // one traditional album without box          "A"
    teNembranoPrime = 5, // one Nembrano Prime album                   "P"
};

// The one-letter code of a kind: the binding's Tipo and ENCADERNACOES.TIPO_ENCAD.
QString codigoTipoEncadernacao(TTipoEcadernacao tipo);
// The kind of a code; nothing for any other text.
std::optional<TTipoEcadernacao> tipoEncadernacaoDoCodigo(const QString &codigo);

namespace TipoAlbum {
inline const QString Tradicional = QStringLiteral("T"); // traditional albums (ENC_ALBUNS.TIPO_ALBUM)
inline const QString Nembrano = QStringLiteral("F");    // both Nembrano lines
} // namespace TipoAlbum

// Purposes of binding files (PEDIDOS_ITENS.FINALIDADE_ARQ).
namespace Finalidade {
inline const QString PersCapa = QStringLiteral("PERSCAPA");     // cover personalisation
inline const QString PersEstojo = QStringLiteral("PERSESTOJO"); // box personalisation
inline const QString Lamina = QStringLiteral("LAMINA");         // page
} // namespace Finalidade

// ---- Files ---------------------------------------------------------------------------------------

// One file of a binding: a page or a personalisation picture.
class TLamina
{
public:
    TLamina(const QString &pArquivo, const QString &pFinalidade, const QString &pFolderSave,
            const QString &pNomeArqSave, int pSeqArq)
        : FArquivo(pArquivo), FFinalidade(pFinalidade), FFolderSave(pFolderSave),
          FNomeArqSave(pNomeArqSave), FSeq_Arq(pSeqArq)
    {
    }

    // While composing: the user's source file. Read back: the stored copy (folder + name).
    const QString &Arquivo() const { return FArquivo; }
    const QString &Finalidade() const { return FFinalidade; }
    // Sub-folder of the order folder that holds the copy.
    const QString &FolderSave() const { return FFolderSave; }
    // While composing: the copy's file name. Read back: the user's original file name.
    const QString &NomeArqSave() const { return FNomeArqSave; }
    int SequenciaArquivo() const { return FSeq_Arq; } // 1-based within its group

private:
    QString FArquivo;
    QString FFinalidade;
    QString FFolderSave;
    QString FNomeArqSave;
    int FSeq_Arq = 0;
};

// ---- Albums --------------------------------------------------------------------------------------

// The base of the three albums: its stored id, album code, order folder and files.
class TAlbum
{
public:
    virtual ~TAlbum();

    // Stored id once written; before that 0 for a traditional album, -1 for a Nembrano album.
    int IdAlbum() const { return FIdAlbum; }
    void setIdAlbum(int v) { FIdAlbum = v; }
    const QString &Tipo() const { return FTipo; }
    void setTipo(const QString &v) { FTipo = v; }
    const QString &PathArquivos() const { return FPathArquivos; }
    void setPathArquivos(const QString &v) { FPathArquivos = v; }
    const std::vector<TLamina> &Laminas() const { return FLaminas; }

    // Appends a file; answers its index.
    int addLamina(const QString &pArquivo, const QString &pFinalidade, const QString &pFolderSave,
                  const QString &pNomeArqSave, int pSeqArq);

protected:
    TAlbum(int idAlbum, const QString &tipo, const QString &pathArquivos)
        : FIdAlbum(idAlbum), FTipo(tipo), FPathArquivos(pathArquivos)
    {
    }
    // Appends the files stored under order IdPed with album number `numero`, in item order.
    void lerLaminas(DbConnection &db, int IdPed, int numero);

    int FIdAlbum;
    QString FTipo;
    QString FPathArquivos;
    std::vector<TLamina> FLaminas;
};

// A traditional album. Option members are choices of the album option group named beside them.
class TAlbumTradicional : public TAlbum
{
public:
    TAlbumTradicional(const QString &pTipo, const QString &pDir,
                      std::optional<TTipoCapa> pTipoCapa,
                      std::optional<TTamanhoEncadernacao> pTamanho,
                      std::optional<TRevestimento> pRevestimento,
                      std::optional<TOpcionaisCapa> pQtdeLaminas,
                      std::optional<TOpcionaisCapa> pLaminacao,
                      std::optional<TOpcionaisCapa> pDorso,
                      std::optional<TOpcionaisCapa> pCantoneira,
                      std::optional<TOpcionaisCapa> pCorteLateral,
                      std::optional<TOpcionaisCapa> pLaminacaoPers,
                      std::optional<TOpcionaisCapa> pCliche,
                      std::optional<TOpcionaisCapa> pAcabImpressao,
                      std::optional<TOpcionaisCapa> pRelevo,
                      std::optional<TOpcionaisCapa> pEspuma, const QString &pTextoCliche,
                      std::optional<TRevestimento> pRevAlbumMae);
    // Reads album IdAlbum and its files (stored under order IdPed with album number Alb).
    // IdAlbum stays 0 and the size's TamanhoImpressao is 0; without a row the album has empty
    // texts and no records. A size, coating, cover type or option no longer in the catalog raises
    // that reader's message.
    TAlbumTradicional(int IdAlbum, int IdPed, int Alb, DbConnection *db = nullptr);

    const std::optional<TTipoCapa> &TipoCapa() const { return FTipoCapa; }
    const std::optional<TTamanhoEncadernacao> &Tamanho() const { return FTamanho; }
    const std::optional<TOpcionaisCapa> &QtdeLaminas() const { return FQtdeLaminas; } // QTDFOTOS
    const std::optional<TRevestimento> &Revestimento() const { return FRevestimento; }
    const std::optional<TOpcionaisCapa> &Laminacao() const { return FLaminacao; } // LAMINACAO_BLOCO
    const std::optional<TOpcionaisCapa> &Dorso() const { return FDorso; }         // DORSO
    const std::optional<TOpcionaisCapa> &Cantoneira() const { return FCantoneira; } // CANTONEIRA
    const std::optional<TOpcionaisCapa> &CorteLateral() const { return FCorteLateral; } // CTLATERAL
    const std::optional<TOpcionaisCapa> &Cliche() const { return FCliche; }       // CLICHE
    const QString &TextoCliche() const { return FTextoCliche; }
    void setTextoCliche(const QString &v) { FTextoCliche = v; }
    const std::optional<TOpcionaisCapa> &LaminacaoPers() const { return FLaminacaoPers; } // LAMINACAO_PERS
    // TIPOPAPEL: the choice id is a finish (ACABAMENTO) id.
    const std::optional<TOpcionaisCapa> &AcabImpressao() const { return FAcabImpressao; }
    const std::optional<TOpcionaisCapa> &Relevo() const { return FRelevo; } // RELEVO
    const std::optional<TOpcionaisCapa> &Espuma() const { return FEspuma; } // ESPUMA
    const std::optional<TRevestimento> &RevAlbumMae() const { return FRevAlbumMae; }

private:
    std::optional<TTipoCapa> FTipoCapa;
    std::optional<TTamanhoEncadernacao> FTamanho;
    std::optional<TOpcionaisCapa> FQtdeLaminas;
    std::optional<TRevestimento> FRevestimento;
    std::optional<TOpcionaisCapa> FLaminacao;
    std::optional<TOpcionaisCapa> FDorso;
    std::optional<TOpcionaisCapa> FCantoneira;
    std::optional<TOpcionaisCapa> FCorteLateral;
    std::optional<TOpcionaisCapa> FCliche;
    QString FTextoCliche;
    std::optional<TOpcionaisCapa> FLaminacaoPers;
    std::optional<TOpcionaisCapa> FAcabImpressao;
    std::optional<TOpcionaisCapa> FRelevo;
    std::optional<TOpcionaisCapa> FEspuma;
    std::optional<TRevestimento> FRevAlbumMae;
};

// A Nembrano album: choices of the Nembrano groups NBTAM, PERCAP, NBQDTF, COR, PEREST (class "F").
class TAlbumNembrano : public TAlbum
{
public:
    TAlbumNembrano(const QString &pTipo, const QString &pPathArquivos,
                   std::optional<TOpcionaisNembrano> pTamanho,
                   std::optional<TOpcionaisNembrano> pPercapa,
                   std::optional<TOpcionaisNembrano> pQtdeFotos,
                   std::optional<TOpcionaisNembrano> pRevestimento,
                   std::optional<TOpcionaisNembrano> pPersEstjo);
    // Reads album Id and its files (order IdPed, album number 1). Without a row: IdAlbum -1,
    // empty texts, no records.
    TAlbumNembrano(int Id, int IdPed, DbConnection *db = nullptr);

    const std::optional<TOpcionaisNembrano> &Tamanho() const { return FTamanho; }
    const std::optional<TOpcionaisNembrano> &PersCapa() const { return FPerCapa; }
    const std::optional<TOpcionaisNembrano> &QtdeFotos() const { return FQtdeFotos; }
    const std::optional<TOpcionaisNembrano> &Revestimento() const { return FRevestimento; }
    const std::optional<TOpcionaisNembrano> &PersEstjo() const { return FPersEstjo; }

private:
    std::optional<TOpcionaisNembrano> FTamanho;
    std::optional<TOpcionaisNembrano> FPerCapa;
    std::optional<TOpcionaisNembrano> FQtdeFotos;
    std::optional<TOpcionaisNembrano> FRevestimento;
    std::optional<TOpcionaisNembrano> FPersEstjo;
};

// A Nembrano Prime album: choices NBPTAM, NBPQDTF, NBPESTO (class "P") and a coating.
class TAlbumNembranoPrime : public TAlbum
{
public:
    TAlbumNembranoPrime(const QString &pTipo, const QString &pPathArquivos,
                        std::optional<TOpcionaisNembrano> pTamanho,
                        std::optional<TOpcionaisNembrano> pQtdeFotos,
                        std::optional<TOpcionaisNembrano> pEstjo,
                        std::optional<TRevestimento> pRevestimento);
    // As TAlbumNembrano.
    TAlbumNembranoPrime(int Id, int IdPed, DbConnection *db = nullptr);

    const std::optional<TOpcionaisNembrano> &Tamanho() const { return FTamanho; }
    const std::optional<TOpcionaisNembrano> &QtdeFotos() const { return FQtdeFotos; }
    const std::optional<TOpcionaisNembrano> &Estojo() const { return FPersEstjo; }
    const std::optional<TRevestimento> &Revestimento() const { return FRevestimento; }

private:
    std::optional<TOpcionaisNembrano> FTamanho;
    std::optional<TOpcionaisNembrano> FQtdeFotos;
    std::optional<TOpcionaisNembrano> FPersEstjo;
    std::optional<TRevestimento> FRevestimento;
};

// ---- Box -----------------------------------------------------------------------------------------

// A box. Option members are choices of the box option group named beside them.
class TEstojo
{
public:
    TEstojo(std::optional<TTipoEstojo> pTipoEstojo, std::optional<TTamanhoEncadernacao> pTamanho,
            std::optional<TRevestimento> pRevestimento, std::optional<TOpcionaisEstojo> pAlca,
            std::optional<TOpcionaisEstojo> pFecho, std::optional<TOpcionaisEstojo> pPe,
            std::optional<TOpcionaisEstojo> pLaminicao, std::optional<TOpcionaisEstojo> pGravacao,
            std::optional<TOpcionaisEstojo> pCanto, const QString &pTextoGravacao);
    // Reads box IdEst and its files (order IdPed, IDESTOJO 1). Without a row: IdEstojo -1, no
    // records, empty text (the files are read all the same).
    TEstojo(int IdEst, int IdPed, DbConnection *db = nullptr);

    int IdEstojo() const { return FidEstojo; } // -1 until stored
    void setIdEstojo(int v) { FidEstojo = v; }
    const std::optional<TTipoEstojo> &TipoEstojo() const { return FTipoEstojo; }
    const std::optional<TTamanhoEncadernacao> &Tamanho() const { return FTamanho; }
    const std::optional<TRevestimento> &Revestimento() const { return FRevestimento; }
    const std::optional<TOpcionaisEstojo> &Alca() const { return FAlca; }           // ALCA
    const std::optional<TOpcionaisEstojo> &Fecho() const { return FFecho; }         // FECHO
    const std::optional<TOpcionaisEstojo> &Pe() const { return FPe; }               // PE
    const std::optional<TOpcionaisEstojo> &Laminicao() const { return FLaminicao; } // LAMINACAO
    const std::optional<TOpcionaisEstojo> &Gravacao() const { return FGravacao; }   // CLICHE
    const QString &TextoGravacao() const { return FTextoGravacao; }
    void setTextoGravacao(const QString &v) { FTextoGravacao = v; }
    const std::optional<TOpcionaisEstojo> &Canto() const { return FCanto; } // CANTO
    const std::vector<TLamina> &ArquivosPers() const { return FArquivosPers; }

    // Appends a personalisation file; answers its index.
    int addArqPers(const QString &pArquivo, const QString &pFinalidade, const QString &pFolderSave,
                   const QString &pNomeArqSave, int pSeqArq);

private:
    int FidEstojo = -1;
    std::optional<TTipoEstojo> FTipoEstojo;
    std::optional<TTamanhoEncadernacao> FTamanho;
    std::optional<TRevestimento> FRevestimento;
    std::optional<TOpcionaisEstojo> FAlca;
    std::optional<TOpcionaisEstojo> FFecho;
    std::optional<TOpcionaisEstojo> FPe;
    std::optional<TOpcionaisEstojo> FLaminicao;
    std::optional<TOpcionaisEstojo> FGravacao;
    QString FTextoGravacao;
    std::optional<TOpcionaisEstojo> FCanto;
    std::vector<TLamina> FArquivosPers;
};

// ---- Bindings ------------------------------------------------------------------------------------

class TEncadernacao;

// The sheet layouts a binding is drawn on.
enum class TModeloFicha { Tradicional, Nembrano, NembranoPrime, Dupla };
// Draws page `pagina` of a binding's sheet in the given layout. The sheets module installs it at
// start-up; until then GerarFicha answers a null image.
using TDesenhoFicha =
    std::function<QImage(const TEncadernacao &encad, TModeloFicha modelo, int pagina)>;
void setDesenhoFicha(TDesenhoFicha desenho);

// The base of the six kinds. A binding owns its albums and box.
class TEncadernacao
{
public:
    virtual ~TEncadernacao();
    TEncadernacao(const TEncadernacao &) = delete;
    TEncadernacao &operator=(const TEncadernacao &) = delete;

    virtual TTipoEcadernacao TipoEncadernacao() const = 0;

    int ID() const { return FIDEncad; } // stored id; -1 until stored
    void setID(int v) { FIDEncad = v; }
    const QString &Tipo() const { return FTipo; } // kind code
    const QString &PathArquivos() const { return FPathArquivos; }
    void setPathArquivos(const QString &v) { FPathArquivos = v; }
    const QString &Nome() const { return FNome; }
    void setNome(const QString &v) { FNome = v; }
    const QString &Fone() const { return FFone; }
    void setFone(const QString &v) { FFone = v; }
    const QString &Obs() const { return FObs; }
    void setObs(const QString &v) { FObs = v; }
    int Mae() const { return FMae; } // number of mother albums, 0 to 5
    void setMae(int v) { FMae = v; }
    // "T": only the binding sheet is sent, no files; "F" otherwise.
    const QString &Ficha() const { return FFicha; }
    // Accepts "T" or "F"; anything else raises "Valor inválido." and keeps the value.
    void setFicha(const QString &v);
    int Pedido() const { return FPedido; } // never set by the client: 0

    // Draws the binding's sheet: the traditional sheet here; the Nembrano kinds draw theirs and the
    // double binding its first page.
    virtual QImage GerarFicha() const;

protected:
    explicit TEncadernacao(const QString &tipo);
    // The ENCADERNACOES row of binding IdE: fills ID, Tipo, Mae and Ficha and answers the ids of
    // its parts; nothing when there is no row (ID -1, Tipo empty, Mae 0, Ficha "F").
    struct Partes
    {
        int album1 = -1;
        int album2 = -1;
        int estojo = -1;
    };
    std::optional<Partes> lerEncadernacao(DbConnection &db, int IdE);
    QImage desenhar(TModeloFicha modelo, int pagina) const;

    int FIDEncad = -1;
    QString FTipo;
    QString FPathArquivos;
    QString FNome;
    QString FFone;
    QString FObs;
    int FMae = 0;
    QString FFicha = QStringLiteral("F");
    int FPedido = 0;
};

// One traditional album and its box ("T").
class TEncadernacaoTradicional : public TEncadernacao
{
public:
    TEncadernacaoTradicional(std::unique_ptr<TAlbumTradicional> pAlbum,
                             std::unique_ptr<TEstojo> pEstojo);
    // Reads binding IdE of order IdPed; the album's files are those of album number Alb.
    TEncadernacaoTradicional(int IdE, int IdPed, int Alb, DbConnection *db = nullptr);

    TTipoEcadernacao TipoEncadernacao() const override { return teTradicional; }
    TAlbumTradicional *Album() const { return FAlbum.get(); }
    TEstojo *Estojo() const { return FEstojo.get(); }

protected:
    TEncadernacaoTradicional(const QString &tipo, std::unique_ptr<TAlbumTradicional> pAlbum,
                             std::unique_ptr<TEstojo> pEstojo);
    void lerTradicional(DbConnection &db, int IdE, int IdPed, int Alb);

    std::unique_ptr<TAlbumTradicional> FAlbum;
    std::unique_ptr<TEstojo> FEstojo;
};

// Two traditional albums and one box ("D").
class TEncadernacaoDupla : public TEncadernacaoTradicional
{
public:
    TEncadernacaoDupla(std::unique_ptr<TAlbumTradicional> pAlbum,
                       std::unique_ptr<TAlbumTradicional> pAlbum2,
                       std::unique_ptr<TEstojo> pEstojo);
    // Reads binding IdE of order IdPed: the first album's files are album number 1, the second's
    // album number 2, whatever Alb says.
    TEncadernacaoDupla(int IdE, int IdPed, int Alb, DbConnection *db = nullptr);

    TTipoEcadernacao TipoEncadernacao() const override { return teDupla; }
    TAlbumTradicional *Album2() const { return FAlbum2.get(); }

    QImage GerarFicha() const override { return GerarFicha(1); }
    // Page pg (1 or 2) of the double binding's sheet.
    QImage GerarFicha(int pg) const;

private:
    std::unique_ptr<TAlbumTradicional> FAlbum2;
};

// One Nembrano album ("F").
class TEncadernacaoNembrano : public TEncadernacao
{
public:
    explicit TEncadernacaoNembrano(std::unique_ptr<TAlbumNembrano> pAlbum);
    TEncadernacaoNembrano(int IdE, int IdPed, DbConnection *db = nullptr);

    TTipoEcadernacao TipoEncadernacao() const override { return teNembrano; }
    TAlbumNembrano *Album() const { return FAlbum.get(); }
    QImage GerarFicha() const override;

private:
    std::unique_ptr<TAlbumNembrano> FAlbum;
};

// One Nembrano Prime album ("P").
class TEncadernacaoNembranoPrime : public TEncadernacao
{
public:
    explicit TEncadernacaoNembranoPrime(std::unique_ptr<TAlbumNembranoPrime> pAlbum);
    TEncadernacaoNembranoPrime(int IdE, int IdPed, DbConnection *db = nullptr);

    TTipoEcadernacao TipoEncadernacao() const override { return teNembranoPrime; }
    TAlbumNembranoPrime *Album() const { return FAlbum.get(); }
    QImage GerarFicha() const override;

private:
    std::unique_ptr<TAlbumNembranoPrime> FAlbum;
};

// One traditional album without box ("A").
class TEncadernacaoAlbum : public TEncadernacao
{
public:
    explicit TEncadernacaoAlbum(std::unique_ptr<TAlbumTradicional> pAlbum);
    TEncadernacaoAlbum(int IdE, int IdPed, int Alb, DbConnection *db = nullptr);

    TTipoEcadernacao TipoEncadernacao() const override { return teOnlyAlbum; }
    TAlbumTradicional *Album() const { return FAlbum.get(); }

private:
    std::unique_ptr<TAlbumTradicional> FAlbum;
};

// One box alone ("E").
class TEncadernacaoEstojo : public TEncadernacao
{
public:
    explicit TEncadernacaoEstojo(std::unique_ptr<TEstojo> pEstojo);
    TEncadernacaoEstojo(int IdE, int IdPed, DbConnection *db = nullptr);

    TTipoEcadernacao TipoEncadernacao() const override { return teOnlyEstojo; }
    TEstojo *Estojo() const { return FEstojo.get(); }

private:
    std::unique_ptr<TEstojo> FEstojo;
};

// ---- The binding order ---------------------------------------------------------------------------

// An order that carries one binding (its IdEncadernacao is the binding's stored id).
class TPedidoEncad : public TPedido
{
public:
    // -1: a new, empty order without binding. Any other number: the stored order with its items
    // and, when IdEncadernacao > 0 and the binding row exists with a known kind code, its binding
    // (whose Obs is the order's observation). Raises the order's or a record reader's message.
    explicit TPedidoEncad(int Id = -1);
    ~TPedidoEncad() override;

    TEncadernacao *Encad() const { return FEncad.get(); }
    void setEncad(std::unique_ptr<TEncadernacao> encad) { FEncad = std::move(encad); }
    // Hands the binding back (a composer keeps it for another try when storing fails).
    std::unique_ptr<TEncadernacao> takeEncad() { return std::move(FEncad); }

    // Drops the items from position `count` on (storage undoes a failed attempt with it).
    void truncarItens(size_t count);

private:
    std::unique_ptr<TEncadernacao> FEncad;
};
