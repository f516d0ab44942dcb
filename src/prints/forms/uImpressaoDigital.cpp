/*
 * Drives a digital-print order through three pages of one stacked widget: settings (client, print
 * size, paper, crop mode, picture folders), picture selection in a TfBrowser, and a TfResumoPedido
 * summary. "Escolher" checks the settings and builds the browser from them. "Avançar" waits until
 * every ticked picture is read, then builds or refreshes the summary from the browser's slides.
 * Going back to the settings hides both and schedules their deletion, so the next "Escolher"
 * starts from the settings as they are then. The destructor removes the summary before the browser
 * and re-enables the composer buttons through the tab context.
 */
#include "uImpressaoDigital.h"

#include "LvError.h"
#include "OrderRender.h"
#include "SlideTile.h"
#include "uBrowser.h"
#include "uFormHelpers.h"
#include "uLibClient.h"
#include "uPrintSizesForm.h"
#include "uResumoPedido.h"
#include "uTools.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

TfrmImpressaoDigital::TfrmImpressaoDigital(const TTabContext &context)
    : QWidget(nullptr), m_context(context)
{
    setWindowTitle(QStringLiteral("Impressões Digitais"));
    // The pages are added in the order settings, selection, finish. GoToTab and currentPage turn a
    // Page value straight into a page index, so that order must follow Page.
    m_pages = new QStackedWidget(this);
    (new QVBoxLayout(this))->addWidget(m_pages);

    // "Configurações"
    auto *config = new QWidget;
    auto *cliente = new QGroupBox(QStringLiteral("Dados do Cliente"), config);
    auto *cl = new QGridLayout(cliente);
    m_edtNome = new QLineEdit(cliente);
    m_edtFone = new QLineEdit(cliente);
    cl->addWidget(new QLabel(QStringLiteral("Nome:"), cliente), 0, 0);
    cl->addWidget(new QLabel(QStringLiteral("Telefone:"), cliente), 0, 1);
    cl->addWidget(m_edtNome, 1, 0);
    cl->addWidget(m_edtFone, 1, 1);

    auto *impressao = new QGroupBox(QStringLiteral("Informações sobre a Impressão"), config);
    auto *il = new QGridLayout(impressao);
    m_cbTamanhos = new QComboBox(impressao);
    m_cbEspecPapel = new QComboBox(impressao);
    m_spbAltura = new QSpinBox(impressao);
    m_spbLargura = new QSpinBox(impressao);
    // Both measures start at 0 and disabled. checkSize reads 0 as a missing measure.
    for (QSpinBox *s : {m_spbAltura, m_spbLargura}) {
        s->setRange(0, 2000);
        s->setEnabled(false);
    }
    m_cbCrop = new QComboBox(impressao);
    m_cbCrop->addItems({QStringLiteral("Manual"), QStringLiteral("Minilab")});
    // No crop mode is chosen at first, so setConfigGlows marks the box and btnConfigPedClick
    // refuses to go on until one is picked.
    m_cbCrop->setCurrentIndex(-1);
    il->addWidget(new QLabel(QStringLiteral("Tamanho"), impressao), 0, 0);
    il->addWidget(new QLabel(QStringLiteral("Tipo Papel"), impressao), 0, 1);
    il->addWidget(new QLabel(QStringLiteral("Recorte"), impressao), 0, 2);
    il->addWidget(m_cbTamanhos, 1, 0);
    il->addWidget(m_cbEspecPapel, 1, 1);
    il->addWidget(m_cbCrop, 1, 2);
    il->addWidget(new QLabel(QStringLiteral("Altura (mm)"), impressao), 2, 0);
    il->addWidget(new QLabel(QStringLiteral("Largura (mm)"), impressao), 2, 1);
    il->addWidget(m_spbAltura, 3, 0);
    il->addWidget(m_spbLargura, 3, 1);

    auto *pastas = new QGroupBox(QStringLiteral("Pastas Contendo as Imagens"), config);
    auto *pl = new QHBoxLayout(pastas);
    m_lboxDiretorio = new QListWidget(pastas);
    pl->addWidget(m_lboxDiretorio, 1);
    auto *pb = new QVBoxLayout;
    m_btnAddFolder = new QPushButton(QStringLiteral("Adicionar"), pastas);
    m_btnRemoveFolder = new QPushButton(QStringLiteral("Remover"), pastas);
    m_btnClearAllFolders = new QPushButton(QStringLiteral("Limpar"), pastas);
    pb->addWidget(m_btnAddFolder);
    pb->addWidget(m_btnRemoveFolder);
    pb->addWidget(m_btnClearAllFolders);
    pb->addStretch();
    pl->addLayout(pb);

    m_btnConfigPed = new QPushButton(QStringLiteral("Escolher"), config);
    auto *cv = new QVBoxLayout(config);
    cv->addWidget(cliente);
    cv->addWidget(impressao);
    cv->addWidget(pastas, 1);
    auto *go = new QHBoxLayout;
    go->addStretch();
    go->addWidget(m_btnConfigPed);
    cv->addLayout(go);
    // These widgets can glow; setConfigGlows later switches each glow on or off.
    for (QWidget *w : std::initializer_list<QWidget *>{m_cbTamanhos, m_cbEspecPapel, m_spbAltura, m_spbLargura,
                                                       m_lboxDiretorio, m_cbCrop})
        addGlow(w);

    // The selection page holds only the crop hint at first; btnConfigPedClick inserts the browser
    // above it at index 0.
    m_selecao = new QWidget;
    new QVBoxLayout(m_selecao);
    m_selecao->layout()->setContentsMargins(0, 0, 0, 0);
    // Under the pictures while crops are manual: the gestures no button shows.
    m_dicaRecorte = makeHint(QStringLiteral("Recorte manual: Ctrl+arrastar move o recorte; Ctrl+roda do "
                                            "mouse muda o seu tamanho."),
                             m_selecao);
    m_dicaRecorte->setContentsMargins(8, 2, 8, 4);
    m_selecao->layout()->addWidget(m_dicaRecorte);
    m_finalizar = new QWidget;
    new QVBoxLayout(m_finalizar);
    m_finalizar->layout()->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(config);
    m_pages->addWidget(m_selecao);
    m_pages->addWidget(m_finalizar);

    // The wrappers pair combo entries with values. selected<T>() returns null when nothing is
    // chosen, which the checks below rely on.
    m_tamanhos = std::make_unique<ComboChoiceList>(m_cbTamanhos);
    m_papeis = std::make_unique<ComboChoiceList>(m_cbEspecPapel);

    connect(m_cbTamanhos, &QComboBox::currentIndexChanged, this, [this] { cbTamanhosChange(); });
    connect(m_btnAddFolder, &QPushButton::clicked, this, [this] { btnAddFolderClick(); });
    connect(m_btnRemoveFolder, &QPushButton::clicked, this, [this] { btnRemoveFolderClick(); });
    connect(m_btnClearAllFolders, &QPushButton::clicked, this, [this] { btnClearAllFoldersClick(); });
    connect(m_btnConfigPed, &QPushButton::clicked, this, [this] { btnConfigPedClick(); });
    connect(m_edtNome, &QLineEdit::textEdited, this, [this] { edtNomeTyping(); });
    connect(m_edtFone, &QLineEdit::textEdited, this, [this] { edtFoneTyping(); });
    FormCreate();
}

TfrmImpressaoDigital::~TfrmImpressaoDigital()
{
    delete FfResumoPedido.data(); // stops a rendering in progress before the browser goes
    delete FfBrowser.data();
    if (m_context.setComposerButtonsEnabled)
        m_context.setComposerButtonsEnabled(true);
}

// Loads the sizes of kind "I". With no client, or when the client fails after a message, the list
// stays empty and every attempt to go on is refused. Leaves no size chosen and shows the settings
// page.
void TfrmImpressaoDigital::FormCreate()
{
    m_tamanhos->clear();
    if (dmClient) {
        try {
            for (const TTamanhos &t : dmClient->GetTamanhos(QStringLiteral("I")))
                m_tamanhos->addItem(t.Descricao(), t);
        } catch (const ELumivista &e) {
            TLibClient::msgLumivista(e.message());
        }
    }
    m_cbTamanhos->setCurrentIndex(-1);
    m_pages->setCurrentIndex(pgConfiguracoes);
}

void TfrmImpressaoDigital::cbTamanhosChange()
{
    applyPrintSizeChoice(m_tamanhos->selected<TTamanhos>(), *m_papeis, m_cbEspecPapel, m_spbAltura, m_spbLargura);
}

void TfrmImpressaoDigital::edtNomeTyping()
{
    // textEdited comes only from user edits, so this setText does not trigger the handler again.
    if (m_edtNome->text().size() > 50)
        m_edtNome->setText(m_edtNome->text().left(50));
}

void TfrmImpressaoDigital::edtFoneTyping()
{
    // Counted in digits: "11 99999-0000" stays whole.
    const QString limitado = limitarTelefone(m_edtFone->text());
    // Rewrites only when the limit cut something, because setText moves the cursor to the end.
    if (limitado != m_edtFone->text())
        m_edtFone->setText(limitado);
}

void TfrmImpressaoDigital::btnAddFolderClick()
{
    // The dialog opens at the last folder added, or at the home folder when the list is empty.
    const QString start = m_lboxDiretorio->count() > 0
                              ? m_lboxDiretorio->item(m_lboxDiretorio->count() - 1)->text()
                              : QDir::homePath();
    const QString title = QStringLiteral("Selecione a pasta");
    // folderPicker, when set, replaces the system dialog. An empty result means the user
    // cancelled.
    const QString chosen = folderPicker ? folderPicker(this, title, start)
                                        : QFileDialog::getExistingDirectory(this, title, start);
    if (chosen.isEmpty())
        return;
    addFolder(chosen);
}

void TfrmImpressaoDigital::addFolder(const QString &path)
{
    // A file path stands for the folder that holds it.
    QString folder = path;
    const QFileInfo fi(path);
    if (fi.isFile())
        folder = fi.absolutePath();
    // Duplicates are found by exact text, so "/a/b" and "/a/b/" would both be added.
    for (int i = 0; i < m_lboxDiretorio->count(); ++i) {
        if (m_lboxDiretorio->item(i)->text() == folder) {
            TLibClient::msgLumivista(QStringLiteral("Diretório já está selecionado."));
            return;
        }
    }
    m_lboxDiretorio->addItem(folder);
}

void TfrmImpressaoDigital::btnRemoveFolderClick()
{
    // Removes the selected row. With no selection currentItem() is null and the delete does
    // nothing.
    delete m_lboxDiretorio->currentItem();
}

void TfrmImpressaoDigital::btnClearAllFoldersClick()
{
    m_lboxDiretorio->clear();
}

void TfrmImpressaoDigital::setConfigGlows()
{
    const TTamanhos *t = m_tamanhos->selected<TTamanhos>();
    setGlow(m_cbTamanhos, !t);
    // The measures are checked only once a size is chosen. Without one, only the size box glows.
    if (t) {
        const TSizeCheck c = checkSize(t, m_spbAltura->value(), m_spbLargura->value());
        setGlow(m_spbAltura, c.missingAltura || c.tooBig);
        setGlow(m_spbLargura, c.missingLargura || c.tooBig);
    }
    setGlow(m_cbEspecPapel, m_cbEspecPapel->currentIndex() < 0);
    setGlow(m_lboxDiretorio, m_lboxDiretorio->count() == 0);
    setGlow(m_cbCrop, m_cbCrop->currentIndex() < 0);
}

void TfrmImpressaoDigital::btnConfigPedClick()
{
    const TTamanhos *t = m_tamanhos->selected<TTamanhos>();
    const TAcabamento *p = m_papeis->selected<TAcabamento>();
    const TSizeCheck c = checkSize(t, m_spbAltura->value(), m_spbLargura->value());
    // Going on needs a size, a paper, a crop mode, at least one folder and measures that pass
    // checkSize.
    const bool allowed = t && p && m_cbCrop->currentIndex() >= 0 && m_lboxDiretorio->count() > 0 && c.ok;
    if (!allowed) {
        // Only an oversized measure gets a message; the other gaps are shown only by the glows.
        if (t && c.tooBig)
            TLibClient::msgLumivista(QStringLiteral("A menor medida não pode ultrapassar 600mm."));
        setConfigGlows();
        return;
    }
    setConfigGlows();
    if (!FfBrowser) {
        // The browser gets a copy of the chosen size with the typed measures: Largura as the
        // horizontal size and Altura as the vertical one.
        TTamanhos chosen = *t;
        chosen.setTam_Hor(m_spbLargura->value());
        chosen.setTam_Vert(m_spbAltura->value());
        QStringList folders;
        for (int i = 0; i < m_lboxDiretorio->count(); ++i)
            folders << m_lboxDiretorio->item(i)->text();
        FfBrowser = new TfBrowser(m_selecao, chosen, *p, folders);
        static_cast<QVBoxLayout *>(m_selecao->layout())->insertWidget(0, FfBrowser, 1);
        connect(FfBrowser, &TfBrowser::voltarClicked, this, [this] { btnVoltarClick(); });
        connect(FfBrowser, &TfBrowser::avancarClicked, this, [this] { btnAvancarClick(); });
    }
    // The name and phone are copied on every pass, so edits made in the settings reach an existing
    // browser.
    FfBrowser->cNome = m_edtNome->text();
    FfBrowser->cFone = m_edtFone->text();
    GoToTab(pgSelecao);
    // The list's width decides the columns: lay the page out before filling it.
    m_selecao->layout()->activate();
    FfBrowser->layout()->activate();
    // Manual crop (index 0) applies only to a fixed size. With "Personalizado" the hint stays
    // hidden and Carregar gets false.
    const bool canCrop = m_cbCrop->currentIndex() == 0
                         && m_cbTamanhos->currentText() != QLatin1String("Personalizado");
    m_dicaRecorte->setVisible(canCrop);
    FfBrowser->Carregar(canCrop);
}

void TfrmImpressaoDigital::btnVoltarClick()
{
    const TTamanhos *t = m_tamanhos->selected<TTamanhos>();
    // A custom size's measures are cleared on return, so they must be typed again before the next
    // "Escolher".
    if (t && t->Descricao() == QLatin1String("Personalizado")) {
        m_spbAltura->setValue(0);
        m_spbLargura->setValue(0);
    }
    GoToTab(pgConfiguracoes);
    setConfigGlows();
}

void TfrmImpressaoDigital::btnAvancarClick()
{
    if (!FfBrowser)
        return;
    // Ticked pictures still on their way are read first: one found damaged is unticked and
    // never reaches the summary.
    if (FfBrowser->selectedNotLoaded() > 0) {
        // The form may be gone before the pictures finish. The guard skips the retry then, and the
        // retry runs this same check again.
        QPointer<TfrmImpressaoDigital> self(this);
        FfBrowser->whenSelectedLoaded([self] {
            if (self)
                self->btnAvancarClick();
        });
        return;
    }
    // An empty result means no picture is ticked.
    const auto rows = countSizes(FfBrowser->slides());
    if (rows.empty()) {
        TLibClient::msgLumivista(QStringLiteral("Selecione uma imagem antes de prosseguir."));
        return;
    }
    if (!FfResumoPedido) {
        // The lambda holds its own copy of the context, so it does not depend on this form. It
        // closes the tab only when both a tab set and a tag are present.
        auto closeTab = [ctx = m_context] {
            if (ctx.tabs && !ctx.tag.isEmpty())
                ctx.tabs->SendCloseTabSignal(ctx.tag);
        };
        FfResumoPedido = new TfResumoPedido(FfBrowser, closeTab, m_finalizar);
        m_finalizar->layout()->addWidget(FfResumoPedido);
        // Returning from the summary drops it. The pointer is cleared at once, so the next
        // "Avançar" builds a fresh summary.
        connect(FfResumoPedido, &TfResumoPedido::voltarClicked, this, [this] {
            GoToTab(pgSelecao);
            FfResumoPedido->deleteLater();
            FfResumoPedido = nullptr;
        });
    }
    // Refilled on every pass, because the ticks and copies may have changed in the browser.
    FfResumoPedido->fill(rows);
    FfResumoPedido->setBelowResolution(countBelowResolution(FfBrowser->slides()));
    GoToTab(pgFinalizar);
}

void TfrmImpressaoDigital::GoToTab(Page target)
{
    // Picture loading stops whenever the selection page is left, including for the summary.
    if (target != pgSelecao && FfBrowser)
        FfBrowser->stopLoading();
    if (target == pgConfiguracoes) {
        // Freed after the event in hand: "Voltar" of the browser is one of its own buttons.
        for (QWidget *w : std::initializer_list<QWidget *>{FfResumoPedido.data(), FfBrowser.data()}) {
            if (w) {
                w->hide();
                w->deleteLater();
            }
        }
        // Cleared at once even though the widgets are deleted later, so the checks in
        // btnConfigPedClick and btnAvancarClick treat them as gone.
        FfResumoPedido = nullptr;
        FfBrowser = nullptr;
    }
    m_pages->setCurrentIndex(target);
}

TfrmImpressaoDigital::Page TfrmImpressaoDigital::currentPage() const
{
    // The page index maps straight back to a Page because of the order in which the pages were
    // added.
    return Page(m_pages->currentIndex());
}
