/*
 * Builds the controls the binding composer is made of: a red glow that marks controls still to be
 * filled, a combo wrapper keeping one record per item, and picture frames that take a file, load
 * its thumbnail on a worker thread and roll back a picture that fails to decode. Personalisation
 * frames (TframeArqEncad) and page frames (TframeLaminas) both derive from TQuadroImagem; page
 * frames first pass a file through one shared, replaceable checker. TListaLaminas owns headers and
 * page frames in insertion order and places them in wrapped rows through arrumar, and
 * TLinhaQuadros rebuilds a scrolling row of personalisation frames from a line kind and a count.
 */
#include "uFramesEncad.h"

#include "ImageProbe.h"
#include "LvError.h"
#include "PictureLoader.h"
#include "uLibClient.h"
#include "uStyle.h"
#include "uViewFileCrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

// ---- The glow ---------------------------------------------------------------------------------

namespace {
// Dynamic property holding the glow state; setDestaque writes it and destacado reads it, so the
// state does not depend on which effect is installed.
const char *const kDestaque = "lvDestaque";
// Both file dialogs use this filter, so clicking only offers JPEG names; drops are not filtered by
// it.
const QString kFiltroImagens = QStringLiteral("Imagens (*.jpg *.jpeg)");

// Runs a frame action from an event: its error is shown, never thrown into the event loop.
template <class F>
void avisando(F f)
{
    // ELumivista shows its own message and other std::exception types show what(); anything else
    // still propagates.
    try {
        f();
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    } catch (const std::exception &e) {
        TLibClient::msgLumivista(QString::fromLocal8Bit(e.what()));
    }
}

// Empty when there is no mime data, no URL or no local file among the URLs; the callers treat
// empty as nothing dropped.
QString primeiroArquivo(const QMimeData *m)
{
    if (!m || !m->hasUrls())
        return QString();
    for (const QUrl &u : m->urls())
        if (u.isLocalFile())
            return u.toLocalFile();
    return QString();
}
} // namespace

void setDestaque(QWidget *w, bool ligado)
{
    // Returning when the state is unchanged keeps a repeated call from reinstalling the effect or
    // reconnecting.
    if (!w || destacado(w) == ligado)
        return;
    w->setProperty(kDestaque, ligado);
    // The glow goes as soon as the control is filled in, not at the next "Avançar".
    if (ligado && !w->property("lvDestaqueSegue").toBool()) {
        w->setProperty("lvDestaqueSegue", true);
        if (auto *c = qobject_cast<QComboBox *>(w))
            QObject::connect(c, &QComboBox::currentIndexChanged, c, [c](int i) {
                if (i >= 0)
                    setDestaque(c, false);
            });
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString &t) {
                if (!t.isEmpty())
                    setDestaque(e, false);
            });
    }
    if (ligado) {
        // setGraphicsEffect deletes any effect already installed, and passing nullptr removes and
        // deletes it, so switching on and off does not pile up effects.
        auto *glow = new QGraphicsDropShadowEffect(w);
        glow->setColor(QColor(255, 0, 0, 230));
        glow->setOffset(0, 0);
        glow->setBlurRadius(14);
        w->setGraphicsEffect(glow);
    } else {
        w->setGraphicsEffect(nullptr);
    }
}

bool destacado(const QWidget *w)
{
    return w && w->property(kDestaque).toBool();
}

// ---- TComboLista --------------------------------------------------------------------------------

TComboLista::TComboLista(QComboBox *combo) : FCombo(combo)
{
    // The connection is kept so the destructor can cut it, since the lambda captures this and the
    // combo box may outlive the list. onChange is read when the signal fires, so it may be set
    // after construction; an empty one does nothing.
    FLigacao = QObject::connect(FCombo, &QComboBox::currentIndexChanged, FCombo, [this](int) {
        if (onChange)
            onChange();
    });
}

TComboLista::~TComboLista()
{
    QObject::disconnect(FLigacao);
}

int TComboLista::count() const
{
    return FCombo->count();
}

QString TComboLista::text(int index) const
{
    return FCombo->itemText(index);
}

// Records run parallel to the combo items by position; -1 (no choice) or any index out of range
// gives nullptr.
const std::any *TComboLista::record(int index) const
{
    if (index < 0 || index >= int(FRegistros.size()))
        return nullptr;
    return &FRegistros[size_t(index)];
}

void TComboLista::clear()
{
    // Deselecting before blocking lets onChange run once for the loss of the choice; clearing then
    // happens silently.
    setItemIndex(-1);
    const QSignalBlocker bloqueio(FCombo);
    FCombo->clear();
    FRegistros.clear();
}

void TComboLista::addItem(const QString &text, std::any record)
{
    // QComboBox selects the first item added to an empty box; with signals blocked the old index
    // is put back. Example: empty box, antes = -1, the add makes it 0, and it is set back to -1
    // without onChange.
    const QSignalBlocker bloqueio(FCombo);
    const int antes = FCombo->currentIndex();
    FCombo->addItem(text);
    FRegistros.push_back(std::move(record));
    if (FCombo->currentIndex() != antes)
        FCombo->setCurrentIndex(antes); // adding never selects
}

int TComboLista::itemIndex() const
{
    return FCombo->currentIndex();
}

// An index past the end is ignored; -1 clears the choice, and only a real change emits the signal.
void TComboLista::setItemIndex(int index)
{
    if (index >= FCombo->count())
        return;
    if (FCombo->currentIndex() != index)
        FCombo->setCurrentIndex(index); // the change signal runs onChange
}

bool TComboLista::isEnabled() const
{
    return FCombo->isEnabled();
}

void TComboLista::setEnabled(bool enabled)
{
    FCombo->setEnabled(enabled);
}

// ---- TQuadroImagem ----------------------------------------------------------------------------------

void TQuadroImagem::tomarArquivo(const QString &arquivo)
{
    // A cheap header probe comes first, then QImageReader; if both give no size the frame is left
    // untouched and the error carries PictureLoader's reason from a 1x1 load.
    int32_t w = 0, h = 0;
    getImageSize(arquivo, w, h);
    if (w <= 0 || h <= 0) {
        QImageReader leitor(arquivo);
        const QSize s = leitor.size();
        if (!s.isValid() || s.isEmpty())
            throw ELumivista(QStringLiteral("Não foi possível abrir a imagem \"%1\". ")
                                 .arg(QFileInfo(arquivo).fileName())
                             + PictureLoader::problemText(PictureLoader::load(arquivo, QSize(1, 1)).problem));
    }
    // What the frame had, for a picture refused once decoded.
    struct Antes
    {
        QString arquivo;
        bool temImagem;
        QImage miniatura;
        QString dica;
    };
    // The frame's state is saved before it is overwritten, so the finished handler can put it back
    // if decoding fails.
    const Antes antes{Arquivo, FTemImagem, FMiniatura, dica()->text()};
    Arquivo = arquivo;
    FTemImagem = true;
    // Hint and glow go at once, before the thumbnail arrives, so the frame already counts as
    // filled.
    dica()->clear();
    setDestaque(this, false);
    // The thumbnail is read on a worker thread; a later file replaces an earlier load. Reading it
    // goes through the whole picture, which is what finds a damaged one.
    if (FCarga)
        FCarga->disconnect(this);
    auto *carga = new QFutureWatcher<PictureLoader::Picture>(this);
    FCarga = carga;
    connect(carga, &QFutureWatcher<PictureLoader::Picture>::finished, this, [this, carga, antes, arquivo] {
        // A watcher replaced by a later tomarArquivo is stale, and its result is dropped here.
        carga->deleteLater();
        if (FCarga != carga)
            return;
        const PictureLoader::Picture lida = carga->result();
        if (!lida.ok()) {
            // The old state is restored only if the frame still holds this file; the notice and
            // arquivoRecusado are given either way.
            if (Arquivo == arquivo) {
                Arquivo = antes.arquivo;
                FTemImagem = antes.temImagem;
                FMiniatura = antes.miniatura;
                dica()->setText(antes.dica);
                if (FMiniatura.isNull())
                    visor()->clear();
                else
                    visor()->setPixmap(QPixmap::fromImage(FMiniatura));
            }
            TLibClient::msgLumivista(QStringLiteral("A imagem \"%1\" não pode ser usada. ")
                                         .arg(QFileInfo(arquivo).fileName())
                                     + PictureLoader::problemText(lida.problem));
            emit arquivoRecusado(arquivo);
            return;
        }
        // If the frame has been emptied in the meantime, the decoded thumbnail is not shown.
        if (!FTemImagem)
            return;
        FMiniatura = lida.image;
        visor()->setPixmap(QPixmap::fromImage(FMiniatura));
        emit miniaturaPronta();
    });
    // The box size is taken on the GUI thread and captured by value, so the worker touches no
    // widget.
    const QSize caixa = caixaMiniatura();
    carga->setFuture(QtConcurrent::run(
        [arquivo, caixa] { return PictureLoader::loadUprightThumbnail(arquivo, caixa); }));
}

void TQuadroImagem::esvaziarImagem()
{
    // Only the image flag, the thumbnail and a pending load are cleared; Arquivo and the hint text
    // stay as they were.
    FTemImagem = false;
    FMiniatura = QImage();
    if (FCarga)
        FCarga->disconnect(this);
    visor()->clear();
}

// ---- TframeArqEncad -----------------------------------------------------------------------------

TframeArqEncad::TframeArqEncad(const TQuadroPers &quadro, QWidget *parent) : TQuadroImagem(parent)
{
    NomeSave = quadro.nomeSave;
    folderSave = quadro.folderSave;
    liSeqArquivo = quadro.seq;
    // A 121x92 picture area above a 20-pixel caption at y = 97 fills the 127x117 frame.
    setFixedSize(127, 117);
    setFrameShape(QFrame::StyledPanel);
    FImagem = new QLabel(this);
    FImagem->setAcceptDrops(true);
    FImagem->setGeometry(3, 3, 121, 92);
    FImagem->setAlignment(Qt::AlignCenter);
    FImagem->setCursor(Qt::PointingHandCursor);
    auto *sombra = new QGraphicsDropShadowEffect(FImagem);
    sombra->setBlurRadius(6);
    sombra->setOffset(1, 1);
    FImagem->setGraphicsEffect(sombra);
    FImagem->installEventFilter(this);

    FDica = new QLabel(QStringLiteral("Clique ou arraste a imagem aqui"), this);
    FDica->setGeometry(6, 30, 115, 40);
    FDica->setWordWrap(true);
    FDica->setAlignment(Qt::AlignCenter);
    // The hint lets the mouse through so clicks and drops reach FImagem underneath.
    FDica->setAttribute(Qt::WA_TransparentForMouseEvents);

    // An empty label falls back to "Capa".
    FFinalidade = new QLabel(quadro.rotulo.isEmpty() ? QStringLiteral("Capa") : quadro.rotulo,
                             this);
    FFinalidade->setGeometry(0, 97, 127, 20);
    FFinalidade->setAlignment(Qt::AlignCenter);
    FFinalidade->setStyleSheet(QStringLiteral("background: rgba(0,0,0,60);"));
}

bool TframeArqEncad::eventFilter(QObject *o, QEvent *e)
{
    // A cancelled dialog leaves the frame as it was; the release is consumed either way.
    if (o == FImagem && e->type() == QEvent::MouseButtonRelease) {
        const QString f = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                       kFiltroImagens);
        if (!f.isEmpty())
            avisando([&] { tomarArquivo(f); });
        return true;
    }
    if (o == FImagem && e->type() == QEvent::DragEnter) {
        // Every drag is accepted; the drop itself looks for a local file.
        static_cast<QDragEnterEvent *>(e)->acceptProposedAction();
        return true;
    }
    if (o == FImagem && e->type() == QEvent::Drop) {
        auto *d = static_cast<QDropEvent *>(e);
        const QString f = primeiroArquivo(d->mimeData());
        if (!f.isEmpty())
            avisando([&] { tomarArquivo(f); });
        d->acceptProposedAction();
        return true;
    }
    return TQuadroImagem::eventFilter(o, e);
}

// ---- TframeLaminas --------------------------------------------------------------------------------

namespace {
// One function-local checker is shared by all page frames; setConferidorLamina replaces it for
// every frame, including frames already built.
TConferidorLamina &conferidor()
{
    static TConferidorLamina c;
    return c;
}
} // namespace

void setConferidorLamina(TConferidorLamina c)
{
    conferidor() = std::move(c);
}

TframeLaminas::TframeLaminas(const TPaginaLamina &pagina, QWidget *parent) : TQuadroImagem(parent)
{
    NomeSave = pagina.nomeSave;
    folderSave = pagina.folderSave;
    liSeqArquivo = pagina.seq;
    nrAlbum = pagina.nrAlbum;
    // Each frame keeps its own page measures, which conferir checks a file against.
    altura = pagina.medidas.altura;
    largura = pagina.medidas.largura;
    resolucao = pagina.medidas.resolucao;
    margem = pagina.medidas.margem;
    setFixedSize(290, 180);
    setFrameShape(QFrame::StyledPanel);

    FRotulo = new QLabel(pagina.rotulo, this);
    FRotulo->setGeometry(6, 4, 100, 20);
    QFont f = FRotulo->font();
    f.setBold(true);
    FRotulo->setFont(f);
    FTamanho = new QLabel(textoTamanhoLamina(altura, largura, resolucao), this);
    FTamanho->setGeometry(106, 4, 178, 20);
    FTamanho->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FVisor = new QLabel(this);
    FVisor->setGeometry(5, 28, 280, 147);
    FVisor->setAlignment(Qt::AlignCenter);
    FVisor->setFrameShape(QFrame::Panel);
    FVisor->setCursor(Qt::PointingHandCursor);
    FVisor->setAcceptDrops(true);
    FVisor->installEventFilter(this);
    // The hint is a child of the visor and covers it, but it is transparent to the mouse, so the
    // visor keeps clicks and drops.
    FDica = new QLabel(QStringLiteral("Clique ou arraste uma imagem aqui"), FVisor);
    FDica->setGeometry(0, 0, 280, 147);
    FDica->setAlignment(Qt::AlignCenter);
    FDica->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Returns the path to take, with empty meaning refused and the reason written to motivo when one
// is given. The custom checker is used when set, otherwise conferirArquivoLamina.
QString TframeLaminas::conferir(const QString &arquivo, QString *motivo) const
{
    if (conferidor())
        return conferidor()(arquivo, altura, largura, resolucao, margem, motivo);
    return conferirArquivoLamina(arquivo, altura, largura, resolucao, margem, motivo);
}

// The batch path reports a refusal through motivo and false instead of throwing. true only means
// the file was taken: a decode failure still arrives later through arquivoRecusado.
bool TframeLaminas::receberArquivo(const QString &arquivo, QString &motivo)
{
    motivo.clear();
    const QString ok = conferir(arquivo, &motivo);
    if (ok.isEmpty())
        return false;
    try {
        tomarArquivo(ok);
    } catch (const ELumivista &e) {
        motivo = e.message();
        return false;
    }
    return true;
}

// A refused file leaves the frame unchanged; errors from tomarArquivo go up to avisando.
void TframeLaminas::escolherArquivo(const QString &arquivo)
{
    const QString ok = conferir(arquivo);
    if (!ok.isEmpty())
        tomarArquivo(ok);
}

// A path that does not exist is ignored. An existing file that is refused empties the frame, which
// a click does not do.
void TframeLaminas::soltarArquivo(const QString &arquivo)
{
    if (!QFileInfo::exists(arquivo))
        return;
    const QString ok = conferir(arquivo);
    if (!ok.isEmpty())
        tomarArquivo(ok);
    else
        esvaziarImagem();
}

bool TframeLaminas::eventFilter(QObject *o, QEvent *e)
{
    if (o == FVisor) {
        switch (e->type()) {
        case QEvent::MouseButtonRelease: {
            const QString f = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                           kFiltroImagens);
            if (!f.isEmpty())
                avisando([&] { escolherArquivo(f); });
            return true;
        }
        case QEvent::DragEnter: {
            auto *d = static_cast<QDragEnterEvent *>(e);
            // The drag is offered as a link, since the page refers to the file.
            d->setDropAction(Qt::LinkAction);
            d->accept();
            return true;
        }
        case QEvent::Drop: {
            auto *d = static_cast<QDropEvent *>(e);
            const QString f = primeiroArquivo(d->mimeData());
            if (!f.isEmpty())
                avisando([&] { soltarArquivo(f); });
            d->acceptProposedAction();
            return true;
        }
        default:
            break;
        }
    }
    return TQuadroImagem::eventFilter(o, e);
}

// ---- TframeLaminasAlbum ----------------------------------------------------------------------------

TframeLaminasAlbum::TframeLaminasAlbum(const QString &titulo, QWidget *parent) : QWidget(parent)
{
    resize(559, 37);
    FTitulo = new QLabel(titulo, this);
    QFont f = FTitulo->font();
    f.setBold(true);
    // The title is drawn at 1.3 times the widget font size.
    f.setPointSizeF(f.pointSizeF() * 1.3);
    FTitulo->setFont(f);
    FTitulo->setGeometry(12, 0, 400, 37);
}

void TframeLaminasAlbum::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(getStyleColor(1), 1));
    p.setBrush(getStyleColor(2));
    // The half-pixel inset keeps the 1-pixel border inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// ---- TListaLaminas -------------------------------------------------------------------------------

TListaLaminas::TListaLaminas(QWidget *parent) : QWidget(parent) {}

void TListaLaminas::adicionarCabecalho(const QString &titulo)
{
    auto *c = new TframeLaminasAlbum(titulo, this);
    c->show();
    // FItens keeps headers and pages in the order added, which is the order arrumar lays them out
    // in; FLaminas holds pages only.
    FItens.push_back(c);
}

TframeLaminas *TListaLaminas::adicionarLamina(const TPaginaLamina &pagina)
{
    auto *l = new TframeLaminas(pagina, this);
    l->show();
    FItens.push_back(l);
    FLaminas.push_back(l);
    return l;
}

void TListaLaminas::limpar()
{
    for (QWidget *w : FItens)
        delete w;
    FItens.clear();
    FLaminas.clear();
    // A zero minimum height lets the emptied list collapse in its scroll area.
    setMinimumHeight(0);
}

std::vector<TframeLaminasAlbum *> TListaLaminas::cabecalhos() const
{
    std::vector<TframeLaminasAlbum *> v;
    for (QWidget *w : FItens)
        if (auto *c = qobject_cast<TframeLaminasAlbum *>(w))
            v.push_back(c);
    return v;
}

void TListaLaminas::arrumar(int largura)
{
    const int espaco = 10;
    int x = espaco, y = espaco, alturaLinha = 0, fundo = 0;
    for (QWidget *w : FItens) {
        if (auto *c = qobject_cast<TframeLaminasAlbum *>(w)) {
            // x past the margin means pages already sit on the current line, so the header goes
            // below them.
            if (x > espaco) { // a header starts a line of its own
                y += alturaLinha + espaco;
            }
            // Header width is the largest multiple of 300 that fits inside the margins, and never
            // less than 300. Example: largura 1000 gives 980 / 300 = 3, so 900; largura 500 gives
            // 300.
            const int larg = std::max(300, (largura - 2 * espaco) / 300 * 300);
            c->setGeometry(espaco, y, larg, 37);
            y += 37 + espaco;
            x = espaco;
            alturaLinha = 0;
            fundo = c->geometry().bottom();
            continue;
        }
        // The first frame of a line is always placed, even when wider than the list. Example:
        // largura 700 with 290-wide pages gives x = 10 and then 310; the third would end at 900,
        // so it wraps.
        if (x > espaco && x + w->width() > largura) {
            x = espaco;
            y += alturaLinha + espaco;
            alturaLinha = 0;
        }
        w->move(x, y);
        x += w->width() + espaco;
        alturaLinha = std::max(alturaLinha, w->height());
        fundo = std::max(fundo, w->geometry().bottom());
    }
    // The height is the lowest bottom edge plus 10, so the scroll area can reach the last row.
    setMinimumHeight(FItens.empty() ? 0 : fundo + 10);
    resize(largura, minimumHeight());
}

// ---- TLinhaQuadros --------------------------------------------------------------------------------

TLinhaQuadros::TLinhaQuadros(QWidget *parent) : QWidget(parent)
{
    auto *area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The fixed 140-pixel height fits the 117-pixel frames with their margins; the row scrolls
    // only sideways.
    area->setFixedHeight(140);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FConteudo = new QWidget;
    auto *h = new QHBoxLayout(FConteudo);
    h->setContentsMargins(2, 2, 2, 2);
    // The trailing stretch keeps the frames to the left; reconstruir inserts before it.
    h->addStretch(1);
    area->setWidget(FConteudo);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(area);
}

void TLinhaQuadros::limpar()
{
    // Deleting a frame also takes it out of the layout.
    for (TframeArqEncad *q : FQuadros)
        delete q;
    FQuadros.clear();
}

// The row is rebuilt from scratch: a count of zero or less leaves it empty. Frame n comes from
// quadroPers(linha, n), counted from 1, and insertion at n - 1 keeps the frames in order with the
// stretch last.
void TLinhaQuadros::reconstruir(TLinhaPers linha, int quantidade)
{
    limpar();
    auto *h = static_cast<QHBoxLayout *>(FConteudo->layout());
    for (int n = 1; n <= quantidade; ++n) {
        auto *q = new TframeArqEncad(quadroPers(linha, n), FConteudo);
        h->insertWidget(n - 1, q);
        FQuadros.push_back(q);
    }
}
