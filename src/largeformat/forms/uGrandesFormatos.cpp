/*
 * The large-format order window: the customer picks a material, a product and a size in three
 * dependent combo boxes, loads a picture, fills in name, phone, quantity and remark, and sends.
 * Each change of a choice refills the lists below it from the catalog and drops the loaded
 * picture. Loading reads the pixel size, turns it into millimetres at the size's resolution and
 * checks the size's limits, then decodes a preview on a worker thread; "Enviar" is enabled only
 * once that preview accepts the picture. Sending makes the order folder, copies the picture into
 * it with progress, then builds and saves the order, removing the folder whenever a step fails.
 */
#include "uGrandesFormatos.h"

#include "ChoiceList.h"
#include "CopiaArquivo.h"
#include "GrandesFormatosCore.h"
#include "LvError.h"
#include "NewOrderNotice.h"
#include "uDMClient.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uTools.h"
#include "uTypes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Longest name and remark kept: the typing handlers cut anything longer down to these lengths.
constexpr int kMaxNome = 50;
constexpr int kMaxObservacao = 162;
// The preview's box, also the picture label's minimum size, so the window keeps room for a 360 ×
// 360 preview before any picture is loaded.
const QSize kPreviewMax(360, 360);

// A red halo around w, created switched off; its enabled flag is what marks a choice as still
// missing. The effect is parented to w and set as its graphics effect.
QGraphicsDropShadowEffect *makeGlow(QWidget *w)
{
    auto *glow = new QGraphicsDropShadowEffect(w);
    glow->setColor(Qt::red);
    glow->setOffset(0, 0);
    glow->setBlurRadius(14);
    glow->setEnabled(false);
    w->setGraphicsEffect(glow);
    return glow;
}

// Wraps the layout in a titled box; the box has no parent until it is added to a layout.
QGroupBox *group(const QString &title, QLayout *layout)
{
    auto *box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

} // namespace

// A combo box as the catalog's list-filling rules see it. The entries own copies of their
// records; emptying the list runs no change step, selecting does (like the rules expect).
class TfrmGrandesFormatos::ComboList : public IChoiceList
{
public:
    explicit ComboList(QComboBox *cb) : m_cb(cb) {}
    int count() const override { return m_cb->count(); }
    QString text(int index) const override { return m_cb->itemText(index); }
    const std::any *record(int index) const override
    {
        // An index of -1 (nothing selected) or one past the end answers null, so callers read a
        // missing choice as null.
        return index >= 0 && index < int(m_records.size()) ? &m_records[size_t(index)] : nullptr;
    }
    void clear() override
    {
        // Records go together with the entries, keeping record(i) paired with itemText(i).
        const QSignalBlocker block(m_cb);
        m_cb->clear();
        m_records.clear();
    }
    void addItem(const QString &text, std::any rec) override
    {
        const QSignalBlocker block(m_cb);
        const int before = m_cb->currentIndex();
        m_records.push_back(std::move(rec));
        m_cb->addItem(text);
        m_cb->setCurrentIndex(before); // a combo box selects its first entry by itself; we do not
    }
    int itemIndex() const override { return m_cb->currentIndex(); }
    // An index past the end selects nothing: with 3 entries, setItemIndex(5) sets -1. Signals are
    // not blocked here, so the change handler runs.
    void setItemIndex(int index) override { m_cb->setCurrentIndex(index < count() ? index : -1); }
    bool isEnabled() const override { return m_cb->isEnabled(); }
    void setEnabled(bool enabled) override { m_cb->setEnabled(enabled); }

private:
    QComboBox *m_cb;
    // One record per entry, in the same order as the combo box's items.
    std::vector<std::any> m_records;
};

TfrmGrandesFormatos::TfrmGrandesFormatos(const TTabContext &context, TdmClient *dm, QWidget *parent)
    : QWidget(parent), m_context(context), m_dm(dm ? dm : dmClient)
{
    // Without a catalog the lists cannot be filled, so the window is never built.
    if (!m_dm)
        throw ELumivista(QStringLiteral("O catálogo de produtos não está disponível."));
    setWindowTitle(QStringLiteral("Grandes Formatos"));
    setObjectName(QStringLiteral("frmGrandesFormatos"));

    auto *outer = new QVBoxLayout(this);
    m_lytMain = new QWidget(this);
    m_lytMain->setObjectName(QStringLiteral("lytMain"));
    outer->addWidget(m_lytMain);
    auto *main = new QHBoxLayout(m_lytMain);

    // Left column: the three choices and the picture.
    auto *left = new QVBoxLayout;
    m_cbMaterial = new QComboBox;
    m_cbProduto = new QComboBox;
    m_cbTamanhos = new QComboBox;
    for (QComboBox *cb : {m_cbMaterial, m_cbProduto, m_cbTamanhos})
        cb->setMinimumWidth(320);
    m_cbMaterial->setObjectName(QStringLiteral("cbMaterial"));
    m_cbProduto->setObjectName(QStringLiteral("cbProduto"));
    m_cbTamanhos->setObjectName(QStringLiteral("cbTamanhos"));
    m_glowMaterial = makeGlow(m_cbMaterial);
    m_glowProduto = makeGlow(m_cbProduto);
    m_glowTamanhos = makeGlow(m_cbTamanhos);
    auto one = [](QWidget *w) { auto *l = new QVBoxLayout; l->addWidget(w); return l; };
    left->addWidget(group(QStringLiteral("Selecione o Material"), one(m_cbMaterial)));
    left->addWidget(group(QStringLiteral("Selecione o tipo de produto"), one(m_cbProduto)));
    left->addWidget(group(QStringLiteral("Selecione o tamanho"), one(m_cbTamanhos)));

    auto *arquivo = new QVBoxLayout;
    m_btnLoadFile = new QPushButton(QStringLiteral("Carregar Arquivo"));
    m_btnLoadFile->setObjectName(QStringLiteral("btnLoadFile"));
    m_lblInfoResolucao = new QLabel(QStringLiteral("Os arquivos devem estar a 150 dpi. "));
    m_lblInfoResolucao->setObjectName(QStringLiteral("lblInfoResolucao"));
    // The palette's link colour: blue on the light styles, sky blue on the dark one.
    m_lblInfoResolucao->setStyleSheet(QStringLiteral("color: palette(link); font-weight: bold;"));
    m_lblArquivo = new QLabel;
    m_lblArquivo->setObjectName(QStringLiteral("lblArquivo"));
    m_lblArquivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblArquivo->setMinimumWidth(1); // a long path never widens the window; its tip shows it whole
    auto *caption = new QLabel(QStringLiteral("Tamanho impressão em centímetro:"));
    m_lbTamImpressao = new QLabel(GrandesFormatos::kTamanhoVazio);
    m_lbTamImpressao->setObjectName(QStringLiteral("lbTamImpressao"));
    QFont big = m_lbTamImpressao->font();
    big.setBold(true);
    big.setPointSize(20);
    m_lbTamImpressao->setFont(big);
    m_imgPrint = new QLabel;
    m_imgPrint->setObjectName(QStringLiteral("imgPrint"));
    m_imgPrint->setAlignment(Qt::AlignCenter);
    m_imgPrint->setMinimumSize(kPreviewMax);
    auto *row = new QHBoxLayout;
    row->addWidget(m_btnLoadFile);
    row->addWidget(m_lblInfoResolucao);
    row->addStretch();
    arquivo->addLayout(row);
    arquivo->addWidget(m_lblArquivo);
    arquivo->addWidget(caption);
    arquivo->addWidget(m_lbTamImpressao);
    arquivo->addWidget(m_imgPrint, 1);
    left->addWidget(group(QStringLiteral("Selecione o arquivo"), arquivo), 1);
    main->addLayout(left, 1);

    // Right column: the customer's details and "Enviar".
    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    m_edtNome = new QLineEdit;
    m_edtNome->setObjectName(QStringLiteral("edtNome"));
    m_edtFone = new QLineEdit;
    m_edtFone->setObjectName(QStringLiteral("edtFone"));
    m_spbQtde = new QSpinBox;
    m_spbQtde->setObjectName(QStringLiteral("spbQtde"));
    // 0 may be shown; informacaoFaltando refuses a quantity below 1 when sending.
    m_spbQtde->setRange(0, 100);
    m_spbQtde->setValue(1);
    m_mmObservacao = new QPlainTextEdit;
    m_mmObservacao->setObjectName(QStringLiteral("mmObservacao"));
    m_mmObservacao->setTabChangesFocus(true); // Tab leaves the remark for "Enviar"
    form->addRow(QStringLiteral("Nome"), m_edtNome);
    form->addRow(QStringLiteral("Telefone"), m_edtFone);
    form->addRow(QStringLiteral("Quantidade"), m_spbQtde);
    form->addRow(QStringLiteral("Observação"), m_mmObservacao);
    right->addWidget(group(QStringLiteral("Informações"), form));
    m_btnGravar = new QPushButton(QStringLiteral("Enviar"));
    m_btnGravar->setObjectName(QStringLiteral("btnGravar"));
    // Stays off until a preview accepts the loaded picture.
    m_btnGravar->setEnabled(false);
    right->addWidget(m_btnGravar);
    right->addStretch();
    main->addLayout(right);

    // The copy's progress, shown while the picture is copied into the order folder.
    m_lytWait = new QWidget(this);
    m_lytWait->setObjectName(QStringLiteral("lytWait"));
    auto *wait = new QVBoxLayout(m_lytWait);
    auto *title = new QLabel(QStringLiteral("Aguarde ..."));
    title->setFont(big);
    m_lblWaitMsg = new QLabel;
    m_pgbCopia = new QProgressBar;
    m_pgbCopia->setObjectName(QStringLiteral("pgbCopia"));
    m_pgbCopia->setRange(0, 100);
    wait->addWidget(title);
    wait->addWidget(m_lblWaitMsg);
    wait->addWidget(m_pgbCopia);
    // setWorking swaps this panel with the form while a copy runs.
    m_lytWait->hide();
    outer->addWidget(m_lytWait);

    m_opdSelectFile = new QFileDialog(this);
    m_opdSelectFile->setObjectName(QStringLiteral("opdSelectFile"));
    m_opdSelectFile->setFileMode(QFileDialog::ExistingFile);
    // The catalog-style filter "description|patterns" is turned into Qt's "description (patterns)"
    // form.
    m_opdSelectFile->setNameFilter(GrandesFormatos::filtroDialogo(GrandesFormatos::kFiltroImagens));

    m_material = std::make_unique<ComboList>(m_cbMaterial);
    m_produto = std::make_unique<ComboList>(m_cbProduto);
    m_tamanhos = std::make_unique<ComboList>(m_cbTamanhos);

    // The destructor deletes the copier itself, ahead of the other children, to know whether a
    // copy was cut short.
    m_copia = new TCopiaArquivo(this);
    m_preview = new QFutureWatcher<GrandesFormatos::Previa>(this);

    connect(m_cbMaterial, &QComboBox::currentIndexChanged, this, &TfrmGrandesFormatos::cbMaterialChange);
    connect(m_cbProduto, &QComboBox::currentIndexChanged, this, &TfrmGrandesFormatos::cbProdutoChange);
    connect(m_cbTamanhos, &QComboBox::currentIndexChanged, this, &TfrmGrandesFormatos::cbTamanhosChange);
    connect(m_btnLoadFile, &QPushButton::clicked, this, &TfrmGrandesFormatos::btnLoadFileClick);
    connect(m_btnGravar, &QPushButton::clicked, this, &TfrmGrandesFormatos::btnGravarClick);
    connect(m_edtNome, &QLineEdit::textChanged, this, &TfrmGrandesFormatos::edtNomeTyping);
    connect(m_edtFone, &QLineEdit::textChanged, this, &TfrmGrandesFormatos::edtFoneTyping);
    connect(m_mmObservacao, &QPlainTextEdit::textChanged, this, &TfrmGrandesFormatos::mmObservacaoChange);
    // The copier's percentages go straight to the bar, whose range is 0 to 100.
    connect(m_copia, &TCopiaArquivo::progresso, m_pgbCopia, &QProgressBar::setValue);
    connect(m_preview, &QFutureWatcher<GrandesFormatos::Previa>::finished, this, [this] {
        const GrandesFormatos::Previa previa = m_preview->result();
        const QString path = m_preview->property("path").toString();
        // The watcher's path property was set by loadFile; a preview of a picture since replaced
        // or cleared is dropped, and its result touches nothing.
        if (!FFileName.isEmpty() && FFileName == path) {
            if (!previa.aceita()) {
                // Reading the preview went through the whole picture: a damaged file is never sent.
                clearLoadedFile();
                TLibClient::msgLumivista(QStringLiteral("O arquivo ") + QDir::toNativeSeparators(path)
                                         + QStringLiteral(" não pode ser impresso: ")
                                         + PictureLoader::problemText(previa.problema));
            } else {
                // A picture too large to decode has no image but is still accepted; the label just
                // stays blank.
                if (!previa.imagem.isNull())
                    m_imgPrint->setPixmap(QPixmap::fromImage(previa.imagem));
                m_btnGravar->setEnabled(true);
            }
        }
        // Sent for every finished preview, including an ignored one.
        emit previewPronto();
    });

    // Opening: the large-format materials, nothing chosen.
    for (const TAcabamento &a : m_dm->GetAcabamentoGF())
        m_material->addItem(a.Acabamento(), a);
}

TfrmGrandesFormatos::~TfrmGrandesFormatos()
{
    // Asked before the copier is deleted, since deleting it stops the copy.
    const bool copiando = m_copia && m_copia->executando();
    delete m_copia; // stops a running copy and removes its partial file
    m_copia = nullptr;
    if (copiando)
        removeOrderFolder(FPathArquivo); // the order was given up before it was stored
    // Blocks until a preview still decoding on the worker thread has finished.
    m_preview->waitForFinished();
    // The callback may be empty, so it is called only when set.
    if (m_context.setComposerButtonsEnabled)
        m_context.setComposerButtonsEnabled(true);
}

// A glow that is on means its choice is missing; these answer that flag.
bool TfrmGrandesFormatos::glowMaterial() const { return m_glowMaterial->isEnabled(); }
bool TfrmGrandesFormatos::glowProduto() const { return m_glowProduto->isEnabled(); }
bool TfrmGrandesFormatos::glowTamanhos() const { return m_glowTamanhos->isEnabled(); }

void TfrmGrandesFormatos::cbMaterialChange()
{
    try {
        // The sizes depend on material and product, so they go first; emptying is silent and runs
        // no change handler.
        m_tamanhos->clear();
        const TAcabamento *acab = m_material->selected<TAcabamento>();
        if (acab) {
            // The catalog refills the product list for this material.
            m_dm->AtualizarObjProdFinal(acab->ID(), *m_produto);
        } else {
            // With no material there is no product to offer.
            m_produto->clear();
        }
        m_glowMaterial->setEnabled(!acab);
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    }
    // The printed size depends on the size's resolution, so any change of choice drops the loaded
    // picture.
    clearLoadedFile();
}

void TfrmGrandesFormatos::cbProdutoChange()
{
    try {
        const TAcabamento *acab = m_material->selected<TAcabamento>();
        const TProdutoFinal *prod = m_produto->selected<TProdutoFinal>();
        // Sizes are refilled only when both a material and a product are chosen.
        if (acab && prod)
            m_dm->AtualizarObjTamanhos(acab->ID(), prod->Id(), *m_tamanhos);
        m_glowProduto->setEnabled(!prod);
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    }
    clearLoadedFile();
}

void TfrmGrandesFormatos::cbTamanhosChange()
{
    m_glowTamanhos->setEnabled(!m_tamanhos->selected<TTamanhos>());
    clearLoadedFile();
}

// Forgets the picture everywhere: with FFileName empty, a preview still decoding is ignored when
// it finishes, and "Enviar" stays off.
void TfrmGrandesFormatos::clearLoadedFile()
{
    FFileName.clear();
    m_lblArquivo->clear();
    m_lblArquivo->setToolTip(QString());
    FWidthPx = FHeightPx = FmmWidthImg = FmmHeightImg = 0;
    m_lbTamImpressao->setText(GrandesFormatos::kTamanhoVazio);
    m_imgPrint->clear();
    m_btnGravar->setEnabled(false);
}

// Each glow is recomputed from its list's current selection.
void TfrmGrandesFormatos::updateGlows()
{
    m_glowMaterial->setEnabled(!m_material->selected<TAcabamento>());
    m_glowProduto->setEnabled(!m_produto->selected<TProdutoFinal>());
    m_glowTamanhos->setEnabled(!m_tamanhos->selected<TTamanhos>());
}

void TfrmGrandesFormatos::btnLoadFileClick()
{
    // "Enviar" is off during loading and comes back only through an accepted preview.
    m_btnGravar->setEnabled(false);
    updateGlows();
    // Any missing choice stops loading; the glows just switched on show which ones.
    if (glowMaterial() || glowProduto() || glowTamanhos())
        return;
    // exec runs a nested event loop in which the window may be destroyed; self turns null then and
    // nothing else is touched.
    QPointer<TfrmGrandesFormatos> self(this);
    const int answer = m_opdSelectFile->exec();
    if (!self || answer != QDialog::Accepted || m_opdSelectFile->selectedFiles().isEmpty())
        return;
    loadFile(m_opdSelectFile->selectedFiles().constFirst());
}

void TfrmGrandesFormatos::loadFile(const QString &path)
{
    // Cleared first, so every early return leaves no picture loaded.
    clearLoadedFile();
    const TTamanhos *tam = m_tamanhos->selected<TTamanhos>();
    if (!tam || !m_material->selected<TAcabamento>() || !m_produto->selected<TProdutoFinal>())
        return;
    // mmFromPixels would answer 0 mm here, which no size check should see.
    if (tam->Resolucao() <= 0) {
        TLibClient::msgLumivista(QStringLiteral("O tamanho escolhido não tem resolução definida no catálogo."));
        return;
    }
    int w = 0, h = 0;
    if (!GrandesFormatos::lerTamanhoImagem(path, w, h)) {
        TLibClient::msgLumivista(QStringLiteral("Não foi possível ler a imagem ")
                                 + QDir::toNativeSeparators(path)
                                 + QStringLiteral(". Verifique se o arquivo é uma imagem JPG, PNG ou BMP válida."));
        return;
    }
    // For example 2480 px at 150 dpi: 2480 / 150 × 25.4 = 419.95, so 420 mm.
    FmmWidthImg = GrandesFormatos::mmFromPixels(w, tam->Resolucao());
    FmmHeightImg = GrandesFormatos::mmFromPixels(h, tam->Resolucao());
    if (!checkImageSize()) {
        // Also resets the millimetres just computed for the refused picture.
        clearLoadedFile();
        return;
    }
    FFileName = path;
    m_lblArquivo->setText(QStringLiteral("Arquivo: ") + QFileInfo(path).fileName());
    m_lblArquivo->setToolTip(QDir::toNativeSeparators(path));
    FWidthPx = w;
    FHeightPx = h;
    // The warning only informs; the picture stays loaded.
    showProductWarning();
    // For 2480 × 1772 px at 150 dpi: 41.95 cm rounds to "41,90" and 30.01 to "30,00", shown as
    // "30,00 X 41,90", height first.
    m_lbTamImpressao->setText(GrandesFormatos::tamanhoImpressaoLabel(w, h, tam->Resolucao()));
    // The preview is decoded at a reduced scale on a worker thread.
    m_preview->waitForFinished();
    m_preview->setProperty("path", path);
    // "Enviar" waits for it: decoding the preview is what finds a damaged picture.
    m_preview->setFuture(QtConcurrent::run([path, w, h] {
        return GrandesFormatos::previa(path, w, h, kPreviewMax);
    }));
}

// False with no size chosen; otherwise shows the limit message, if any, and answers whether the
// picture fits.
bool TfrmGrandesFormatos::checkImageSize()
{
    const TTamanhos *tam = m_tamanhos->selected<TTamanhos>();
    if (!tam)
        return false;
    const QString msg = GrandesFormatos::checkImageSize(*tam, FmmWidthImg, FmmHeightImg);
    if (!msg.isEmpty())
        TLibClient::msgLumivista(msg);
    return msg.isEmpty();
}

void TfrmGrandesFormatos::showProductWarning()
{
    if (const TProdutoFinal *prod = m_produto->selected<TProdutoFinal>()) {
        const QString msg = GrandesFormatos::productWarning(*prod, FmmWidthImg, FmmHeightImg);
        if (!msg.isEmpty())
            TLibClient::msgLumivista(msg);
    }
}

// Setting the text emits textChanged again; that second call finds at most 50 characters and
// stops. Pasting 60 characters keeps the first 50.
void TfrmGrandesFormatos::edtNomeTyping()
{
    if (m_edtNome->text().size() > kMaxNome)
        m_edtNome->setText(m_edtNome->text().left(kMaxNome));
}

void TfrmGrandesFormatos::edtFoneTyping()
{
    // Counted in digits: "11 99999-0000" stays whole.
    const QString limitado = limitarTelefone(m_edtFone->text());
    // Set only when the limit changed something, so the textChanged this emits ends here.
    if (limitado != m_edtFone->text())
        m_edtFone->setText(limitado);
}

void TfrmGrandesFormatos::mmObservacaoChange()
{
    const QString text = m_mmObservacao->toPlainText();
    if (text.size() > kMaxObservacao) {
        // Blocked so setting the cut text does not run this handler again.
        const QSignalBlocker block(m_mmObservacao);
        m_mmObservacao->setPlainText(text.left(kMaxObservacao));
        // setPlainText leaves the cursor at the start; typing continues at the end.
        m_mmObservacao->moveCursor(QTextCursor::End);
    }
}

void TfrmGrandesFormatos::setWorking(bool working)
{
    // The whole form, "Enviar" included, is off while a copy runs.
    m_lytMain->setEnabled(!working);
    m_lytWait->setVisible(working);
    if (working) {
        m_pgbCopia->setValue(0);
        // The wait panel names the file being copied, with the progress starting at 0.
        m_lblWaitMsg->setText(QDir::toNativeSeparators(FFileName));
    }
}

void TfrmGrandesFormatos::btnGravarClick()
{
    const TAcabamento *acab = m_material->selected<TAcabamento>();
    const TProdutoFinal *prod = m_produto->selected<TProdutoFinal>();
    const TTamanhos *tam = m_tamanhos->selected<TTamanhos>();
    // A running copy blocks a second send.
    if (FFileName.isEmpty() || !acab || !prod || !tam || m_copia->executando())
        return;
    // Asked before the copy: an order without a name or with no copies is not sent.
    if (const QString falta = GrandesFormatos::informacaoFaltando(m_edtNome->text(), m_spbQtde->value());
        !falta.isEmpty()) {
        TLibClient::msgLumivista(falta);
        (m_edtNome->text().trimmed().isEmpty() ? static_cast<QWidget *>(m_edtNome) : m_spbQtde)->setFocus();
        return;
    }
    // The confirmation runs a nested event loop in which the window may be destroyed.
    QPointer<TfrmGrandesFormatos> self(this);
    const bool yes = confirmYesNo(GrandesFormatos::confirmacaoEnvio(m_lbTamImpressao->text()), this);
    if (!self || !yes)
        return;

    try {
        FPathArquivo = makeOrderFolder();
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
        return;
    }
    // A folder name with no folder behind it is refused here too.
    if (!QFileInfo(FPathArquivo).isDir()) {
        TLibClient::msgLumivista(QStringLiteral("Erro ao criar o diretório do pedido: ")
                                 + QDir::toNativeSeparators(FPathArquivo));
        return;
    }
    const QString nomeArq = GrandesFormatos::nomeArquivo(acab->Acabamento(), prod->Descricao(),
                                                         tam->Descricao(), FFileName);
    // FPathArquivo ends with a separator, so the file name is appended directly.
    const QString destino = FPathArquivo + nomeArq;

    setWorking(true);
    // One connection per copy: the window hears only about the copy it started.
    auto *conn = new QMetaObject::Connection;
    *conn = connect(m_copia, &TCopiaArquivo::concluida, this,
                    [this, conn, nomeArq](const QString &erro) {
                        disconnect(*conn);
                        delete conn;
                        copiaConcluida(erro, nomeArq);
                    });
    // The answer comes through concluida: an empty text on success, else the error.
    m_copia->iniciar(FFileName, destino);
}

void TfrmGrandesFormatos::copiaConcluida(const QString &erro, const QString &nomeArq)
{
    if (!erro.isEmpty()) {
        removeOrderFolder(FPathArquivo); // nothing of a failed copy stays in temp/
        setWorking(false);
        TLibClient::msgLumivista(erro);
        emit envioConcluido(false);
        return;
    }

    // The choices are read again after the copy; a missing one ends as an error below and the
    // folder is removed.
    const TAcabamento *acab = m_material->selected<TAcabamento>();
    const TProdutoFinal *prod = m_produto->selected<TProdutoFinal>();
    const TTamanhos *tam = m_tamanhos->selected<TTamanhos>();
    bool stored = false;
    try {
        if (!acab || !prod || !tam)
            throw ELumivista(QStringLiteral("Selecione o material, o produto e o tamanho."));
        GrandesFormatos::Escolha e;
        e.idMaterial = acab->ID();
        e.idProdutoFinal = prod->Id();
        e.idTamanho = tam->ID();
        e.classe = tam->Classe();
        e.tipoPedido = tam->TipoPedido();
        e.mmWidth = FmmWidthImg;
        e.mmHeight = FmmHeightImg;
        e.nome = m_edtNome->text();
        e.fone = m_edtFone->text();
        e.observacao = m_mmObservacao->toPlainText();
        e.quantidade = m_spbQtde->value();
        // Throws ELumivista when the name or the quantity is missing, caught below like a failed
        // save.
        std::unique_ptr<TPedido> pedido = GrandesFormatos::montarPedido(e, FPathArquivo, nomeArq);
        pedido->Save();
        stored = true;
    } catch (const ELumivista &e) {
        removeOrderFolder(FPathArquivo); // no order holds the copy
        setWorking(false);
        TLibClient::msgLumivista(e.message());
    } catch (const std::exception &e) {
        removeOrderFolder(FPathArquivo);
        setWorking(false);
        TLibClient::msgLumivista(QString::fromLocal8Bit(e.what()));
    }
    // On each error path the folder is gone and the form is usable again before false is reported.
    if (!stored) {
        emit envioConcluido(false);
        return;
    }
    ExiteUmNovoPedido();
    // The tab closes only when the context gives both the tabs and this window's tag.
    if (m_context.tabs && !m_context.tag.isEmpty())
        m_context.tabs->SendCloseTabSignal(m_context.tag);
    emit envioConcluido(true);
}
