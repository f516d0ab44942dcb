#pragma once

#include "PrintsWidgets.h"
#include "uTabRegistry.h"
#include "uBrowser.h"
#include "uResumoPedido.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The digital-print wizard "Impressões Digitais": "Configurações" (customer, default size and
// paper, crop mode, folders), "Seleção" (the picture browser) and "Finalizar" (the summary with
// "Enviar"). Lives in a tab of the main window and closes it once the order is stored.
class TfrmImpressaoDigital : public QWidget
{
    Q_OBJECT
public:
    enum Page { pgConfiguracoes = 0, pgSelecao = 1, pgFinalizar = 2 };

    explicit TfrmImpressaoDigital(const TTabContext &context);
    ~TfrmImpressaoDigital() override;

    void FormCreate();
    void cbTamanhosChange();
    void btnAddFolderClick();
    // Appends a folder (a file's folder when a file is given); refuses one already listed.
    void addFolder(const QString &path);
    void btnRemoveFolderClick();
    void btnClearAllFoldersClick();
    void btnConfigPedClick();
    void edtNomeTyping();
    void edtFoneTyping();
    void GoToTab(Page target);
    // "Voltar" of the browser.
    void btnVoltarClick();
    // "Avançar" of the browser.
    void btnAvancarClick();

    Page currentPage() const;
    TfBrowser *browser() const { return FfBrowser; }
    TfResumoPedido *resumo() const { return FfResumoPedido; }

    QLineEdit *edtNome() const { return m_edtNome; }
    QLineEdit *edtFone() const { return m_edtFone; }
    QComboBox *cbTamanhos() const { return m_cbTamanhos; }
    QComboBox *cbEspecPapel() const { return m_cbEspecPapel; }
    QSpinBox *spbAltura() const { return m_spbAltura; }
    QSpinBox *spbLargura() const { return m_spbLargura; }
    QListWidget *lboxDiretorio() const { return m_lboxDiretorio; }
    QComboBox *cbCrop() const { return m_cbCrop; }
    QPushButton *btnConfigPed() const { return m_btnConfigPed; }
    // The crop gestures, under the pictures while crops are manual.
    QLabel *dicaRecorte() const { return m_dicaRecorte; }

    // The folder picker (title, start folder) -> chosen path or empty; tests replace it.
    std::function<QString(QWidget *, const QString &, const QString &)> folderPicker;

private:
    void setConfigGlows();

    TTabContext m_context;
    QPointer<TfBrowser> FfBrowser;
    QPointer<TfResumoPedido> FfResumoPedido;
    QStackedWidget *m_pages;
    QWidget *m_selecao;
    QLabel *m_dicaRecorte = nullptr;
    QWidget *m_finalizar;
    QLineEdit *m_edtNome;
    QLineEdit *m_edtFone;
    QComboBox *m_cbTamanhos;
    QComboBox *m_cbEspecPapel;
    QSpinBox *m_spbAltura;
    QSpinBox *m_spbLargura;
    QListWidget *m_lboxDiretorio;
    QPushButton *m_btnAddFolder;
    QPushButton *m_btnRemoveFolder;
    QPushButton *m_btnClearAllFolders;
    QComboBox *m_cbCrop;
    QPushButton *m_btnConfigPed;
    std::unique_ptr<ComboChoiceList> m_tamanhos;
    std::unique_ptr<ComboChoiceList> m_papeis;
};
