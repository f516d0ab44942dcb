#pragma once

#include "ChoiceList.h"

#include <QString>
#include <optional>
#include <vector>

// The binding catalog records (src/binding/EncCatalogo.h).
class TTamanhoEncadernacao;
class TTipoCapa;
class TOpcionaisCapa;
class TRevestimento;
class TTipoEstojo;
class TOpcionaisEstojo;
class TOpcionaisNembrano;
class TOpcionaisRestricoes;

// The product catalog: print sizes, paper finishes, final products and which combinations of them
// the laboratory sells. Catalog class codes: "I" digital prints, "G" large format.
namespace Classe {
inline const QString ImpressaoDigital = QStringLiteral("I");
inline const QString GrandeFormato = QStringLiteral("G");
} // namespace Classe

// A print size (TAMANHOS). Measures in millimetres.
class TTamanhos
{
public:
    TTamanhos(int pID, const QString &pDescricao, int pTam_Vert, int pTam_Hor, int pResolucao,
              int pProdutoFinal, int pTamanhoMaximo1, int pTamanhoMaximo2, int pMargemVertical,
              int pMargemHorizontal, const QString &pTipoPedido, const QString &pClasse);
    // Reads size pID from the database whatever its status; raises "Error ao carregar o tamanho.
    // Id inválido!" when there is no such row.
    explicit TTamanhos(int pID);

    int ID() const { return FID; }
    const QString &Descricao() const { return FDescricao; }
    int Tam_Vert() const { return FTam_Vert; }
    void setTam_Vert(int v) { FTam_Vert = v; }
    int Tam_Hor() const { return FTam_Hor; }
    void setTam_Hor(int v) { FTam_Hor = v; }
    int Resolucao() const { return FResolucao; }
    const QString &TipoPedido() const { return FTipoPedido; }
    int ProdutoFinal() const { return FProdutoFinal; }
    int TamanhoMaximo1() const { return FTamanhoMaximo1; }
    int TamanhoMaximo2() const { return FTamanhoMaximo2; }
    const QString &Classe() const { return FClasse; }
    int MargemVertical() const { return FMargemVertical; }
    int MargemHorizontal() const { return FMargemHorizontal; }

private:
    int FID = 0;
    QString FDescricao;
    int FTam_Vert = 0;
    int FTam_Hor = 0;
    int FResolucao = 0;
    int FProdutoFinal = 0;
    int FTamanhoMaximo1 = 0;
    int FTamanhoMaximo2 = 0;
    int FMargemVertical = 0;
    int FMargemHorizontal = 0;
    QString FTipoPedido;
    QString FClasse;
};

// A paper finish, or a large-format material (ACABAMENTO).
class TAcabamento
{
public:
    TAcabamento(int pID, const QString &pAcabamento, const QString &pClasse)
        : FID(pID), FAcabamento(pAcabamento), FClasse(pClasse)
    {
    }
    int ID() const { return FID; }
    const QString &Acabamento() const { return FAcabamento; }
    const QString &Classe() const { return FClasse; }

private:
    int FID;
    QString FAcabamento;
    QString FClasse;
};

// A final product (PRODUTO_FINAL); Tam_Warning in millimetres with the warning text for bigger
// pictures.
class TProdutoFinal
{
public:
    TProdutoFinal(int pId, int pTam_Warning, const QString &pDescricao, const QString &pMsg_Warning)
        : FId(pId), FDescricao(pDescricao), FTam_Warning(pTam_Warning), FMSG_Warning(pMsg_Warning)
    {
    }
    int Id() const { return FId; }
    const QString &Descricao() const { return FDescricao; }
    int Tam_Warning() const { return FTam_Warning; }
    const QString &MSG_Warning() const { return FMSG_Warning; }

private:
    int FId;
    QString FDescricao;
    int FTam_Warning;
    QString FMSG_Warning;
};

// One sellable combination of size, finish and final product (an active PRODUTOS row).
class TAcabamento_x_Tamanho_x_PF
{
public:
    TAcabamento_x_Tamanho_x_PF(int pTam, int pIDAcabamento, int pProdutoFinal,
                               const QString &pDescTam, const QString &pAcabamento,
                               const QString &pClasse)
        : FTamanho(pTam), FIDAcabamento(pIDAcabamento), FAcabamento(pAcabamento),
          FClasse(pClasse), FProdutoFinal(pProdutoFinal), FDescTamanho(pDescTam)
    {
    }
    int Tamanho() const { return FTamanho; }
    int IDAcabamento() const { return FIDAcabamento; }
    const QString &Acabamento() const { return FAcabamento; }
    const QString &Classe() const { return FClasse; }
    int ProdutoFinal() const { return FProdutoFinal; }
    const QString &DescTamanho() const { return FDescTamanho; }

private:
    int FTamanho;
    int FIDAcabamento;
    QString FAcabamento;
    QString FClasse;
    int FProdutoFinal;
    QString FDescTamanho;
};

// A link between a finish and a final product for a class (ACAB_X_PFINAL_X_TPPEDIDO).
class TACAB_x_PFinal_x_TPPedido
{
public:
    TACAB_x_PFinal_x_TPPedido(int pAcabamento, int pProdutoFinal, const QString &pClasse)
        : FAcabamento(pAcabamento), FProdutoFinal(pProdutoFinal), FClasse(pClasse)
    {
    }
    int Acabamento() const { return FAcabamento; }
    int ProdutoFinal() const { return FProdutoFinal; }
    const QString &Classe() const { return FClasse; }

private:
    int FAcabamento;
    int FProdutoFinal;
    QString FClasse;
};

// A length in millimetres as centimetres for the user: one decimal after rounding to three
// significant digits, Portuguese separators ("15,0", "20,3", "1.000,0").
QString formatCentimetros(int millimetres);
// "15,0 X 10,0 cm" for a height of 150 and a width of 100 millimetres.
QString formatTamanhoCm(int vertical, int horizontal);

// The catalog data module: made once at start-up (after the catalog data update), used on the
// user-interface thread only. Each list is read from the database on first use and kept for the
// run; a failed read raises and is tried again at the next request. Every Get… answers new copies
// that the caller owns.
class TdmClient
{
public:
    TdmClient();
    ~TdmClient();
    TdmClient(const TdmClient &) = delete;
    TdmClient &operator=(const TdmClient &) = delete;

    // Sizes whose TipoPedido equals TpPedido exactly, in the sizes list's order (by name).
    std::vector<TTamanhos> GetTamanhos(const QString &TpPedido);
    // The finish of every combination with size Tam, in the combinations' order; a finish appears
    // once per final product that combines it with the size.
    std::vector<TAcabamento> GetAcabamentos(int Tam);
    // Fills cb with GetAcabamentos(Tam); nothing selected, the enabled flag left alone.
    void AtualizarObjPapel(int Tam, IChoiceList &cb);

    // The large-format materials: cached finishes of class "G".
    std::vector<TAcabamento> GetAcabamentoGF();
    // Final products linked to finish pAcab for class "G", in the links' order.
    std::vector<TProdutoFinal> GetProdutoFinalGF(int pAcab);
    // Fills cb with GetProdutoFinalGF(Acabamento); a single entry is selected; enabled only with
    // more than one entry.
    void AtualizarObjProdFinal(int Acabamento, IChoiceList &cb);
    // Sizes combined with finish pAcab and final product pProdFinal, in the combinations' order.
    std::vector<TTamanhos> GetTamanhoGF(int pAcab, int pProdFinal);
    // Fills cb with GetTamanhoGF(…); a single entry is selected; enabled only with more than one.
    void AtualizarObjTamanhos(int pAcabamento, int pProdutoFinal, IChoiceList &cb);

    // "15,0 X 10,0 cm" for the first cached size with this ID, else an empty text.
    QString GetNomeTamanhoByID(int ID);

    // The binding catalog (defined in src/binding/uDMClientEncad.cpp). Each call reads the database
    // and answers a new list: active rows (status 'A') with texts as stored, in the order named.
    std::vector<TTamanhoEncadernacao> LoadListaTamEncad();          // by TAM_FECHADO
    std::vector<TTipoCapa> LoadListaTipoCapa();                     // by DESCRICAO
    std::vector<TOpcionaisCapa> LoadListaOpcionaisCapa();           // by OPCIONAL_CP, DESCRICAO
    std::vector<TRevestimento> LoadListaRevestimento();             // by DESCRICAO
    std::vector<TTipoEstojo> LoadListaTipoEstojo();                 // by DESCRICAO
    std::vector<TOpcionaisEstojo> LoadListaOpcionaisEstojo();       // by OPCIONAL_ES, DESCRICAO
    std::vector<TOpcionaisNembrano> LoadListaOpcionaisNembrano();   // by OPCIONAL, DESCRICAO
    // Active finishes of class "I" (the papers), by name.
    std::vector<TAcabamento> LoadListaTipoPapel();
    // Every restriction row (they have no status), by ITEM, OPCIONAL, ID_OPCIONAL,
    // OPCIONAL_RESTRICAO, ID_OPCIONAL_RESTRICAO.
    std::vector<TOpcionaisRestricoes> LoadListaOpcionaisRestricoes();

    // The cached lists themselves, loaded on first use.
    const std::vector<TAcabamento> &ListaAcabamento();
    const std::vector<TAcabamento_x_Tamanho_x_PF> &ListaPapel_Tam();
    const std::vector<TACAB_x_PFinal_x_TPPedido> &ListaAcabxPFxTP();
    const std::vector<TProdutoFinal> &ListaProdutoFinal();
    const std::vector<TTamanhos> &ListaTamanhos();

private:
    std::optional<std::vector<TAcabamento>> FListaAcabamento;
    std::optional<std::vector<TAcabamento_x_Tamanho_x_PF>> FListaPapel_Tam;
    std::optional<std::vector<TACAB_x_PFinal_x_TPPedido>> FListaAcabxPFxTP;
    std::optional<std::vector<TProdutoFinal>> FListaProdutoFinal;
    std::optional<std::vector<TTamanhos>> FListaTamanhos;
};

// The catalog module of the run, set by start-up (which owns it); nullptr before.
extern TdmClient *dmClient;
