#pragma once

// TfrmEncadernacao, "Encadernações": the binding order composer. A wizard whose steps are the
// order's details and kind, the options of each album and of the box (lists chained by the option
// cascades), the files (personalisation pictures and pages), and a summary with the binding sheet
// to confirm. "Enviar" stores the order, tells the send queue and closes the tab.

#include "EncEtapas.h"
#include "EncOpcoes.h"
#include "uFramesEncad.h"

#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class TdmClient;
class TTabHost;
struct TTabContext;

class TfrmEncadernacao : public QWidget
{
    Q_OBJECT
public:
    // Loads the binding catalog (an error propagates: the form cannot open). `tag` and `tabs`
    // close the form's tab once the order is stored.
    TfrmEncadernacao(TdmClient &dm, const QString &tag = QString(), TTabHost *tabs = nullptr,
                     QWidget *parent = nullptr);
    explicit TfrmEncadernacao(const TTabContext &contexto);
    ~TfrmEncadernacao() override;

    // The lists and fields of one traditional album.
    struct TPainelAlbum
    {
        QComboBox *tamanho, *tipoCapa, *revestimento, *dorso, *cantoneira, *tipoPapel,
            *corteLateral, *laminacaoBloco, *laminacaoPers, *qtdeLaminas, *relevo, *espuma,
            *cliche, *revAlbumMae = nullptr;
        QLineEdit *textoGravacao;
        QLabel *imgTipo;
        TLinhaQuadros *pers;
        TListasAlbum listas;
        std::unique_ptr<TCascataAlbum> cascata;
        std::vector<QComboBox *> combos() const; // in cascade order (no mother coating)
    };
    struct TPainelEstojo
    {
        QComboBox *tamanho, *tipoEstojo, *revestimento, *alca, *fecho, *pe, *laminacao, *canto,
            *cliche;
        QLineEdit *textoGravacao;
        QLabel *imgTipo;
        TLinhaQuadros *pers;
        TListasEstojo listas;
        std::unique_ptr<TCascataEstojo> cascata;
        std::vector<QComboBox *> combos() const;
    };
    struct TPainelNembrano
    {
        QComboBox *tamanho, *capa, *cor, *qtde, *estojo;
        TLinhaQuadros *persCapa, *persEstojo;
    };
    struct TPainelPrime
    {
        QComboBox *tamanho, *qtde, *estojo, *revestimento;
        TLinhaQuadros *persCapa, *persEstojo;
    };

    // Configuration step.
    QComboBox *cbTipo() const { return FTipo; }
    // Under the steps: says why "Avançar" stopped when required fields are missing.
    QLabel *lblFaltando() const { return FFaltando; }
    QLineEdit *edtNome() const { return FNome; }
    QLineEdit *edtFone() const { return FFone; }
    QPlainTextEdit *memoObs() const { return FObs; }
    QCheckBox *chkApenasFicha() const { return FApenasFicha; }
    QSpinBox *spnMae() const { return FMae; }
    QPushButton *btnMaeAdd() const { return FMaeAdd; }
    QPushButton *btnMaeDel() const { return FMaeDel; }
    QPlainTextEdit *memoNotaMae() const { return FNotaMae; }
    TPainelAlbum &album1() { return FAlbum1; }
    TPainelAlbum &album2() { return FAlbum2; }
    TPainelEstojo &estojo() { return FEstojo; }
    TPainelNembrano &nembrano() { return FNB; }
    TPainelPrime &prime() { return FNBP; }
    TListaLaminas *listaLaminas() const { return FLaminas; }
    // Files step: many pictures at once for the empty pages.
    QPushButton *btnVariasLaminas() const { return FVariasLaminas; }
    QCheckBox *chkConfirmo() const { return FConfirmo; }
    QPushButton *btnEnviar() const { return FEnviar; }
    QLabel *previa(int n) const { return n == 2 ? FPrevia2 : FPrevia1; }
    const QImage &ficha(int n) const { return n == 2 ? FFicha2 : FFicha1; }
    // The choice list behind a combo box.
    TComboLista *lista(QComboBox *combo) const;
    const TOpcoesEncad &opcoes() const { return *FOpcoes; }

    TTipoEcadernacao tpEncadernacao() const { return FTpEncadernacao; }
    TEtapaEncad etapa() const;
    QString tituloEtapaAtual() const;
    // The binding composed for the current kind (nullptr before composing).
    TEncadernacao *encadAtual() const;
    // The local number of the order stored by "Enviar" (-1 before).
    int idPedidoGravado() const { return FIdPedidoGravado; }

    // The wizard's actions.
    void avancarEtapa();
    void voltarEtapa();
    void mudarEtapa(TEtapaEncad etapa);
    void criarLaminas();
    // Asks for many pictures at once (one file dialog) and fills the empty pages with them.
    void escolherVariasLaminas();
    // Fills the empty pages, in list order, with the files in name order (ordenarPorNome), each
    // checked as a page's file chosen alone; a refused file takes no page. What was refused, and
    // what found no empty page, is told in one notice.
    TLoteLaminas preencherLaminasVazias(const QStringList &arquivos);
    bool montarEncad();
    void btnEnviarClick();
    // Prints the sheet's pages (one or two), each fitted to a printer page.
    void imprimirFichas(QPrinter &printer) const;
    QPushButton *btnImprimir() const { return FImprimir; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *criarEtapa(TEtapaEncad etapa, QWidget *conteudo, bool avancar = true);
    QWidget *criarConfig();
    QWidget *criarAlbum(TPainelAlbum &A, int n);
    QWidget *criarEstojo();
    QWidget *criarNembrano();
    QWidget *criarPrime();
    QWidget *criarArquivos();
    QWidget *criarResumo();
    QComboBox *novoCombo(const std::function<void()> &mudou = {});
    void ligarAlbum(TPainelAlbum &A, int n);
    void ligarEstojo();
    void cbTipoChange();
    bool checarEtapa(TEtapaEncad etapa);
    // What the customer chose in an album: its lists' positions and its engraving text.
    struct TEstadoAlbum
    {
        std::vector<int> indices;
        QString textoGravacao;
        bool operator==(const TEstadoAlbum &) const = default;
    };
    TEstadoAlbum estadoAlbum(const TPainelAlbum &A) const;
    void copiarAlbum1ParaAlbum2();
    // The page measures a size list's choice gives (the binding size, or a Nembrano size's print
    // size); nothing without a choice.
    std::optional<TMedidasLamina> medidasDoTamanho(QComboBox *tamanho) const;
    // A size list changed: when page frames built for other measures exist, they go (asked first
    // when pictures were given; "Não" puts the size back and answers false).
    bool aceitarTamanho(QComboBox *tamanho);
    std::unique_ptr<TEncadernacao> tomarEncad(TTipoEcadernacao tipo);
    void guardarEncad(TTipoEcadernacao tipo, std::unique_ptr<TEncadernacao> encad);
    void descartarEncad(TTipoEcadernacao tipo);
    void prepararCapaPrime();
    std::unique_ptr<TAlbumTradicional> montarAlbum(const TPainelAlbum &A, int nrAlbum,
                                                   const QString &pasta);
    std::unique_ptr<TEstojo> montarEstojo(const QString &pasta);
    void copiarQuadros(const QString &pasta, const std::vector<TframeArqEncad *> &quadros,
                       const QString &finalidade, TAlbum *album, TEstojo *estojo);
    void copiarLaminas(const QString &pasta, int nrAlbum, TAlbum *album);
    void gerarFichas();
    void atualizarPrevias();
    void fechar();

    std::unique_ptr<TOpcoesEncad> FOpcoes;
    std::vector<std::unique_ptr<TComboLista>> FListas;
    QString FTag;
    TTabHost *FTabs = nullptr;
    TTipoEcadernacao FTpEncadernacao = teTradicional;
    bool FTipoEscolhido = false;

    QStackedWidget *FEtapas = nullptr;
    QLabel *FFaltando = nullptr;
    std::vector<std::pair<TEtapaEncad, QWidget *>> FPaginas;
    QComboBox *FTipo = nullptr;
    QLabel *FImgTipo = nullptr;
    QLineEdit *FNome = nullptr;
    QLineEdit *FFone = nullptr;
    QPlainTextEdit *FObs = nullptr;
    QCheckBox *FApenasFicha = nullptr;
    QSpinBox *FMae = nullptr;
    QPushButton *FMaeAdd = nullptr;
    QPushButton *FMaeDel = nullptr;
    QPlainTextEdit *FNotaMae = nullptr;
    TPainelAlbum FAlbum1{};
    TPainelAlbum FAlbum2{};
    TPainelEstojo FEstojo{};
    TPainelNembrano FNB{};
    TPainelPrime FNBP{};
    TListaLaminas *FLaminas = nullptr;
    QPushButton *FVariasLaminas = nullptr;
    QScrollArea *FAreaLaminas = nullptr;
    QCheckBox *FConfirmo = nullptr;
    QPushButton *FEnviar = nullptr;
    QPushButton *FImprimir = nullptr;
    QScrollArea *FAreaResumo = nullptr;
    QLabel *FPrevia1 = nullptr;
    QLabel *FPrevia2 = nullptr;
    QImage FFicha1;
    QImage FFicha2;

    std::unique_ptr<TEncadernacaoTradicional> FEncadTD;
    std::unique_ptr<TEncadernacaoDupla> FEncadDP;
    std::unique_ptr<TEncadernacaoNembrano> FEncadNB;
    std::unique_ptr<TEncadernacaoNembranoPrime> FEncadNBPrime;
    std::unique_ptr<TEncadernacaoAlbum> FEncadAB;
    std::unique_ptr<TEncadernacaoEstojo> FEncadES;
    int FIdPedidoGravado = -1;
    // The second album as the last copy from the first left it.
    std::optional<TEstadoAlbum> FCopiaAlbum2;
    // The choice of each size list the page list was built for.
    std::map<QComboBox *, int> FTamanhoAceito;
    bool FRevertendo = false;
};
