#pragma once

#include "GrandesFormatosCore.h"

#include "uTabRegistry.h"

#include <QString>
#include <QWidget>
#include <memory>

class QComboBox;
class QGraphicsDropShadowEffect;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QFileDialog;
class TdmClient;
class TCopiaArquivo;
class TAcabamento;
class TProdutoFinal;
class TTamanhos;
template <class T> class QFutureWatcher;
class QImage;

// The large-format composer ("Grandes Formatos"): the customer chooses a material, a product and a
// size from the catalog, loads one picture, sees the size it prints at (checked against the size's
// limits), enters name, phone, quantity and an observation and sends. The picture is copied
// unchanged into a new order folder - on a worker thread, with progress - and a one-item order is
// stored for the send queue; then the tab closes.
class TfrmGrandesFormatos : public QWidget
{
    Q_OBJECT
public:
    // `dm` is the catalog module (the run's dmClient when null); raises when there is none.
    explicit TfrmGrandesFormatos(const TTabContext &context, TdmClient *dm = nullptr,
                                 QWidget *parent = nullptr);
    ~TfrmGrandesFormatos() override;

    void cbMaterialChange();
    void cbProdutoChange();
    void cbTamanhosChange();
    void btnLoadFileClick();
    // Steps after the file dialog: measures, checks and shows the picture at `path`.
    void loadFile(const QString &path);
    void btnGravarClick();
    void edtNomeTyping();
    void edtFoneTyping();
    void mmObservacaoChange();

    QComboBox *cbMaterial() const { return m_cbMaterial; }
    QComboBox *cbProduto() const { return m_cbProduto; }
    QComboBox *cbTamanhos() const { return m_cbTamanhos; }
    bool glowMaterial() const;
    bool glowProduto() const;
    bool glowTamanhos() const;
    QPushButton *btnLoadFile() const { return m_btnLoadFile; }
    QPushButton *btnGravar() const { return m_btnGravar; }
    QLabel *lbTamImpressao() const { return m_lbTamImpressao; }
    // The chosen file's name ("Arquivo: banner.jpg"; its full path in the tip), empty without one.
    QLabel *lblArquivo() const { return m_lblArquivo; }
    QLabel *lblInfoResolucao() const { return m_lblInfoResolucao; }
    QLabel *imgPrint() const { return m_imgPrint; }
    QLineEdit *edtNome() const { return m_edtNome; }
    QLineEdit *edtFone() const { return m_edtFone; }
    QSpinBox *spbQtde() const { return m_spbQtde; }
    QPlainTextEdit *mmObservacao() const { return m_mmObservacao; }
    QProgressBar *pgbCopia() const { return m_pgbCopia; }
    QFileDialog *opdSelectFile() const { return m_opdSelectFile; }
    const QString &FileName() const { return FFileName; }
    const QString &PathArquivo() const { return FPathArquivo; }
    int mmWidthImg() const { return FmmWidthImg; }
    int mmHeightImg() const { return FmmHeightImg; }

signals:
    // After each "Enviar" that reached the copy: whether the order was stored.
    void envioConcluido(bool stored);
    // The preview finished decoding (the label may still be empty for an unreadable picture).
    void previewPronto();

private:
    void clearLoadedFile();
    bool checkImageSize();
    void showProductWarning();
    void copiaConcluida(const QString &erro, const QString &nomeArq);
    void setWorking(bool working);
    void updateGlows();

    class ComboList;
    TTabContext m_context;
    TdmClient *m_dm = nullptr;
    std::unique_ptr<ComboList> m_material, m_produto, m_tamanhos;

    QComboBox *m_cbMaterial = nullptr;
    QComboBox *m_cbProduto = nullptr;
    QComboBox *m_cbTamanhos = nullptr;
    QGraphicsDropShadowEffect *m_glowMaterial = nullptr;
    QGraphicsDropShadowEffect *m_glowProduto = nullptr;
    QGraphicsDropShadowEffect *m_glowTamanhos = nullptr;
    QPushButton *m_btnLoadFile = nullptr;
    QLabel *m_lblInfoResolucao = nullptr;
    QLabel *m_lblArquivo = nullptr;
    QLabel *m_lbTamImpressao = nullptr;
    QLabel *m_imgPrint = nullptr;
    QLineEdit *m_edtNome = nullptr;
    QLineEdit *m_edtFone = nullptr;
    QSpinBox *m_spbQtde = nullptr;
    QPlainTextEdit *m_mmObservacao = nullptr;
    QPushButton *m_btnGravar = nullptr;
    QWidget *m_lytMain = nullptr;
    QWidget *m_lytWait = nullptr;
    QLabel *m_lblWaitMsg = nullptr;
    QProgressBar *m_pgbCopia = nullptr;
    QFileDialog *m_opdSelectFile = nullptr;
    TCopiaArquivo *m_copia = nullptr;
    QFutureWatcher<GrandesFormatos::Previa> *m_preview = nullptr;

    QString FFileName;
    QString FPathArquivo;
    int FWidthPx = 0;
    int FHeightPx = 0;
    int FmmWidthImg = 0;
    int FmmHeightImg = 0;
};
