/*
 * Paints order-item cards and sheet pictures, and keeps a set of cards placed and supplied with
 * thumbnails. TItemCards::setItems creates one TItemCard per item under the content widget, places
 * them through relayout, shows them, then starts a ThumbnailBatch. The batch's callback hands each
 * picture to the card at the same index and counts FPending down until loaded is emitted.
 * TItemCard paints its frame and two text bands, and once a picture has arrived, the thumbnail or
 * the built-in no-image bitmap fitted between the bands. TImagePreview stretches its picture over
 * the whole widget.
 */
#include "uItemCards.h"

#include "ThumbnailBatch.h"
#include "uStyle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace {

constexpr int kBorder = 2;
constexpr int kBandMargin = 3;
constexpr int kTopBand = 25;
constexpr int kBottomBand = 20;
constexpr int kPictureMargin = 2;
constexpr int kThumbBox = 150;

// Loaded on the first call only, as a function-local static, and shared by reference by every
// card.
const QPixmap &noImagePixmap()
{
    static const QPixmap pixmap = loadResourceBitmap(QStringLiteral("no_image"));
    return pixmap;
}

// Draws `image` (or the pixmap) as large as fits in `area`, proportions kept, centred.
QRect fitted(QSize source, const QRect &area)
{
    // An empty source gives an empty rectangle. Otherwise, for example, 300x200 into a 146x120
    // area scales to 146x97, offset by 0 across and (120-97)/2 = 11 down.
    if (source.isEmpty())
        return {};
    const QSize s = source.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2,
                 s.width(), s.height());
}

// Draws `text` inside `rect` at 9 points when it fits, otherwise at the largest smaller size (down
// to 6 points) at which it fits, wrapping anywhere when `wrap`; what still does not fit is elided in
// the middle, so both ends of a file name stay readable.
void drawFitted(QPainter &p, const QRect &rect, const QString &text, bool wrap)
{
    QFont f = p.font();
    const int flags = Qt::AlignCenter | (wrap ? Qt::TextWrapAnywhere : 0);
    // Tries 9, 8, 7 and 6 points in turn and draws at the first size whose bounding box fits both
    // the width and the height of rect.
    for (int pt = 9; pt >= 6; --pt) {
        f.setPointSize(pt);
        const QFontMetrics fm(f);
        const QRect need = fm.boundingRect(rect, flags, text);
        if (need.width() <= rect.width() && need.height() <= rect.height()) {
            p.setFont(f);
            p.drawText(rect, flags, text);
            return;
        }
    }
    // After the loop the font is left at 6 points. This last try drops wrapping and draws one
    // elided line.
    p.setFont(f);
    p.drawText(rect, Qt::AlignCenter, QFontMetrics(f).elidedText(text, Qt::ElideMiddle, rect.width()));
}

} // namespace

// ---- TItemCard ---------------------------------------------------------------------------------

TItemCard::TItemCard(const LocalOrders::ItemCartao &item, QWidget *parent) : QWidget(parent), FItem(item)
{
    setFixedSize(LocalOrders::kCardWidth, LocalOrders::kCardHeight);
    setToolTip(item.arquivo);
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
}

void TItemCard::setPicture(const QImage &image)
{
    FThumb = image;
    // FLoaded is set even for a null image, so paintEvent then shows the no-image bitmap instead
    // of an empty area.
    FLoaded = true;
    update();
}

QRect TItemCard::topBand() const
{
    return QRect(kBandMargin, kBandMargin, width() - 2 * kBandMargin, kTopBand);
}

QRect TItemCard::bottomBand() const
{
    return QRect(kBandMargin, height() - kBandMargin - kBottomBand, width() - 2 * kBandMargin, kBottomBand);
}

QRect TItemCard::pictureArea() const
{
    const QRect top = topBand();
    const QRect bottom = bottomBand();
    // With margins 3 and 2 the picture starts at y = 3+25+2 = 30 and ends 2 above the bottom band.
    // A card 190 high gets 190-23-2-30 = 135 pixels.
    return QRect(kPictureMargin, top.bottom() + 1 + kPictureMargin, width() - 2 * kPictureMargin,
                 bottom.top() - kPictureMargin - (top.bottom() + 1 + kPictureMargin));
}

void TItemCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor fill = getStyleColor(scCardBackground);
    const QColor frame = getStyleColor(scFrame);
    p.fillRect(rect(), fill);
    QPen pen(frame, kBorder);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The pen is centred on the outline, so the rectangle is inset by half the border to keep the
    // whole 2-pixel line inside the widget.
    p.drawRect(QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0));

    p.fillRect(topBand(), fill);
    p.fillRect(bottomBand(), fill);
    // Text is white on a dark fill (lightness below 128) and black otherwise.
    p.setPen(fill.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
    drawFitted(p, topBand(), FItem.nomeArq, true);
    drawFitted(p, bottomBand(), FItem.legenda, false);

    // Until setPicture is called, only the frame and the two bands are drawn.
    if (!FLoaded)
        return;
    const QRect area = pictureArea();
    if (!FThumb.isNull()) {
        p.drawImage(fitted(FThumb.size(), area), FThumb);
    } else if (!noImagePixmap().isNull()) {
        const QPixmap &ni = noImagePixmap();
        // The logical size is used, so a high-density bitmap fits by its on-screen size rather
        // than its pixel count.
        p.drawPixmap(fitted(ni.deviceIndependentSize().toSize(), area), ni);
    }
}

// ---- TItemCards --------------------------------------------------------------------------------

TItemCards::TItemCards(QWidget *content, std::function<int()> boxWidth, QObject *parent)
    : QObject(parent), FContent(content), FBoxWidth(std::move(boxWidth))
{
}

TItemCards::~TItemCards()
{
    // The batch is destroyed explicitly first; its callback captures this and indexes lstImagens.
    FBatch.reset();
}

void TItemCards::clear()
{
    // The batch goes before the cards, since its callback indexes the card list by position.
    FBatch.reset();
    FPending = 0;
    for (TItemCard *c : lstImagens)
        delete c;
    lstImagens.clear();
}

void TItemCards::setItems(const std::vector<LocalOrders::ItemCartao> &items)
{
    clear();
    // FContent is a QPointer; once the content widget is gone, no cards are made and loaded is not
    // emitted.
    if (!FContent)
        return;
    QStringList files;
    lstImagens.reserve(items.size());
    for (const LocalOrders::ItemCartao &item : items) {
        auto *card = new TItemCard(item, FContent);
        lstImagens.push_back(card);
        files << item.arquivo;
    }
    relayout();
    for (TItemCard *c : lstImagens)
        c->show();
    FPending = int(lstImagens.size());
    // With no items, loaded is emitted at once, from inside setItems.
    if (FPending == 0) {
        emit loaded();
        return;
    }
    FBatch = std::make_unique<ThumbnailBatch>(files, QSize(kThumbBox, kThumbBox), [this](int i, const QImage &image) {
        // The index matches the position in files, which is the card order; indices outside the
        // list are ignored.
        if (i < 0 || size_t(i) >= lstImagens.size())
            return;
        lstImagens[size_t(i)]->setPicture(image);
        if (--FPending == 0)
            emit loaded();
    });
}

void TItemCards::relayout()
{
    // Without a width callback, the cards are placed against a width of 0.
    const std::vector<QPoint> pos = LocalOrders::posicoesCartoes(count(), FBoxWidth ? FBoxWidth() : 0);
    for (size_t i = 0; i < lstImagens.size(); ++i)
        lstImagens[i]->move(pos[i]);
}

bool TItemCards::allLoaded() const
{
    return FPending == 0;
}

int TItemCards::extentHeight() const
{
    int h = 0;
    for (const TItemCard *c : lstImagens)
        h = std::max(h, c->geometry().bottom() + 1 + LocalOrders::kCardGap);
    return h;
}

int TItemCards::extentWidth() const
{
    int w = 0;
    for (const TItemCard *c : lstImagens)
        w = std::max(w, c->geometry().right() + 1 + LocalOrders::kCardGap);
    return w;
}

// ---- TImagePreview -----------------------------------------------------------------------------

TImagePreview::TImagePreview(QWidget *parent) : QWidget(parent) {}

void TImagePreview::setBitmap(const QImage &image)
{
    FBitmap = image;
    update();
}

void TImagePreview::paintEvent(QPaintEvent *)
{
    // A null bitmap draws nothing, leaving only the widget's background.
    if (FBitmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawing into rect() stretches the picture to the widget's size without keeping its
    // proportions.
    p.drawImage(rect(), FBitmap);
}
