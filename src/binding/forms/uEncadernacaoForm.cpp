/*
 * Builds the binding order form: a rotated title panel beside a stack of step pages for the kind
 * and customer data, the first and second album, the box, Nembrano, Nembrano Prime, the page files
 * and the summary. Every option combo is wrapped in a TComboLista held in FListas, and its
 * onChange passes the change to the album or box cascade or to a small Nembrano handler. Advancing
 * checks the current step, applies the transition transicaoAvancar gives for the kind, and on the
 * last step composes the binding by copying files into a new order folder. The composition is kept
 * per kind until Enviar stores the order and asks the tab host to close the tab.
 */
#include "uEncadernacaoForm.h"

#include "EncGravacao.h"
#include "LvError.h"
#include "NewOrderNotice.h"
#include "uDMClient.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uTabRegistry.h"
#include "uTemplateFichas.h"
#include "uTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The narrow panel with the title turned 90 degrees.
class TPainelTitulo : public QWidget
{
public:
    // The width is fixed so the stack takes all the remaining width.
    explicit TPainelTitulo(QWidget *parent) : QWidget(parent) { setFixedWidth(44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        f.setPointSize(20);
        p.setFont(f);
        // Moving the origin to the bottom and turning by -90 makes the text run upwards. The draw
        // rectangle swaps height and width, so the panel's height becomes the text's line length.
        p.translate(0, height());
        p.rotate(-90);
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter,
                   QStringLiteral("Pedido de Encadernação"));
    }
};

void mostrarImagem(QLabel *img, const QString &path)
{
    // An empty path, or an image that fails to load, leaves the picture shown before in place.
    if (path.isEmpty())
        return;
    const QPixmap pm(path);
    if (!pm.isNull())
        img->setPixmap(pm.scaled(img->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The engraving text an order carries: the one typed, when the chosen engraving asks for a text;
// none otherwise.
template <class T>
QString textoPedido(const T *gravacao, const QLineEdit *texto)
{
    // Example: an engraving whose ExigeTexto is "F", with "ABC" typed, gives an empty text, so
    // text typed for an earlier engraving never reaches the order. No engraving chosen gives empty
    // too.
    return gravacao && gravacao->ExigeTexto() == QLatin1String("T") ? texto->text() : QString();
}

template <class F>
void avisando(F f)
{
    // ELumivista is caught before std::exception, of which it is a kind, so its own message is
    // shown instead of what(). The error is shown and swallowed, so the signal handler that called
    // this returns normally.
    try {
        f();
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    } catch (const std::exception &e) {
        TLibClient::msgLumivista(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

// The order must match the TListasAlbum chain. estadoAlbum and copiarAlbum1ParaAlbum2 pair the two
// albums' combos by position. The mother album's coating is left out.
std::vector<QComboBox *> TfrmEncadernacao::TPainelAlbum::combos() const
{
    return {tamanho,        tipoCapa,      revestimento, dorso,  cantoneira, tipoPapel, corteLateral,
            laminacaoBloco, laminacaoPers, qtdeLaminas,  relevo, espuma,     cliche};
}

// The same order as the box chain in TListasEstojo.
std::vector<QComboBox *> TfrmEncadernacao::TPainelEstojo::combos() const
{
    return {tamanho, tipoEstojo, revestimento, alca, fecho, pe, laminacao, canto, cliche};
}

TfrmEncadernacao::TfrmEncadernacao(const TTabContext &c)
    : TfrmEncadernacao(*dmClient, c.tag, c.tabs, c.owner)
{
}

TfrmEncadernacao::TfrmEncadernacao(TdmClient &dm, const QString &tag, TTabHost *tabs,
                                   QWidget *parent)
    : QWidget(parent), FTag(tag), FTabs(tabs)
{
    setWindowTitle(QStringLiteral("Encadernações"));
    // The catalog is loaded before any widget exists; a loader error leaves the constructor
    // through its exception.
    FOpcoes = std::make_unique<TOpcoesEncad>(TCatalogoEncad::carregar(dm));
    instalarFichas();

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new TPainelTitulo(this));
    FEtapas = new QStackedWidget(this);
    auto *etapas = new QVBoxLayout;
    etapas->addWidget(FEtapas, 1);
    FFaltando = new QLabel(QStringLiteral("Preencha os campos destacados em vermelho."), this);
    FFaltando->setObjectName(QStringLiteral("lblFaltando"));
    FFaltando->setStyleSheet(QStringLiteral("color: #E03C3C; font-weight: bold;"));
    FFaltando->setContentsMargins(10, 0, 10, 6);
    FFaltando->hide();
    etapas->addWidget(FFaltando);
    h->addLayout(etapas, 1);

    criarEtapa(etConfig, criarConfig());
    criarEtapa(etAlbum1, criarAlbum(FAlbum1, 1));
    criarEtapa(etAlbum2, criarAlbum(FAlbum2, 2));
    criarEtapa(etEstojo, criarEstojo());
    criarEtapa(etAlbumNB, criarNembrano());
    criarEtapa(etAlbumNBPrime, criarPrime());
    criarEtapa(etArquivos, criarArquivos());
    // The summary page builds its own bar (no Avançar, but Enviar and Imprimir), so it is
    // registered here instead of through criarEtapa.
    FPaginas.emplace_back(etResumo, criarResumo());
    FEtapas->addWidget(FPaginas.back().second);

    // Every size list holds every binding size; the second album's follows the first's.
    FOpcoes->fillTamanhos(*lista(FAlbum1.tamanho));
    // Each fill runs the size list's change step with no selection. No pages are built yet, so
    // aceitarTamanho accepts it and remembers index -1.
    FOpcoes->fillTamanhos(*lista(FAlbum2.tamanho));
    FOpcoes->fillTamanhos(*lista(FEstojo.tamanho));
    // The second album's size is only set by copying from the first album.
    FAlbum2.tamanho->setEnabled(false);
    mudarEtapa(etConfig);
}

TfrmEncadernacao::~TfrmEncadernacao()
{
    // The lists' change steps must not run while the widgets go.
    for (auto &l : FListas)
        l->onChange = nullptr;
    // Bindings composed and never stored (the tab closed before "Enviar", another kind chosen):
    // their order folders go with the form.
    for (TTipoEcadernacao t : {teTradicional, teDupla, teNembrano, teNembranoPrime, teOnlyAlbum,
                               teOnlyEstojo})
        descartarEncad(t);
}

// A linear search over FListas. A combo not made by novoCombo (such as FTipo) gives null, and
// callers dereference the result without checking, so only novoCombo combos may be passed.
TComboLista *TfrmEncadernacao::lista(QComboBox *combo) const
{
    for (const auto &l : FListas)
        if (l->combo() == combo)
            return l.get();
    return nullptr;
}

// FListas owns the wrapper and the form is the combo's parent. Album and box combos get their real
// handler later, in ligarAlbum or ligarEstojo.
QComboBox *TfrmEncadernacao::novoCombo(const std::function<void()> &mudou)
{
    auto *c = new QComboBox(this);
    c->setMinimumWidth(220);
    FListas.push_back(std::make_unique<TComboLista>(c));
    FListas.back()->onChange = mudou;
    return c;
}

// ---- Building the steps -----------------------------------------------------------------------------

QWidget *TfrmEncadernacao::criarEtapa(TEtapaEncad etapa, QWidget *conteudo, bool avancar)
{
    auto *pagina = new QWidget(this);
    auto *v = new QVBoxLayout(pagina);
    auto *barra = new QHBoxLayout;
    auto *titulo = new QLabel(tituloEtapa(etapa), pagina);
    QFont f = titulo->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    titulo->setFont(f);
    barra->addWidget(titulo, 1);
    // The first step has nothing to go back to.
    if (etapa != etConfig) {
        auto *voltar = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack),
                                       QStringLiteral("Voltar"), pagina);
        voltar->setObjectName(QStringLiteral("btnVoltar"));
        connect(voltar, &QPushButton::clicked, this, [this] { voltarEtapa(); });
        barra->addWidget(voltar);
    }
    if (avancar) {
        auto *av = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward),
                                   QStringLiteral("Avançar"), pagina);
        av->setObjectName(QStringLiteral("btnAvancar"));
        // Right-to-left direction puts the arrow icon after the caption.
        av->setLayoutDirection(Qt::RightToLeft);
        connect(av, &QPushButton::clicked, this, [this] { avancarEtapa(); });
        barra->addWidget(av);
    }
    v->addLayout(barra);
    auto *area = new QScrollArea(pagina);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The page, not its content, is what FPaginas maps to the step, and what the stack switches
    // to.
    area->setWidget(conteudo);
    v->addWidget(area, 1);
    FPaginas.emplace_back(etapa, pagina);
    FEtapas->addWidget(pagina);
    return pagina;
}

QWidget *TfrmEncadernacao::criarConfig()
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);

    auto *info = new QGroupBox(QStringLiteral("Informações do Pedido"), w);
    auto *fi = new QFormLayout(info);
    FNome = new QLineEdit(info);
    FNome->setMaxLength(50);
    FFone = new QLineEdit(info);
    FFone->setMaxLength(kMaxTelefone);
    connect(FFone, &QLineEdit::textChanged, this, [this](const QString &t) {
        // The field is rewritten only when limiting changes the text, so the textChanged that
        // setText raises comes back here once and stops.
        const QString limitado = limitarTelefone(t);
        if (limitado != t)
            FFone->setText(limitado);
    });
    FObs = new QPlainTextEdit(info);
    FObs->setTabChangesFocus(true); // Tab goes on to the next field, as in every other field
    FObs->setFixedHeight(70);
    connect(FObs, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = FObs->toPlainText();
        // The text is cut to 162 characters. The blocker keeps setPlainText from re-entering this
        // handler, and the cursor is moved to the end because setPlainText puts it back at the
        // start.
        if (t.size() > 162) {
            const QSignalBlocker b(FObs);
            FObs->setPlainText(t.left(162));
            FObs->moveCursor(QTextCursor::End);
        }
    });
    fi->addRow(QStringLiteral("Nome"), FNome);
    fi->addRow(QStringLiteral("Telefone"), FFone);
    fi->addRow(QStringLiteral("Observação"), FObs);
    v->addWidget(info);

    auto *tipo = new QGroupBox(QStringLiteral("Tipo de Encadernação"), w);
    auto *ht = new QHBoxLayout(tipo);
    FTipo = new QComboBox(tipo);
    FTipo->addItems(textosListaTipos());
    // No kind is selected at first, so the first step's check flags FTipo until one is chosen.
    FTipo->setCurrentIndex(-1);
    connect(FTipo, &QComboBox::currentIndexChanged, this, [this] { cbTipoChange(); });
    FImgTipo = new QLabel(tipo);
    FImgTipo->setFixedSize(160, 110);
    ht->addWidget(FTipo, 0, Qt::AlignTop);
    ht->addWidget(FImgTipo);
    ht->addStretch(1);
    v->addWidget(tipo);

    auto *op = new QGroupBox(QStringLiteral("Opcionais"), w);
    auto *vo = new QVBoxLayout(op);
    FApenasFicha = new QCheckBox(QStringLiteral("Apenas Ficha Envio"), op);
    vo->addWidget(FApenasFicha);
    auto *hm = new QHBoxLayout;
    hm->addWidget(new QLabel(QStringLiteral("Álbum da \"Mãe\":"), op));
    FMae = new QSpinBox(op);
    FMae->setRange(0, kMaxAlbumMae);
    hm->addWidget(FMae);
    FMaeAdd = new QPushButton(QStringLiteral("+"), op);
    FMaeDel = new QPushButton(QStringLiteral("−"), op);
    FMaeAdd->setFixedWidth(32);
    FMaeDel->setFixedWidth(32);
    connect(FMaeAdd, &QPushButton::clicked, this, [this] {
        // The buttons clamp to the spin box's own range, 0 to kMaxAlbumMae.
        if (FMae->value() < kMaxAlbumMae)
            FMae->setValue(FMae->value() + 1);
    });
    connect(FMaeDel, &QPushButton::clicked, this, [this] {
        if (FMae->value() > 0)
            FMae->setValue(FMae->value() - 1);
    });
    // A new count refills the mother album's coating list, as a new album coating does.
    connect(FMae, &QSpinBox::valueChanged, this, [this] {
        // criarConfig runs before criarAlbum, so the first album's cascade may not exist yet when
        // the count changes.
        if (FAlbum1.cascata)
            avisando([&] { FAlbum1.cascata->maeMudou(); });
    });
    hm->addWidget(FMaeAdd);
    hm->addWidget(FMaeDel);
    hm->addStretch(1);
    vo->addLayout(hm);
    FNotaMae = new QPlainTextEdit(op);
    FNotaMae->setTabChangesFocus(true);
    FNotaMae->setReadOnly(true);
    FNotaMae->setPlainText(notaAlbumMae().join(QLatin1Char('\n')));
    FNotaMae->setFixedHeight(170);
    vo->addWidget(FNotaMae);
    v->addWidget(op);
    v->addStretch(1);
    return w;
}

QWidget *TfrmEncadernacao::criarAlbum(TPainelAlbum &A, int n)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *capa = new QGroupBox(QStringLiteral("Capa"), w);
    auto *fc = new QFormLayout(capa);
    // These combos start without a handler; ligarAlbum gives them one.
    A.tamanho = novoCombo();
    A.tipoCapa = novoCombo();
    A.imgTipo = new QLabel(capa);
    A.imgTipo->setFixedSize(120, 80);
    auto *ht = new QHBoxLayout;
    ht->addWidget(A.tipoCapa, 0, Qt::AlignTop);
    ht->addWidget(A.imgTipo);
    ht->addStretch(1);
    // In the order they depend on each other: the cover types are those of the size chosen.
    fc->addRow(QStringLiteral("Tamanho"), A.tamanho);
    fc->addRow(QStringLiteral("Tipo"), ht);
    A.pers = new TLinhaQuadros(capa);
    fc->addRow(QStringLiteral("Imagens para personalização"), A.pers);
    v->addWidget(capa);

    auto *op = new QGroupBox(QStringLiteral("Opcionais"), w);
    auto *fo = new QFormLayout(op);
    const auto linha = [&](const QString &rotulo, QComboBox *&c) {
        c = novoCombo();
        fo->addRow(rotulo, c);
    };
    linha(QStringLiteral("Revestimento"), A.revestimento);
    linha(QStringLiteral("Dorso"), A.dorso);
    linha(QStringLiteral("Cantoneiras"), A.cantoneira);
    linha(QStringLiteral("Tipo Papel"), A.tipoPapel);
    linha(QStringLiteral("Corte Lateral"), A.corteLateral);
    linha(QStringLiteral("Laminação Bloco"), A.laminacaoBloco);
    linha(QStringLiteral("Laminação Capa"), A.laminacaoPers);
    linha(QStringLiteral("Quantidade de Laminas"), A.qtdeLaminas);
    linha(QStringLiteral("Relevo"), A.relevo);
    linha(QStringLiteral("Espuma"), A.espuma);
    linha(QStringLiteral("Gravação"), A.cliche);
    A.textoGravacao = new QLineEdit(op);
    A.textoGravacao->setMaxLength(200);
    A.textoGravacao->setEnabled(false);
    fo->addRow(QStringLiteral("Texto Gravação"), A.textoGravacao);
    // Only the first album gets the mother album's coating list; the second album's revAlbumMae is
    // left unset.
    if (n == 1)
        linha(QStringLiteral("Revestimento álbum mãe"), A.revAlbumMae);
    v->addWidget(op);
    v->addStretch(1);
    // Must run after every combo of the album exists, since lista() finds their wrappers.
    ligarAlbum(A, n);
    return w;
}

void TfrmEncadernacao::ligarAlbum(TPainelAlbum &A, int n)
{
    TListasAlbum &L = A.listas;
    L.Tamanho = lista(A.tamanho);
    L.TipoCapa = lista(A.tipoCapa);
    L.Revestimento = lista(A.revestimento);
    L.Dorso = lista(A.dorso);
    L.Cantoneira = lista(A.cantoneira);
    L.TipoPapel = lista(A.tipoPapel);
    L.CorteLateral = lista(A.corteLateral);
    L.LaminacaoBloco = lista(A.laminacaoBloco);
    L.LaminacaoPers = lista(A.laminacaoPers);
    L.QtdeLaminas = lista(A.qtdeLaminas);
    L.Relevo = lista(A.relevo);
    L.Espuma = lista(A.espuma);
    L.Cliche = lista(A.cliche);
    L.RevAlbumMae = A.revAlbumMae ? lista(A.revAlbumMae) : nullptr;

    TAvisosCascata av;
    // FAlbum1 and FAlbum2 are members of the form, so this pointer stays valid as long as the
    // handlers can run.
    TPainelAlbum *pa = &A;
    av.tipoMudou = [this, pa, n] {
        // With no cover type selected, the picture and the frames keep their last state.
        const TTipoCapa *t = lista(pa->tipoCapa)->selected<TTipoCapa>();
        if (!t)
            return;
        mostrarImagem(pa->imgTipo, getOptionImagePath(1, t->IdTipoCapa()));
        pa->pers->reconstruir(n == 1 ? lpCapaAlbum1 : lpCapaAlbum2, t->ArquivoPers());
    };
    // FLaminas is created later, in criarArquivos; the handler reads it only when it runs.
    av.qtdeLaminasMudou = [this] { FLaminas->limpar(); };
    av.habilitarTextoGravacao = [pa](bool b) { pa->textoGravacao->setEnabled(b); };
    av.esvaziarTextoGravacao = [pa] { pa->textoGravacao->clear(); };
    av.quantidadeMae = [this] { return FMae->value(); };
    A.cascata = std::make_unique<TCascataAlbum>(
        *FOpcoes, n == 1 ? ObjetoEncad::Album1 : ObjetoEncad::Album2, L, av);
    // The mother album's coating list is not in combos(), so it keeps its empty handler and its
    // changes reach no cascade.
    for (QComboBox *c : A.combos()) {
        TComboLista *l = lista(c);
        l->onChange = [this, pa, l] {
            // While aceitarTamanho puts back the earlier size, the whole change step is skipped.
            if (FRevertendo)
                return;
            // If the size change is refused, the cascade does not run, so the old size stays
            // recorded and the later lists stay as they were.
            if (l->combo() == pa->tamanho && !aceitarTamanho(pa->tamanho))
                return;
            avisando([&] { pa->cascata->mudou(*l); });
        };
    }
}

QWidget *TfrmEncadernacao::criarEstojo()
{
    TPainelEstojo &E = FEstojo;
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *modelo = new QGroupBox(QStringLiteral("Modelo"), w);
    auto *fm = new QFormLayout(modelo);
    E.tamanho = novoCombo();
    fm->addRow(QStringLiteral("Tamanho"), E.tamanho);
    E.tipoEstojo = novoCombo();
    E.imgTipo = new QLabel(modelo);
    E.imgTipo->setFixedSize(120, 80);
    auto *ht = new QHBoxLayout;
    ht->addWidget(E.tipoEstojo, 0, Qt::AlignTop);
    ht->addWidget(E.imgTipo);
    ht->addStretch(1);
    fm->addRow(QStringLiteral("Tipo de Estojo"), ht);
    E.pers = new TLinhaQuadros(modelo);
    fm->addRow(QStringLiteral("Imagens personalização estojo"), E.pers);
    v->addWidget(modelo);

    auto *op = new QGroupBox(QStringLiteral("Opções"), w);
    auto *fo = new QFormLayout(op);
    const auto linha = [&](const QString &rotulo, QComboBox *&c) {
        c = novoCombo();
        fo->addRow(rotulo, c);
    };
    linha(QStringLiteral("Revestimento"), E.revestimento);
    linha(QStringLiteral("Alça"), E.alca);
    linha(QStringLiteral("Fecho"), E.fecho);
    linha(QStringLiteral("Pezinho"), E.pe);
    linha(QStringLiteral("Laminação Estojo"), E.laminacao);
    linha(QStringLiteral("Canto Estojo"), E.canto);
    linha(QStringLiteral("Gravação"), E.cliche);
    E.textoGravacao = new QLineEdit(op);
    E.textoGravacao->setMaxLength(200);
    E.textoGravacao->setEnabled(false);
    fo->addRow(QStringLiteral("Texto Gravação"), E.textoGravacao);
    v->addWidget(op);
    v->addStretch(1);
    ligarEstojo();
    return w;
}

// The box has no pages and no mother album, so its size goes straight to the cascade, and
// qtdeLaminasMudou and quantidadeMae stay empty.
void TfrmEncadernacao::ligarEstojo()
{
    TPainelEstojo &E = FEstojo;
    TListasEstojo &L = E.listas;
    L.Tamanho = lista(E.tamanho);
    L.TipoEstojo = lista(E.tipoEstojo);
    L.Revestimento = lista(E.revestimento);
    L.Alca = lista(E.alca);
    L.Fecho = lista(E.fecho);
    L.Pe = lista(E.pe);
    L.Laminacao = lista(E.laminacao);
    L.Canto = lista(E.canto);
    L.Cliche = lista(E.cliche);
    TAvisosCascata av;
    av.tipoMudou = [this] {
        const TTipoEstojo *t = lista(FEstojo.tipoEstojo)->selected<TTipoEstojo>();
        if (!t)
            return;
        mostrarImagem(FEstojo.imgTipo, getOptionImagePath(1, t->IdTipoEstojo()));
        FEstojo.pers->reconstruir(lpEstojo, t->ArquivoPers());
    };
    av.habilitarTextoGravacao = [this](bool b) { FEstojo.textoGravacao->setEnabled(b); };
    av.esvaziarTextoGravacao = [this] { FEstojo.textoGravacao->clear(); };
    E.cascata = std::make_unique<TCascataEstojo>(*FOpcoes, L, av);
    for (QComboBox *c : E.combos()) {
        TComboLista *l = lista(c);
        l->onChange = [this, l] { avisando([&] { FEstojo.cascata->mudou(*l); }); };
    }
}

QWidget *TfrmEncadernacao::criarNembrano()
{
    TPainelNembrano &N = FNB;
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *op = new QGroupBox(QStringLiteral("Opcionais"), w);
    auto *fo = new QFormLayout(op);
    // Nembrano lists are not cascaded; cbTipoChange fills them all at once. A size change only
    // passes through the page check.
    N.tamanho = novoCombo([this] {
        if (!FRevertendo)
            aceitarTamanho(FNB.tamanho);
    });
    N.capa = novoCombo([this] {
        const auto *o = lista(FNB.capa)->selected<TOpcionaisNembrano>();
        // The chosen cover option's QtdeArquivo sets how many personalisation frames are shown; no
        // choice shows none.
        FNB.persCapa->reconstruir(lpCapaNembrano, o ? o->QtdeArquivo() : 0);
    });
    N.cor = novoCombo();
    // A new page count empties the page list, which criarLaminas builds again on the files step.
    N.qtde = novoCombo([this] { FLaminas->limpar(); });
    N.estojo = novoCombo([this] {
        const auto *o = lista(FNB.estojo)->selected<TOpcionaisNembrano>();
        FNB.persEstojo->reconstruir(lpEstojoNembrano, o ? o->QtdeArquivo() : 0);
    });
    fo->addRow(QStringLiteral("Tamanho"), N.tamanho);
    fo->addRow(QStringLiteral("Tipo de Capa"), N.capa);
    fo->addRow(QStringLiteral("Revestimento"), N.cor);
    fo->addRow(QStringLiteral("Quantidade de Laminas"), N.qtde);
    fo->addRow(QStringLiteral("Personalização Estojo"), N.estojo);
    v->addWidget(op);
    auto *gc = new QGroupBox(QStringLiteral("Arquivos para personlização da capa"), w);
    N.persCapa = new TLinhaQuadros(gc);
    (new QVBoxLayout(gc))->addWidget(N.persCapa);
    v->addWidget(gc);
    auto *ge = new QGroupBox(QStringLiteral("Arquivos para personlização do estojo"), w);
    N.persEstojo = new TLinhaQuadros(ge);
    (new QVBoxLayout(ge))->addWidget(N.persEstojo);
    v->addWidget(ge);
    v->addStretch(1);
    return w;
}

QWidget *TfrmEncadernacao::criarPrime()
{
    TPainelPrime &P = FNBP;
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    auto *op = new QGroupBox(QStringLiteral("Opcionais"), w);
    auto *fo = new QFormLayout(op);
    P.tamanho = novoCombo([this] {
        if (!FRevertendo)
            aceitarTamanho(FNBP.tamanho);
    });
    P.qtde = novoCombo([this] { FLaminas->limpar(); });
    // This list has no handler of its own; it is filled only from the box choice below.
    P.revestimento = novoCombo();
    P.estojo = novoCombo([this] {
        const auto *o = lista(FNBP.estojo)->selected<TOpcionaisNembrano>();
        FNBP.persEstojo->reconstruir(lpEstojoNembranoPrime, o ? o->QtdeArquivo() : 0);
        // Without a box choice the coating list is emptied.
        FOpcoes->fillRevEstojoNBPrime(*lista(FNBP.revestimento), o ? o->IdOpcional() : QString());
    });
    fo->addRow(QStringLiteral("Tamanho"), P.tamanho);
    fo->addRow(QStringLiteral("Quantidade de Laminas"), P.qtde);
    fo->addRow(QStringLiteral("Estojo"), P.estojo);
    fo->addRow(QStringLiteral("Revestimento"), P.revestimento);
    v->addWidget(op);
    auto *gc = new QGroupBox(QStringLiteral("Arquivos para personalização da capa"), w);
    P.persCapa = new TLinhaQuadros(gc);
    (new QVBoxLayout(gc))->addWidget(P.persCapa);
    v->addWidget(gc);
    auto *ge = new QGroupBox(QStringLiteral("Arquivos para personlização do estojo"), w);
    P.persEstojo = new TLinhaQuadros(ge);
    (new QVBoxLayout(ge))->addWidget(P.persEstojo);
    v->addWidget(ge);
    v->addStretch(1);
    return w;
}

QWidget *TfrmEncadernacao::criarArquivos()
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto *linha = new QHBoxLayout;
    linha->setContentsMargins(10, 4, 10, 0);
    FVariasLaminas = new QPushButton(QStringLiteral("Escolher &várias imagens..."), w);
    FVariasLaminas->setObjectName(QStringLiteral("btnVariasLaminas"));
    connect(FVariasLaminas, &QPushButton::clicked, this, [this] { escolherVariasLaminas(); });
    linha->addWidget(FVariasLaminas);
    auto *dica = new QLabel(QStringLiteral("As imagens escolhidas de uma vez preenchem as lâminas "
                                           "vazias em ordem de nome (IMG_2 antes de IMG_10), cada "
                                           "uma conferida no Visualizador de Recorte."),
                            w);
    dica->setWordWrap(true);
    linha->addWidget(dica, 1);
    v->addLayout(linha);
    FLaminas = new TListaLaminas(w);
    v->addWidget(FLaminas);
    v->addStretch(1);
    return w;
}

void TfrmEncadernacao::escolherVariasLaminas()
{
    const QStringList arquivos = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Imagens para as lâminas vazias"), QString(),
        QStringLiteral("Imagens (*.jpg *.jpeg)"));
    // A cancelled dialog gives an empty list, and nothing changes.
    if (!arquivos.isEmpty())
        preencherLaminasVazias(arquivos);
}

TLoteLaminas TfrmEncadernacao::preencherLaminasVazias(const QStringList &arquivos)
{
    TLoteLaminas lote;
    // The empty pages are collected once, before any file is placed. A QPointer turns null if its
    // page is deleted meanwhile, and the loop below skips it.
    std::vector<QPointer<TframeLaminas>> vazias;
    for (TframeLaminas *l : FLaminas->laminas())
        if (!l->temImagem())
            vazias.emplace_back(l);
    size_t proxima = 0;
    // Example: 3 empty pages and 5 files, the second of which is refused. File 1 goes to page 1,
    // file 2 is refused, file 3 goes to page 2, file 4 to page 3, and file 5 goes into semLamina.
    // A refused file leaves the same page for the next file.
    for (const QString &arquivo : ordenarPorNome(arquivos)) {
        while (proxima < vazias.size() && !vazias[proxima])
            ++proxima;
        if (proxima >= vazias.size()) {
            lote.semLamina << arquivo;
            continue;
        }
        QString motivo;
        if (vazias[proxima]->receberArquivo(arquivo, motivo)) {
            ++proxima;
            ++lote.colocados;
        } else {
            lote.recusados.emplace_back(arquivo, motivo);
        }
    }
    // avisoLoteLaminas decides from the batch whether anything needs telling; an empty text shows
    // nothing.
    const QString aviso = avisoLoteLaminas(lote);
    if (!aviso.isEmpty())
        TLibClient::msgLumivista(aviso);
    return lote;
}

QWidget *TfrmEncadernacao::criarResumo()
{
    auto *pagina = new QWidget(this);
    auto *v = new QVBoxLayout(pagina);
    auto *barra = new QHBoxLayout;
    auto *voltar = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack),
                                   QStringLiteral("Voltar"), pagina);
    voltar->setObjectName(QStringLiteral("btnVoltar"));
    connect(voltar, &QPushButton::clicked, this, [this] { voltarEtapa(); });
    barra->addWidget(voltar);
    FConfirmo = new QCheckBox(
        QStringLiteral("Conferi e estou de acordo com as informações desta Ficha de Encadernação."),
        pagina);
    barra->addWidget(FConfirmo, 1);
    FEnviar = new QPushButton(QStringLiteral("Enviar"), pagina);
    FEnviar->setEnabled(false);
    // Enviar is usable only while the box is ticked; btnEnviarClick checks the tick again.
    connect(FConfirmo, &QCheckBox::toggled, FEnviar, &QPushButton::setEnabled);
    connect(FEnviar, &QPushButton::clicked, this, [this] { btnEnviarClick(); });
    barra->addWidget(FEnviar);
    FImprimir = new QPushButton(QStringLiteral("Imprimir"), pagina);
    connect(FImprimir, &QPushButton::clicked, this, [this] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QPrintDialog dialogo(&printer, this);
        // Nothing is printed unless the dialog is accepted.
        if (dialogo.exec() == QDialog::Accepted)
            imprimirFichas(printer);
    });
    barra->addWidget(FImprimir);
    v->addLayout(barra);
    FAreaResumo = new QScrollArea(pagina);
    FAreaResumo->setWidgetResizable(true);
    auto *previas = new QWidget;
    auto *vp = new QVBoxLayout(previas);
    FPrevia1 = new QLabel(previas);
    FPrevia2 = new QLabel(previas);
    FPrevia1->setAlignment(Qt::AlignCenter);
    FPrevia2->setAlignment(Qt::AlignCenter);
    // The second sheet is shown only for a double binding that is not sheet-only; avancarEtapa
    // sets this for each composition.
    FPrevia2->setVisible(false);
    vp->addWidget(FPrevia1);
    vp->addWidget(FPrevia2);
    vp->addStretch(1);
    FAreaResumo->setWidget(previas);
    v->addWidget(FAreaResumo, 1);
    return pagina;
}

// ---- The kind ---------------------------------------------------------------------------------------

void TfrmEncadernacao::cbTipoChange()
{
    const int indice = FTipo->currentIndex();
    const auto tipo = tipoDaLista(indice);
    // Index -1, or an index tipoDaLista does not map, changes nothing.
    if (!tipo)
        return;
    mostrarImagem(FImgTipo, getOptionImagePath(0, QString::number(indice)));
    FTpEncadernacao = *tipo;
    FTipoEscolhido = true;
    const TConfigTipo cfg = configDoTipo(*tipo);
    // A kind that does not allow sheet-only orders also clears a tick left from another kind.
    if (!cfg.apenasFicha)
        FApenasFicha->setChecked(false);
    FApenasFicha->setEnabled(cfg.apenasFicha);
    if (cfg.zerarMae)
        FMae->setValue(0);
    FMae->setEnabled(cfg.maeHabilitada);
    FMaeAdd->setEnabled(cfg.botoesMae);
    FMaeDel->setEnabled(cfg.botoesMae);
    // A new kind starts a new page list (emptied first, so refilling the kind's lists asks nothing
    // about pages of the kind left).
    FLaminas->limpar();
    avisando([&] {
        // The Nembrano lists are refilled each time the kind is chosen, so earlier Nembrano picks
        // are lost. Each fill runs the size list's page check, which finds no pages after the
        // clearing above.
        if (cfg.listasNembrano) {
            const QString F = ClasseNembrano::Nembrano;
            FOpcoes->fillOpcionaisNembrano(GrupoEncad::NbTamanho, F, *lista(FNB.tamanho));
            FOpcoes->fillOpcionaisNembrano(GrupoEncad::NbPersCapa, F, *lista(FNB.capa));
            FOpcoes->fillOpcionaisNembrano(GrupoEncad::NbCor, F, *lista(FNB.cor));
            FOpcoes->fillOpcionaisNembrano(GrupoEncad::NbQtdFotos, F, *lista(FNB.qtde));
            FOpcoes->fillOpcionaisNembrano(GrupoEncad::NbPersEstojo, F, *lista(FNB.estojo));
        }
        if (cfg.listasPrime) {
            const QString P = ClasseNembrano::NembranoPrime;
            FOpcoes->fillOpcionaisNembrano(GrupoEncad::NbpTamanho, P, *lista(FNBP.tamanho));
            FOpcoes->fillOpcionaisNembrano(GrupoEncad::NbpQtdFotos, P, *lista(FNBP.qtde));
            FOpcoes->fillOpcionaisNembrano(GrupoEncad::NbpEstojo, P, *lista(FNBP.estojo));
        }
    });
}

// ---- Steps ------------------------------------------------------------------------------------------

TEtapaEncad TfrmEncadernacao::etapa() const
{
    QWidget *atual = FEtapas->currentWidget();
    for (const auto &[e, w] : FPaginas)
        if (w == atual)
            return e;
    // A page not found in FPaginas counts as the first step.
    return etConfig;
}

QString TfrmEncadernacao::tituloEtapaAtual() const
{
    return tituloEtapa(etapa());
}

void TfrmEncadernacao::mudarEtapa(TEtapaEncad etapa)
{
    FFaltando->hide();
    for (const auto &[e, w] : FPaginas)
        if (e == etapa)
            FEtapas->setCurrentWidget(w);
    if (etapa == etArquivos)
        FLaminas->arrumar(std::max(320, FEtapas->width() - 40));
    if (etapa == etResumo)
        atualizarPrevias();
}

bool TfrmEncadernacao::checarEtapa(TEtapaEncad etapa)
{
    // Every field of the step is collected with a "missing" flag. Each field's highlight is then
    // set on or off, so marks left by an earlier check clear once the field is filled.
    std::vector<std::pair<QWidget *, bool>> marcas;
    const auto listaVazia = [&](QComboBox *c) { marcas.emplace_back(c, c->currentIndex() < 0); };
    const auto quadros = [&](const std::vector<TframeArqEncad *> &q, bool exigidos) {
        for (TframeArqEncad *f : q)
            marcas.emplace_back(f, exigidos && !f->temImagem());
    };
    // A sheet-only order does not require the album or box personalisation pictures; the Nembrano
    // steps always require theirs.
    const bool ficha = FApenasFicha->isChecked();
    switch (etapa) {
    case etConfig:
        marcas.emplace_back(FTipo, FTipo->currentIndex() < 0);
        break;
    case etAlbum1:
    case etAlbum2: {
        TPainelAlbum &A = etapa == etAlbum1 ? FAlbum1 : FAlbum2;
        for (QComboBox *c : A.combos())
            listaVazia(c);
        if (A.revAlbumMae)
            listaVazia(A.revAlbumMae);
        const auto *g = lista(A.cliche)->selected<TOpcionaisCapa>();
        // The engraving text is missing only when the chosen engraving asks for text ("T") and the
        // field is empty.
        marcas.emplace_back(A.textoGravacao, g && g->ExigeTexto() == QLatin1String("T") &&
                                                 A.textoGravacao->text().isEmpty());
        quadros(A.pers->quadros(), !ficha);
        break;
    }
    case etEstojo: {
        for (QComboBox *c : FEstojo.combos())
            listaVazia(c);
        const auto *g = lista(FEstojo.cliche)->selected<TOpcionaisEstojo>();
        marcas.emplace_back(FEstojo.textoGravacao, g && g->ExigeTexto() == QLatin1String("T") &&
                                                       FEstojo.textoGravacao->text().isEmpty());
        quadros(FEstojo.pers->quadros(), !ficha);
        break;
    }
    case etAlbumNB:
        for (QComboBox *c : {FNB.tamanho, FNB.capa, FNB.cor, FNB.qtde, FNB.estojo})
            listaVazia(c);
        quadros(FNB.persCapa->quadros(), true);
        quadros(FNB.persEstojo->quadros(), true);
        break;
    case etAlbumNBPrime:
        for (QComboBox *c : {FNBP.tamanho, FNBP.revestimento, FNBP.qtde, FNBP.estojo})
            listaVazia(c);
        quadros(FNBP.persCapa->quadros(), true);
        quadros(FNBP.persEstojo->quadros(), true);
        break;
    case etArquivos:
        for (TframeLaminas *l : FLaminas->laminas())
            marcas.emplace_back(l, !l->temImagem());
        break;
    case etResumo:
        // The summary is never passed forward; it ends with Enviar instead.
        return false;
    }
    bool ok = true;
    for (const auto &[w, ligado] : marcas) {
        setDestaque(w, ligado);
        ok = ok && !ligado;
    }
    FFaltando->setVisible(!ok);
    // Repeated files are checked only once every page has an image.
    if (ok && etapa == etArquivos) {
        std::vector<TArquivoPagina> paginas;
        for (TframeLaminas *l : FLaminas->laminas())
            paginas.push_back({l->rotulo(), l->Arquivo, l->nrAlbum, l->liSeqArquivo});
        if (const auto msg = mensagemArquivoRepetido(paginas)) {
            TLibClient::msgLumivista(*msg);
            return false;
        }
    }
    return ok;
}

void TfrmEncadernacao::avancarEtapa()
{
    // TCursorOcupado shows the busy cursor while it lives, that is, until this method returns.
    const TCursorOcupado ocupado;
    const TEtapaEncad de = etapa();
    if (!checarEtapa(de))
        return;
    const auto t = transicaoAvancar(de, FTpEncadernacao, FApenasFicha->isChecked());
    if (!t)
        return;
    avisando([&] {
        // The transition flags run in this order, before the action, so the pages and the summary
        // are built from lists already copied or fixed.
        if (t->habilitarTamanhoEstojo)
            FEstojo.tamanho->setEnabled(true);
        if (t->copiarAlbum2)
            copiarAlbum1ParaAlbum2();
        if (t->fixarTamanhoEstojo) {
            // Both size lists were filled by fillTamanhos from the same catalog in the same order,
            // so the first album's index names the same size in the box list. Setting it runs the
            // box cascade from its size.
            lista(FEstojo.tamanho)->setItemIndex(FAlbum1.tamanho->currentIndex());
            FEstojo.tamanho->setEnabled(false);
        }
        if (t->prepararCapaPrime)
            prepararCapaPrime();
        switch (t->acao) {
        case TAvanco::acMostrar:
            mudarEtapa(t->destino);
            break;
        case TAvanco::acLaminas:
            criarLaminas();
            mudarEtapa(etArquivos);
            break;
        case TAvanco::acCompor:
            // On failure montarEncad has already shown its message, and the step stays as it is.
            if (montarEncad()) {
                gerarFichas();
                // Each new composition has to be confirmed again before Enviar.
                FConfirmo->setChecked(false);
                FPrevia2->setVisible(FTpEncadernacao == teDupla && !FApenasFicha->isChecked());
                mudarEtapa(etResumo);
            }
            break;
        }
    });
}

void TfrmEncadernacao::voltarEtapa()
{
    const TCursorOcupado ocupado;
    if (const auto para = transicaoVoltar(etapa(), FTpEncadernacao, FApenasFicha->isChecked()))
        mudarEtapa(*para);
}

// The indices follow combos() order, so two states compare position by position with the engraving
// text.
TfrmEncadernacao::TEstadoAlbum TfrmEncadernacao::estadoAlbum(const TPainelAlbum &A) const
{
    TEstadoAlbum e;
    for (QComboBox *c : A.combos())
        e.indices.push_back(c->currentIndex());
    e.textoGravacao = A.textoGravacao->text();
    return e;
}

void TfrmEncadernacao::copiarAlbum1ParaAlbum2()
{
    const TEstadoAlbum album2 = estadoAlbum(FAlbum2);
    // The second album was copied before and changed since: its choices are the customer's, and
    // replacing them is asked first. Its size follows the first album's in any case.
    if (FCopiaAlbum2 && album2 != *FCopiaAlbum2 && album2 != estadoAlbum(FAlbum1)
        && !confirmYesNo(QStringLiteral("As opções do Álbum 2 foram alteradas. Deseja substituí-las "
                                        "pelas opções do Álbum 1?"),
                         this)) {
        // The sizes are matched even when the copy is refused, since the second album's pages
        // follow the first album's size.
        if (FAlbum2.tamanho->currentIndex() != FAlbum1.tamanho->currentIndex())
            lista(FAlbum2.tamanho)->setItemIndex(FAlbum1.tamanho->currentIndex());
        return;
    }
    const std::vector<QComboBox *> de = FAlbum1.combos();
    const std::vector<QComboBox *> para = FAlbum2.combos();
    // Each setItemIndex runs album 2's cascade, which refills the next list from ALBUM2's record
    // before that list's index is set. By then the record matches ALBUM1's, so the first album's
    // index names the same entry.
    for (size_t i = 0; i < de.size(); ++i)
        lista(para[i])->setItemIndex(de[i]->currentIndex());
    FAlbum2.textoGravacao->setText(FAlbum1.textoGravacao->text());
    // This state is what later calls compare against to tell whether the customer changed album 2.
    FCopiaAlbum2 = estadoAlbum(FAlbum2);
}

std::optional<TMedidasLamina> TfrmEncadernacao::medidasDoTamanho(QComboBox *tamanho) const
{
    // Nembrano sizes carry a print size that TTamanhos reads; the other kinds carry their measures
    // on the size record. aceitarTamanho catches ELumivista around this call.
    if (tamanho == FNB.tamanho || tamanho == FNBP.tamanho) {
        const auto *o = lista(tamanho)->selected<TOpcionaisNembrano>();
        if (!o)
            return std::nullopt;
        const TTamanhos t(o->Tam_Impressao());
        return TMedidasLamina{t.Tam_Vert(), t.Tam_Hor(), t.Resolucao(), t.MargemVertical()};
    }
    const auto *t = lista(tamanho)->selected<TTamanhoEncadernacao>();
    if (!t)
        return std::nullopt;
    return TMedidasLamina{t->Altura(), t->Largura(), t->Resolucao(), t->Mg_Vertical()};
}

bool TfrmEncadernacao::aceitarTamanho(QComboBox *tamanho)
{
    // A combo never accepted before has -1 as its earlier index, so refusing a first change
    // deselects it.
    const int anterior = FTamanhoAceito.count(tamanho) ? FTamanhoAceito[tamanho] : -1;
    const auto &laminas = FLaminas->laminas();
    bool mudam = false;
    bool dadas = false;
    try {
        const std::optional<TMedidasLamina> m = medidasDoTamanho(tamanho);
        for (const TframeLaminas *l : laminas) {
            // The first album's size is the second's too: every page follows it.
            mudam = mudam || !m || l->altura != m->altura || l->largura != m->largura
                    || l->resolucao != m->resolucao || l->margem != m->margem;
            dadas = dadas || l->temImagem();
        }
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
        // When the measures cannot be read, any existing pages count as changed, so the question
        // or the clearing below still happens.
        mudam = !laminas.empty();
        dadas = std::any_of(laminas.begin(), laminas.end(), [](auto *l) { return l->temImagem(); });
    }
    // Example: pages built for one size, two of them with pictures, and a different size chosen.
    // The question is asked; No puts the old index back, and Yes empties the pages. Pages without
    // pictures are emptied without asking.
    if (mudam && dadas
        && !confirmYesNo(QStringLiteral("As lâminas já escolhidas foram conferidas para o tamanho "
                                        "anterior e serão descartadas. Deseja trocar o tamanho?"),
                         this)) {
        // Put back the size the pages were made for, without running its change step again.
        FRevertendo = true;
        lista(tamanho)->setItemIndex(anterior);
        FRevertendo = false;
        return false;
    }
    if (mudam)
        FLaminas->limpar(); // built again, to the new size, when the files step is shown
    // Remembers the accepted index per combo, so that a later refusal knows what to restore.
    FTamanhoAceito[tamanho] = tamanho->currentIndex();
    return true;
}

void TfrmEncadernacao::prepararCapaPrime()
{
    // One frame is built only once, so a picture already chosen survives going back and forth
    // between steps.
    if (FNBP.persCapa->quadros().empty())
        FNBP.persCapa->reconstruir(lpCapaNembranoPrime, 1);
}

void TfrmEncadernacao::criarLaminas()
{
    // Existing pages are kept with their pictures. Only a change of kind, size or page count
    // empties them, and then this builds them again.
    if (!FLaminas->laminas().empty())
        return;
    TMedidasLamina m;
    int qtde = 0;
    const bool nembrano = FTpEncadernacao == teNembrano || FTpEncadernacao == teNembranoPrime;
    if (nembrano) {
        const bool prime = FTpEncadernacao == teNembranoPrime;
        const auto *tam = lista(prime ? FNBP.tamanho : FNB.tamanho)->selected<TOpcionaisNembrano>();
        const auto *q = lista(prime ? FNBP.qtde : FNB.qtde)->selected<TOpcionaisNembrano>();
        // Without both a size and a page count selected, no pages are built and the files step
        // shows none.
        if (!tam || !q)
            return;
        const TTamanhos t(tam->Tam_Impressao());
        m = {t.Tam_Vert(), t.Tam_Hor(), t.Resolucao(), t.MargemVertical()};
        qtde = q->QtdeArquivo();
    }
    const auto medidasAlbum = [this](const TPainelAlbum &A, TMedidasLamina &mm, int &n) {
        const auto *tam = lista(A.tamanho)->selected<TTamanhoEncadernacao>();
        const auto *q = lista(A.qtdeLaminas)->selected<TOpcionaisCapa>();
        if (!tam || !q)
            return false;
        mm = {tam->Altura(), tam->Largura(), tam->Resolucao(), tam->Mg_Vertical()};
        n = q->QtdeArquivo();
        return true;
    };
    // For the other kinds, the first album's size and page count decide the main pages.
    if (!nembrano && !medidasAlbum(FAlbum1, m, qtde))
        return;
    FLaminas->adicionarCabecalho(QStringLiteral("Álbum"));
    for (const TPaginaLamina &p : planoLaminas(1, qtde, m, nembrano))
        FLaminas->adicionarLamina(p);
    // Only a double binding adds the second album's pages, under their own header.
    if (FTpEncadernacao == teDupla) {
        TMedidasLamina m2;
        int qtde2 = 0;
        if (medidasAlbum(FAlbum2, m2, qtde2)) {
            FLaminas->adicionarCabecalho(QStringLiteral("Álbum 2"));
            for (const TPaginaLamina &p : planoLaminas(2, qtde2, m2, false))
                FLaminas->adicionarLamina(p);
        }
    }
    FLaminas->arrumar(std::max(320, FEtapas->width() - 40));
}

// ---- Composing -----------------------------------------------------------------------------------

void TfrmEncadernacao::copiarQuadros(const QString &pasta,
                                     const std::vector<TframeArqEncad *> &quadros,
                                     const QString &finalidade, TAlbum *album, TEstojo *estojo)
{
    for (TframeArqEncad *q : quadros) {
        // Frames without a picture are skipped. The album is used when both targets are given.
        if (!q->temImagem())
            continue;
        const QString nome = copiarArquivoEncad(pasta, q->folderSave, q->NomeSave, q->Arquivo);
        if (album)
            album->addLamina(q->Arquivo, finalidade, q->folderSave, nome, q->liSeqArquivo);
        else if (estojo)
            estojo->addArqPers(q->Arquivo, finalidade, q->folderSave, nome, q->liSeqArquivo);
    }
}

void TfrmEncadernacao::copiarLaminas(const QString &pasta, int nrAlbum, TAlbum *album)
{
    for (TframeLaminas *l : FLaminas->laminas()) {
        // Pages are filtered by album number, so a double binding's pages go to the right album.
        if (l->nrAlbum != nrAlbum || !l->temImagem())
            continue;
        const QString nome = copiarArquivoEncad(pasta, l->folderSave, l->NomeSave, l->Arquivo);
        album->addLamina(l->Arquivo, Finalidade::Lamina, l->folderSave, nome, l->liSeqArquivo);
    }
}

std::unique_ptr<TAlbumTradicional> TfrmEncadernacao::montarAlbum(const TPainelAlbum &A,
                                                                  int nrAlbum,
                                                                  const QString &pasta)
{
    // The mother album's coating is read from the first album's list for the second album as well.
    const auto capa = [this](QComboBox *c) { return lista(c)->escolha<TOpcionaisCapa>(); };
    auto album = std::make_unique<TAlbumTradicional>(
        TipoAlbum::Tradicional, pasta, lista(A.tipoCapa)->escolha<TTipoCapa>(),
        lista(A.tamanho)->escolha<TTamanhoEncadernacao>(),
        lista(A.revestimento)->escolha<TRevestimento>(), capa(A.qtdeLaminas),
        capa(A.laminacaoBloco), capa(A.dorso), capa(A.cantoneira), capa(A.corteLateral),
        capa(A.laminacaoPers), capa(A.cliche), capa(A.tipoPapel), capa(A.relevo), capa(A.espuma),
        textoPedido(lista(A.cliche)->selected<TOpcionaisCapa>(), A.textoGravacao),
        lista(FAlbum1.revAlbumMae)->escolha<TRevestimento>());
    copiarQuadros(pasta, A.pers->quadros(), Finalidade::PersCapa, album.get(), nullptr);
    // A sheet-only order sends the sheet and its personalisation pictures, never pages.
    if (!FApenasFicha->isChecked())
        copiarLaminas(pasta, nrAlbum, album.get());
    return album;
}

std::unique_ptr<TEstojo> TfrmEncadernacao::montarEstojo(const QString &pasta)
{
    const TPainelEstojo &E = FEstojo;
    const auto op = [this](QComboBox *c) { return lista(c)->escolha<TOpcionaisEstojo>(); };
    auto estojo = std::make_unique<TEstojo>(
        lista(E.tipoEstojo)->escolha<TTipoEstojo>(),
        lista(E.tamanho)->escolha<TTamanhoEncadernacao>(),
        lista(E.revestimento)->escolha<TRevestimento>(), op(E.alca), op(E.fecho), op(E.pe),
        op(E.laminacao), op(E.cliche), op(E.canto),
        textoPedido(lista(E.cliche)->selected<TOpcionaisEstojo>(), E.textoGravacao));
    copiarQuadros(pasta, E.pers->quadros(), Finalidade::PersEstojo, nullptr, estojo.get());
    return estojo;
}

std::unique_ptr<TEncadernacao> TfrmEncadernacao::tomarEncad(TTipoEcadernacao tipo)
{
    // The member is left empty and the caller becomes the owner.
    switch (tipo) {
    case teTradicional: return std::move(FEncadTD);
    case teDupla: return std::move(FEncadDP);
    case teNembrano: return std::move(FEncadNB);
    case teNembranoPrime: return std::move(FEncadNBPrime);
    case teOnlyAlbum: return std::move(FEncadAB);
    case teOnlyEstojo: return std::move(FEncadES);
    }
    return nullptr;
}

void TfrmEncadernacao::guardarEncad(TTipoEcadernacao tipo, std::unique_ptr<TEncadernacao> encad)
{
    // The static_cast takes tipo as the kind encad was built for; every caller passes
    // FTpEncadernacao, the kind montarEncad built it as.
    TEncadernacao *cru = encad.release();
    switch (tipo) {
    case teTradicional: FEncadTD.reset(static_cast<TEncadernacaoTradicional *>(cru)); break;
    case teDupla: FEncadDP.reset(static_cast<TEncadernacaoDupla *>(cru)); break;
    case teNembrano: FEncadNB.reset(static_cast<TEncadernacaoNembrano *>(cru)); break;
    case teNembranoPrime: FEncadNBPrime.reset(static_cast<TEncadernacaoNembranoPrime *>(cru)); break;
    case teOnlyAlbum: FEncadAB.reset(static_cast<TEncadernacaoAlbum *>(cru)); break;
    case teOnlyEstojo: FEncadES.reset(static_cast<TEncadernacaoEstojo *>(cru)); break;
    }
}

void TfrmEncadernacao::descartarEncad(TTipoEcadernacao tipo)
{
    // A binding composed but not stored: its copies go with it.
    if (std::unique_ptr<TEncadernacao> e = tomarEncad(tipo))
        removeOrderFolder(e->PathArquivos());
}

bool TfrmEncadernacao::montarEncad()
{
    QString pasta;
    try {
        // The earlier composition of this kind, and its folder, go first, so advancing twice never
        // leaves two folders for one kind.
        descartarEncad(FTpEncadernacao);
        // All parts of the binding copy into this one new folder.
        pasta = makeOrderFolder();
        std::unique_ptr<TEncadernacao> encad;
        const auto nb = [this](QComboBox *c) { return lista(c)->escolha<TOpcionaisNembrano>(); };
        switch (FTpEncadernacao) {
        case teTradicional: {
            auto a = montarAlbum(FAlbum1, 1, pasta);
            encad = std::make_unique<TEncadernacaoTradicional>(std::move(a), montarEstojo(pasta));
            break;
        }
        case teDupla: {
            auto a1 = montarAlbum(FAlbum1, 1, pasta);
            auto a2 = montarAlbum(FAlbum2, 2, pasta);
            encad = std::make_unique<TEncadernacaoDupla>(std::move(a1), std::move(a2),
                                                         montarEstojo(pasta));
            break;
        }
        case teOnlyAlbum:
            encad = std::make_unique<TEncadernacaoAlbum>(montarAlbum(FAlbum1, 1, pasta));
            break;
        case teOnlyEstojo:
            encad = std::make_unique<TEncadernacaoEstojo>(montarEstojo(pasta));
            break;
        case teNembrano: {
            auto a = std::make_unique<TAlbumNembrano>(TipoAlbum::Nembrano, pasta, nb(FNB.tamanho),
                                                      nb(FNB.capa), nb(FNB.qtde), nb(FNB.cor),
                                                      nb(FNB.estojo));
            copiarQuadros(pasta, FNB.persCapa->quadros(), Finalidade::PersCapa, a.get(), nullptr);
            copiarQuadros(pasta, FNB.persEstojo->quadros(), Finalidade::PersEstojo, a.get(),
                          nullptr);
            copiarLaminas(pasta, 1, a.get());
            encad = std::make_unique<TEncadernacaoNembrano>(std::move(a));
            break;
        }
        case teNembranoPrime: {
            auto a = std::make_unique<TAlbumNembranoPrime>(
                TipoAlbum::Nembrano, pasta, nb(FNBP.tamanho), nb(FNBP.qtde), nb(FNBP.estojo),
                lista(FNBP.revestimento)->escolha<TRevestimento>());
            copiarQuadros(pasta, FNBP.persCapa->quadros(), Finalidade::PersCapa, a.get(),
                          nullptr);
            copiarQuadros(pasta, FNBP.persEstojo->quadros(), Finalidade::PersEstojo, a.get(),
                          nullptr);
            copiarLaminas(pasta, 1, a.get());
            encad = std::make_unique<TEncadernacaoNembranoPrime>(std::move(a));
            break;
        }
        }
        encad->setPathArquivos(pasta);
        // A Nembrano Prime binding is never marked sheet-only, even when the box is ticked.
        encad->setFicha(FTpEncadernacao != teNembranoPrime && FApenasFicha->isChecked()
                            ? QStringLiteral("T")
                            : QStringLiteral("F"));
        encad->setMae(FMae->value());
        encad->setObs(FObs->toPlainText());
        encad->setNome(FNome->text());
        encad->setFone(FFone->text());
        guardarEncad(FTpEncadernacao, std::move(encad));
        return true;
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    } catch (const std::exception &e) {
        TLibClient::msgLumivista(QString::fromLocal8Bit(e.what()));
    }
    // What this pass copied goes: nothing of a failed compose stays in temp/.
    removeOrderFolder(pasta);
    return false;
}

TEncadernacao *TfrmEncadernacao::encadAtual() const
{
    switch (FTpEncadernacao) {
    case teTradicional: return FEncadTD.get();
    case teDupla: return FEncadDP.get();
    case teNembrano: return FEncadNB.get();
    case teNembranoPrime: return FEncadNBPrime.get();
    case teOnlyAlbum: return FEncadAB.get();
    case teOnlyEstojo: return FEncadES.get();
    }
    return nullptr;
}

void TfrmEncadernacao::gerarFichas()
{
    // Both sheets are cleared first, so a failed or missing composition never shows stale sheets.
    FFicha1 = QImage();
    FFicha2 = QImage();
    TEncadernacao *e = encadAtual();
    if (!e)
        return;
    if (FTpEncadernacao == teDupla) {
        FFicha1 = FEncadDP->GerarFicha(1);
        // The second sheet is made only for a full order ("F"); a sheet-only double order has a
        // single sheet.
        if (FEncadDP->Ficha() == QLatin1String("F"))
            FFicha2 = FEncadDP->GerarFicha(2);
    } else {
        FFicha1 = e->GerarFicha();
    }
}

void TfrmEncadernacao::atualizarPrevias()
{
    if (!FAreaResumo)
        return;
    // The previews are as wide as the viewport less 15, at least 100, and about 1.43 times as
    // tall.
    const int w = std::max(100, FAreaResumo->viewport()->width() - 15);
    const QSize s(w, int(w * 1.43));
    const auto pintar = [&](QLabel *l, const QImage &img) {
        l->setFixedSize(s);
        if (!img.isNull())
            l->setPixmap(QPixmap::fromImage(
                img.scaled(s, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        else
            l->clear();
    };
    pintar(FPrevia1, FFicha1);
    pintar(FPrevia2, FFicha2);
}

void TfrmEncadernacao::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Only the visible step needs relaying out when the window is resized.
    if (etapa() == etResumo)
        atualizarPrevias();
    if (etapa() == etArquivos)
        FLaminas->arrumar(std::max(320, FEtapas->width() - 40));
}

void TfrmEncadernacao::imprimirFichas(QPrinter &printer) const
{
    QPainter p(&printer);
    if (!p.isActive())
        return;
    bool primeira = true;
    for (const QImage *img : {&FFicha1, &FFicha2}) {
        // The second sheet is printed only while its preview is shown.
        if (img->isNull() || (img == &FFicha2 && !FPrevia2->isVisibleTo(this)))
            continue;
        if (!primeira)
            printer.newPage();
        primeira = false;
        const QRect pagina = p.viewport();
        const QSize s = img->size().scaled(pagina.size(), Qt::KeepAspectRatio);
        // Each sheet is scaled to fit the page, centred across the page and set at its top, with a
        // new page between sheets.
        p.drawImage(QRect(pagina.x() + (pagina.width() - s.width()) / 2, pagina.y(), s.width(),
                          s.height()),
                    *img);
    }
}

// ---- Finishing -----------------------------------------------------------------------------------

void TfrmEncadernacao::btnEnviarClick()
{
    if (!FConfirmo->isChecked())
        return;
    // The binding moves out of the form; the destructor then keeps its folder, which the order now
    // owns.
    std::unique_ptr<TEncadernacao> encad = tomarEncad(FTpEncadernacao);
    if (!encad) {
        TLibClient::msgLumivista(QStringLiteral("Nenhuma encadernação foi montada."));
        return;
    }
    TPedidoEncad pedido(-1);
    pedido.setNome(FNome->text());
    pedido.setFone(FFone->text());
    pedido.setObservacao(FObs->toPlainText());
    pedido.setPathArq(encad->PathArquivos());
    pedido.setEncad(std::move(encad));
    try {
        gravarPedidoEncad(pedido);
    } catch (const std::exception &e) {
        // Nothing was stored: the composed binding and its copies stay for another try, and the
        // customer confirms the sheet again before it.
        guardarEncad(FTpEncadernacao, pedido.takeEncad());
        const auto *lv = dynamic_cast<const ELumivista *>(&e);
        TLibClient::msgLumivista(lv ? lv->message() : QString::fromLocal8Bit(e.what()));
        FConfirmo->setChecked(false);
        return;
    }
    FIdPedidoGravado = pedido.IdPedido();
    // An error from the notice is shown without stopping the tab from closing.
    avisando([] { ExiteUmNovoPedido(); });
    fechar();
}

void TfrmEncadernacao::fechar()
{
    // Disabling Enviar keeps a second click from sending again while the tab closes; the tab is
    // closed only with a tab host and a tag.
    FEnviar->setEnabled(false);
    if (FTabs && !FTag.isEmpty())
        FTabs->SendCloseTabSignal(FTag);
}
