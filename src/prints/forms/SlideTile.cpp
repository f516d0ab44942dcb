#include "SlideTile.h"

#include "uPrintSizesForm.h"
#include "uLibClient.h"
#include "uStyle.h"

#include <QDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int kBorder = 3;
constexpr int kBar = 20;
constexpr int kBottom = 40;

QPixmap icon(const QString &name, int side)
{
    QPixmap p = loadResourceBitmap(name);
    if (p.isNull())
        return p;
    return p.scaled(QSize(side, side) * p.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString colorCss(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

class TabHead : public QWidget
{
public:
    TabHead(QWidget *parent, const QString &text, std::function<void()> onClick, std::function<void()> onClose)
        : QWidget(parent), m_onClick(std::move(onClick)), m_text(text)
    {
        setAttribute(Qt::WA_StyledBackground, true);
        setCursor(Qt::PointingHandCursor);
        m_label = new QLabel(text, this);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QFont f = m_label->font();
        f.setPointSize(9);
        m_label->setFont(f);
        m_label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("deleteitembutton"));
        m_close->setText(QStringLiteral("×"));
        m_close->setAutoRaise(true);
        m_close->hide();
        QObject::connect(m_close, &QToolButton::clicked, this, [cb = std::move(onClose)] { cb(); });
    }
    QToolButton *closeButton() const { return m_close; }
    QLabel *label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_label->setGeometry(0, 0, width(), height());
        m_close->setGeometry(width() - height(), 0, height(), height());
        elide();
    }
    void elide()
    {
        const int room = width() - 2 * (m_close->isVisibleTo(this) ? height() : 2);
        m_label->setText(m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, std::max(10, room)));
    }

public:
    void setCloseVisible(bool on)
    {
        m_close->setVisible(on);
        elide();
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    QString m_text;
    QLabel *m_label;
    QToolButton *m_close;
};

} // namespace

// ---- tile ---------------------------------------------------------------------------------------

TSlideTile::TSlideTile(QWidget *owner, double X, double Y, int Width, int Height,
                       const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper, bool CanCrop)
    : QFrame(owner), FSlide(PhotoSize, PhotoPaper, CanCrop)
{
    setGeometry(int(X), int(Y), Width, Height);

    FBaseHeader = new QLabel(this);
    FLabelFile = new QLabel(FBaseHeader);
    FLabelFile->setAlignment(Qt::AlignCenter);
    FLabelFile->setCursor(Qt::PointingHandCursor);
    FLabelFile->setStyleSheet(QStringLiteral("color: white;"));
    FLabelFile->installEventFilter(this);

    FCheckMark = new QWidget(this);
    FCheckMark->setAttribute(Qt::WA_StyledBackground, true);
    FCheckMark->setStyleSheet(QStringLiteral("background: white; border: 1px solid gray;"));
    FCheckMark->setCursor(Qt::PointingHandCursor);
    FCheckMark->installEventFilter(this);
    FimgCheck = new QLabel(FCheckMark);
    FimgCheck->setPixmap(icon(QStringLiteral("checkmark"), 18));
    FimgCheck->setAlignment(Qt::AlignCenter);
    FimgCheck->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    FimgCheck->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    FimgCheck->hide();

    FTabs = new QWidget(this);
    FBtnAddTab = new QToolButton(FTabs);
    FBtnAddTab->setObjectName(QStringLiteral("additembutton"));
    FBtnAddTab->setText(QStringLiteral("+"));
    FBtnAddTab->setToolTip(QStringLiteral("Adicionar tamanho"));
    connect(FBtnAddTab, &QToolButton::clicked, this, [this] { OnAddNewTab(); });

    FPaintBox = new TSlideImage(this);

    FShapeBottom = new QWidget(this);
    FLabelCopias = new QLabel(QStringLiteral("Quantidade"), FShapeBottom);
    FLabelCopias->setGeometry(5, 1, 75, 12);
    QFont small = FLabelCopias->font();
    small.setPointSize(8);
    FLabelCopias->setFont(small);
    FCopiasMenos = new QToolButton(FShapeBottom);
    FCopiasMenos->setObjectName(QStringLiteral("deleteitembutton"));
    FCopiasMenos->setText(QStringLiteral("-"));
    FCopiasMenos->setGeometry(5, 15, 18, 20);
    FCopias = new QLineEdit(QStringLiteral("1"), FShapeBottom);
    FCopias->setAlignment(Qt::AlignCenter);
    FCopias->setGeometry(25, 15, 32, 20);
    FCopiasMais = new QToolButton(FShapeBottom);
    FCopiasMais->setObjectName(QStringLiteral("additembutton"));
    FCopiasMais->setText(QStringLiteral("+"));
    FCopiasMais->setGeometry(59, 15, 18, 20);
    connect(FCopiasMenos, &QToolButton::clicked, this, [this] { ChangeCopias(-1); });
    connect(FCopiasMais, &QToolButton::clicked, this, [this] { ChangeCopias(+1); });
    connect(FCopias, &QLineEdit::editingFinished, this, [this] { CopiasTyped(); });
    FLabelTamanho = new QLabel(FShapeBottom);
    FLabelTamanho->setAlignment(Qt::AlignCenter);
    QFont big = FLabelTamanho->font();
    big.setPointSize(8);
    FLabelTamanho->setFont(big);
    FLabelPapel = new QLabel(FShapeBottom);
    FLabelPapel->setAlignment(Qt::AlignCenter);
    FLabelPapel->setFont(small);
    FimgOk = new QLabel(FShapeBottom);
    FimgOk->setPixmap(icon(QStringLiteral("star_on"), 16));
    FimgOk->setToolTip(QStringLiteral("Resolução suficiente"));
    FimgOk->hide();
    FimgAlert = new QLabel(FShapeBottom);
    FimgAlert->setPixmap(icon(QStringLiteral("star_off"), 16));
    FimgAlert->setToolTip(QStringLiteral("Resolução insuficiente para este recorte"));
    FimgAlert->setStyleSheet(QStringLiteral("background: rgba(255, 0, 0, 90); border-radius: 8px;"));
    FimgAlert->hide();
    FimgRotate = new QLabel(FShapeBottom);
    FimgRotate->setPixmap(icon(QStringLiteral("rotate"), 16));
    FimgRotate->setCursor(Qt::PointingHandCursor);
    FimgRotate->setToolTip(QStringLiteral("Girar o recorte"));
    FimgRotate->installEventFilter(this);
    FimgRotate->hide();

    FLocked = new QWidget(this);
    FLocked->setAttribute(Qt::WA_StyledBackground, true);
    FLocked->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 77);"));
    FLocked->installEventFilter(this);

    buildTabs();
    layoutParts();
    showEntry();
    selectionChanged();
}

TSlideTile::~TSlideTile() = default;

void TSlideTile::setFileName(const QString &name)
{
    FSlide.setFileName(name);
    FLabelFile->setText(QFileInfo(name).fileName());
    FLabelFile->setToolTip(name);
}

QSizeF TSlideTile::imageArea() const
{
    return QSizeF(FPaintBox->width(), FPaintBox->height());
}

void TSlideTile::LoadFile()
{
    applyPicture(TSlide::readPicture(FSlide.FileName(), imageArea(), kImageStroke));
}

void TSlideTile::applyPicture(const TSlidePicture &picture)
{
    if (FSlide.Loaded())
        return;
    FSlide.applyPicture(picture);
    showEntry();
    refreshResolutionIcon();
    FPaintBox->update();
}

void TSlideTile::setSelected(bool value)
{
    // The picture is needed for the crop and the star: the background loader brings it (the
    // tile completes the look when it arrives), or it is read here when there is no loader.
    if (!FSlide.Loaded()) {
        if (onNeedLoad)
            onNeedLoad(this);
        else
            LoadFile();
    }
    if (FSlide.Selected() == value)
        return;
    FSlide.setSelected(value);
    selectionChanged();
    if (OnSelectSlide)
        OnSelectSlide(this, value);
}

void TSlideTile::toggleSelected()
{
    setSelected(!FSlide.Selected());
}

void TSlideTile::setQuantidade(int v)
{
    if (FSlide.setQuantidade(v))
        FCopias->setText(QString::number(FSlide.Quantidade()));
}

void TSlideTile::selectionChanged()
{
    const bool sel = FSlide.Selected();
    FimgCheck->setVisible(sel);
    FLocked->setVisible(!sel);
    if (!sel) {
        FimgOk->hide();
        FimgAlert->hide();
    }
    showEntry();
    if (sel)
        refreshResolutionIcon();
    update();
    FPaintBox->update();
}

void TSlideTile::refreshResolutionIcon()
{
    if (!FSlide.Selected() || !FSlide.Loaded())
        return;
    const bool ok = FSlide.cropResolutionOk();
    FimgOk->setVisible(ok);
    FimgAlert->setVisible(!ok);
}

void TSlideTile::buildTabs()
{
    for (QWidget *w : FTabHeads)
        delete w;
    FTabHeads.clear();
    const auto &entries = FSlide.PrintSizes();
    for (size_t i = 0; i < entries.size(); ++i) {
        const int index = int(i);
        auto *head = new TabHead(FTabs, entries[i].Text(), [this, index] { SelectTab(index); },
                                 [this, index] { CloseTab(index); });
        head->setToolTip(entries[i].Text());
        head->show();
        FTabHeads.push_back(head);
    }
    layoutTabs();
}

void TSlideTile::layoutTabs()
{
    const int n = int(FTabHeads.size());
    const auto places = layoutSlideTabs(FTabs->width(), kBar, n, FSlide.PrintSizeIndex());
    for (int i = 0; i < n; ++i) {
        auto *head = static_cast<TabHead *>(FTabHeads[size_t(i)]);
        const TTabPlace &p = places[size_t(i)];
        head->setGeometry(int(p.x), int(p.y), int(p.width), int(p.height));
        // Opacity through the colours: graphics effects inside the scroll list misplace widgets.
        QColor bg = getStyleColor(scFrame);
        bg.setAlphaF(bg.alphaF() * p.opacity);
        head->setStyleSheet(QStringLiteral("background: %1; border-top-left-radius: 5px; border-top-right-radius: 5px;")
                                .arg(colorCss(bg)));
        head->label()->setStyleSheet(QStringLiteral("background: transparent; color: rgba(255, 255, 255, %1);")
                                         .arg(int(255 * p.opacity)));
        head->setCloseVisible(i == FSlide.PrintSizeIndex() && n >= 2);
    }
    const TTabPlace &add = places.back();
    FBtnAddTab->setGeometry(int(add.x), int(add.y), 20, 20);
    FBtnAddTab->setEnabled(FSlide.canAddPrintSize());
}

void TSlideTile::layoutParts()
{
    const int W = width(), H = height();
    const int inner = kBorder + 5;
    FCheckMark->setGeometry(W - kBorder - 5 - 20, 8, 20, 20);
    FimgCheck->setGeometry(0, 0, 20, 20);
    FBaseHeader->setGeometry(inner, 8, std::max(10, W - kBorder - 5 - 20 - 5 - inner), kBar);
    FBaseHeader->setStyleSheet(QStringLiteral("background: %1;").arg(colorCss(getStyleColor(scFrame))));
    FLabelFile->setGeometry(0, 0, FBaseHeader->width(), FBaseHeader->height());
    FTabs->setGeometry(inner, 8 + kBar + 5, W - 2 * inner, kBar);
    const int bottomTop = H - kBorder - 8 - kBottom;
    FShapeBottom->setGeometry(inner, bottomTop, W - 2 * inner, kBottom);
    const int imageTop = 8 + kBar + 5 + kBar + 1;
    FPaintBox->setGeometry(inner, imageTop, W - 2 * inner, std::max(10, bottomTop - imageTop - 1));
    const int bw = FShapeBottom->width();
    FimgOk->setGeometry(bw - 5 - 16, 1, 16, 16);
    FimgAlert->setGeometry(bw - 5 - 16, 1, 16, 16);
    FimgRotate->setGeometry(bw - 5 - 16, 1 + 16 + 5, 16, 16);
    const int labelX = 5 + 18 + 2 + 32 + 2 + 18 + 4;
    const int labelW = std::max(10, bw - 5 - 16 - 1 - labelX);
    FLabelTamanho->setGeometry(labelX, 0, labelW, kBottom / 2);
    FLabelPapel->setGeometry(labelX, kBottom / 2, labelW, kBottom / 2);
    FLocked->setGeometry(0, 0, W, H);
    FLocked->raise();
    layoutTabs();
}

void TSlideTile::showEntry()
{
    const TPrintSize &e = FSlide.SelectedPrintSize();
    FCopias->setText(QString::number(e.Copias()));
    FLabelTamanho->setText(e.SizeText());
    FLabelPapel->setText(e.PhotoPaper().Acabamento());
    FimgRotate->setVisible(FSlide.Selected() && e.CanCrop());
    if (FSlide.Selected())
        refreshResolutionIcon();
}

void TSlideTile::OnAddNewTab()
{
    if (!FSlide.canAddPrintSize())
        return;
    auto chosen = choosePrintSize ? choosePrintSize(window()) : TfPrintSizes::choosePrintSize(window());
    if (!chosen)
        return;
    FSlide.AddPrintSize(chosen->first, chosen->second);
    FSlide.fitCropToSize();
    buildTabs();
    showEntry();
    FPaintBox->update();
    if (OnSelectSlide)
        OnSelectSlide(this, FSlide.Selected());
}

void TSlideTile::SelectTab(int index)
{
    if (!FSlide.setIndex(index))
        return;
    layoutTabs();
    showEntry();
    FPaintBox->update();
}

void TSlideTile::CloseTab(int index)
{
    if (!FSlide.CloseTab(index))
        return;
    buildTabs();
    showEntry();
    FPaintBox->update();
    if (OnSelectSlide)
        OnSelectSlide(this, FSlide.Selected());
}

void TSlideTile::RotateCrop()
{
    FSlide.RotateCrop();
    refreshResolutionIcon();
    FPaintBox->update();
}

void TSlideTile::ChangeCopias(int delta)
{
    bool ok = false;
    const QString typed = FCopias->text().trimmed();
    const int current = typed.toInt(&ok);
    if (!ok) {
        FCopias->setText(QString::number(FSlide.Quantidade()));
        TLibClient::msgLumivista(QStringLiteral("\"%1\" não é um número inteiro válido.").arg(typed));
        return;
    }
    if (FSlide.SelectedPrintSize().setCopias(current + delta)) {
        FCopias->setText(QString::number(FSlide.Quantidade()));
        if (OnSelectSlide)
            OnSelectSlide(this, FSlide.Selected());
    } else {
        FCopias->setText(QString::number(FSlide.Quantidade()));
    }
}

void TSlideTile::CopiasTyped()
{
    ChangeCopias(0);
}

void TSlideTile::showPreview()
{
    QDialog dlg(window());
    dlg.setWindowTitle(QStringLiteral("Visualização da Imagem"));
    dlg.resize(800, 600);
    auto *v = new QVBoxLayout(&dlg);
    auto *img = new QLabel(&dlg);
    img->setAlignment(Qt::AlignCenter);
    img->setMinimumSize(200, 150);
    QImageReader reader(FSlide.FileName());
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(full.scaled(QSize(1600, 1600), Qt::KeepAspectRatio));
    QImage picture = reader.read();
    if (!picture.isNull() && FSlide.Orientation() != 0)
        picture = picture.transformed(QTransform().rotate(FSlide.Orientation()));
    if (!picture.isNull())
        img->setPixmap(QPixmap::fromImage(picture.scaled(QSize(780, 540), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    v->addWidget(img, 1);
    auto *close = new QPushButton(QStringLiteral("Fechar"), &dlg);
    connect(close, &QPushButton::clicked, &dlg, &QDialog::accept);
    v->addWidget(close, 0, Qt::AlignRight);
    dlg.exec();
}

void TSlideTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), getStyleColor(scCardBackground));
    p.fillRect(QRect(3, height() - 2, width() - 3, 2), QColor(0, 0, 0, 70)); // a light shadow
    p.fillRect(QRect(width() - 2, 3, 2, height() - 3), QColor(0, 0, 0, 70));
    QPen pen(FSlide.Selected() ? getStyleColor(scSelectedFrame) : getStyleColor(scFrame));
    pen.setWidth(kBorder);
    p.setPen(pen);
    p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

void TSlideTile::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

bool TSlideTile::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            if (watched == FCheckMark || watched == FLocked) {
                toggleSelected();
                return true;
            }
            if (watched == FLabelFile) {
                showPreview();
                return true;
            }
            if (watched == FimgRotate) {
                RotateCrop();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- picture ------------------------------------------------------------------------------------

TSlideImage::TSlideImage(TSlideTile *tile) : QWidget(tile), m_tile(tile)
{
    setMouseTracking(false);
}

QPointF TSlideImage::thumbOrigin() const
{
    const QSizeF t = m_tile->slide().ThumbnailSize();
    return QPointF(std::round((width() - t.width()) / 2), std::round((height() - t.height()) / 2));
}

bool TSlideImage::cropActive() const
{
    const TSlide &s = m_tile->slide();
    return s.Loaded() && s.Selected() && s.SelectedPrintSize().CanCrop();
}

QRectF TSlideImage::cropOnScreen() const
{
    return m_tile->slide().SelectedPrintSize().CropRect().translated(thumbOrigin());
}

void TSlideImage::paintEvent(QPaintEvent *)
{
    TSlide &s = m_tile->slide();
    if (!s.Loaded()) {
        if (m_tile->onNeedLoad)
            m_tile->onNeedLoad(m_tile);
        else
            m_tile->LoadFile();
        if (!s.Loaded())
            return;
    }
    QPainter p(this);
    const QPointF origin = thumbOrigin();
    const QImage &thumb = s.Thumbnail();
    if (cropActive()) {
        p.setOpacity(0.5);
        p.drawImage(origin, thumb);
        p.setOpacity(1);
        const QRectF crop = s.SelectedPrintSize().CropRect();
        p.drawImage(crop.translated(origin), thumb, crop);
        QPen pen(QColor(0, 255, 0));
        pen.setStyle(Qt::DotLine);
        pen.setWidth(1);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(crop.translated(origin).adjusted(0, 0, -1, -1));
        if (m_hint) {
            p.setPen(Qt::white);
            p.drawText(crop.translated(origin), Qt::AlignCenter | Qt::TextWordWrap, hintText());
        }
    } else {
        p.drawImage(origin, thumb);
    }
}

void TSlideImage::mousePressEvent(QMouseEvent *event)
{
    TSlide &s = m_tile->slide();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QPointF pos = event->position();
    if (!cropActive() || !cropOnScreen().contains(pos)) {
        if (event->button() == Qt::LeftButton && !s.Selected())
            m_tile->toggleSelected();
        return;
    }
    const QPointF inRect = pos - cropOnScreen().topLeft();
    if (event->button() == Qt::LeftButton) {
        if (ctrl) {
            s.grabCrop(inRect);
            m_dragging = true;
        } else {
            m_hint = true;
            update();
        }
    } else if (event->button() == Qt::RightButton && ctrl) {
        m_tile->RotateCrop();
    }
}

void TSlideImage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton) || !(event->modifiers() & Qt::ControlModifier))
        return;
    m_tile->slide().moveCrop(event->position() - cropOnScreen().topLeft());
    update();
}

void TSlideImage::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    if (m_hint) {
        m_hint = false;
        update();
    }
}

void TSlideImage::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || !cropActive()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_tile->slide().wheelCrop(event->angleDelta().y())) {
        m_tile->refreshResolutionIcon();
        update();
    }
}

void TSlideImage::leaveEvent(QEvent *)
{
    if (m_hint) {
        m_hint = false;
        update();
    }
}
