/*
 * Lays out, drives and paints one photo tile of the print browser, and opens a larger crop viewer.
 * TTileGeometry derives every rectangle from the tile size and the slide's print sizes. TSlideTile
 * changes its TSlide on clicks and typing, reports through onChanged and OnSelectSlide, and asks
 * onNeedLoad for the picture when ticking needs it. paint() uses the same geometry, and shows()
 * decides which parts are drawn. The viewer reads a larger upright picture on a worker thread and
 * draws the crop over it.
 */
#include "SlideTile.h"

#include "Orientation.h"
#include "PictureLoader.h"
#include "ImageProbe.h"
#include "uLibClient.h"
#include "uPrintSizesForm.h"
#include "uStyle.h"

#include <QDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <map>

// ---- geometry -----------------------------------------------------------------------------------

TTileGeometry::TTileGeometry(QSize t) : tile(t)
{
    const int W = t.width(), H = t.height();
    const int inner = kBorder + 5;
    // The tick box is a 20 px square at the right, 5 px inside the border. The header ends 5 px
    // before the tick box and is at least 10 px wide.
    tickBox = QRect(W - kBorder - 5 - 20, 8, 20, 20);
    header = QRect(inner, 8, std::max(10, W - kBorder - 5 - 20 - 5 - inner), kBar);
    tabStrip = QRect(inner, 8 + kBar + 5, W - 2 * inner, kBar);
    const int bottomTop = H - kBorder - 8 - kBottom;
    bottom = QRect(inner, bottomTop, W - 2 * inner, kBottom);
    // The image area runs from below the tab strip to one pixel above the bottom strip, and is at
    // least 10 px high however small the tile is.
    const int imageTop = 8 + kBar + 5 + kBar + 1;
    image = QRect(inner, imageTop, W - 2 * inner, std::max(10, bottomTop - imageTop - 1));
    const int bw = bottom.width();
    const QPoint b = bottom.topLeft();
    // The star and the rotate icon stack at the right end of the bottom strip, the rotate icon 21
    // px lower.
    star = QRect(b + QPoint(bw - 5 - 16, 1), QSize(16, 16));
    rotate = QRect(b + QPoint(bw - 5 - 16, 1 + 16 + 5), QSize(16, 16));
    copiesLabel = QRect(b + QPoint(5, 1), QSize(75, 12));
    copiesMinus = QRect(b + QPoint(5, 15), QSize(18, 20));
    copies = QRect(b + QPoint(25, 15), QSize(32, 20));
    copiesPlus = QRect(b + QPoint(59, 15), QSize(18, 20));
    // The copies row takes minus at 5..23, the field at 25..57 and plus at 59..77, then a 4 px
    // gap, so labelX is 81. With a bottom strip 200 wide, labelW is 200 - 22 - 81 = 97.
    const int labelX = 5 + 18 + 2 + 32 + 2 + 18 + 4;
    const int labelW = std::max(10, bw - 5 - 16 - 1 - labelX);
    sizeLabel = QRect(b + QPoint(labelX, 0), QSize(labelW, kBottom / 2));
    paperLabel = QRect(b + QPoint(labelX, kBottom / 2), QSize(labelW, kBottom / 2));
}

std::vector<QRect> TTileGeometry::tabs(const TSlide &slide) const
{
    std::vector<QRect> out;
    const auto places = layoutSlideTabs(tabStrip.width(), kBar, int(slide.PrintSizes().size()),
                                        slide.PrintSizeIndex());
    // The last place belongs to the add tab (see addTab()), so the loop stops before it; tab i is
    // drawn for print size i.
    for (size_t i = 0; i + 1 < places.size(); ++i)
        out.emplace_back(tabStrip.left() + int(places[i].x), tabStrip.top() + int(places[i].y),
                         int(places[i].width), int(places[i].height));
    return out;
}

QRect TTileGeometry::addTab(const TSlide &slide) const
{
    const auto places = layoutSlideTabs(tabStrip.width(), kBar, int(slide.PrintSizes().size()),
                                        slide.PrintSizeIndex());
    const TTabPlace &p = places.back();
    // The add tab takes only the place's position and is always 20 by 20.
    return QRect(tabStrip.left() + int(p.x), tabStrip.top() + int(p.y), 20, 20);
}

QRect TTileGeometry::tabClose(const TSlide &slide) const
{
    if (slide.PrintSizes().size() < 2)
        return {};
    const QRect tab = tabs(slide).at(size_t(slide.PrintSizeIndex()));
    return QRect(tab.right() - tab.height() + 1, tab.top(), tab.height(), tab.height());
}

QPointF TTileGeometry::thumbOrigin(const TSlide &slide) const
{
    const QSizeF t = slide.ThumbnailSize();
    // Centres the thumbnail in the image area, rounded to whole pixels. A 150-wide thumbnail in a
    // 180-wide area starts 15 px in; a thumbnail larger than the area gets a negative offset.
    return QPointF(image.left() + std::round((image.width() - t.width()) / 2),
                   image.top() + std::round((image.height() - t.height()) / 2));
}

QRectF TTileGeometry::crop(const TSlide &slide) const
{
    // The crop rect is in thumbnail coordinates, and shifting it by the thumbnail origin puts it
    // in tile coordinates.
    return slide.SelectedPrintSize().CropRect().translated(thumbOrigin(slide));
}

// ---- the tile's state and actions ---------------------------------------------------------------

TSlideTile::TSlideTile(QSize size, const TTamanhos &PhotoSize, const TAcabamento &PhotoPaper, bool CanCrop)
    : FSlide(PhotoSize, PhotoPaper, CanCrop), FSize(size)
{
}

QString TSlideTile::labelFile() const
{
    return QFileInfo(FSlide.FileName()).fileName();
}

QSizeF TSlideTile::imageArea() const
{
    return QSizeF(geometry().image.size());
}

void TSlideTile::changed()
{
    if (onChanged)
        onChanged(this);
}

void TSlideTile::recount()
{
    if (OnSelectSlide)
        OnSelectSlide(this, FSlide.Selected());
}

// Reads on the calling thread; setSelected() uses this when no onNeedLoad is set.
void TSlideTile::LoadFile()
{
    applyPicture(TSlide::readPicture(FSlide.FileName(), imageArea(), kImageStroke));
}

void TSlideTile::applyPicture(const TSlidePicture &picture)
{
    // A preview only stands in for a missing picture; the decoded one is final.
    if (FSlide.Decoded() || (picture.preview && FSlide.Loaded()))
        return;
    // Applying a picture may change the selection, so the counter is told only when it did.
    const bool wasSelected = FSlide.Selected();
    FSlide.applyPicture(picture);
    changed();
    if (wasSelected != FSlide.Selected())
        recount();
}

void TSlideTile::setSelected(bool value)
{
    // A refused photo can be unticked but never ticked.
    if (value && FSlide.Refused())
        return;
    // The picture is needed for the crop and the star: the background loader brings it (the
    // tile completes its look when it arrives), or it is read here when there is no loader.
    if (!FSlide.Decoded()) {
        if (onNeedLoad)
            onNeedLoad(this);
        else
            LoadFile();
    }
    // Nothing is reported when the value is unchanged or when the slide refuses the change.
    if (FSlide.Selected() == value || !FSlide.setSelected(value))
        return;
    changed();
    recount();
}

void TSlideTile::toggleSelected()
{
    setSelected(!FSlide.Selected());
}

void TSlideTile::setQuantidade(int v)
{
    if (FSlide.setQuantidade(v)) {
        changed();
        recount();
    }
}

void TSlideTile::OnAddNewTab(QWidget *dialogParent)
{
    if (!FSlide.canAddPrintSize())
        return;
    // A choosePrintSize callback, when set, replaces the standard print-size form. The slide is
    // checked again before anything is added.
    auto chosen = choosePrintSize ? choosePrintSize(dialogParent) : TfPrintSizes::choosePrintSize(dialogParent);
    if (!chosen || !FSlide.canAddPrintSize())
        return;
    FSlide.AddPrintSize(chosen->first, chosen->second);
    FSlide.fitCropToSize();
    changed();
    recount();
}

void TSlideTile::SelectTab(int index)
{
    // Switching tabs repaints but does not recount.
    if (FSlide.setIndex(index))
        changed();
}

void TSlideTile::CloseTab(int index)
{
    if (!FSlide.CloseTab(index))
        return;
    changed();
    recount();
}

void TSlideTile::RotateCrop()
{
    FSlide.RotateCrop();
    changed();
}

void TSlideTile::ChangeCopias(int delta)
{
    // The request is the slide's Quantidade() plus delta, so 3 with delta -1 asks for 2.
    // setCopias() decides whether the new count is accepted.
    if (FSlide.SelectedPrintSize().setCopias(FSlide.Quantidade() + delta)) {
        changed();
        recount();
    }
}

void TSlideTile::typeCopias(const QString &text)
{
    bool ok = false;
    const QString typed = text.trimmed();
    // Surrounding spaces are ignored, so " 4 " gives 4. Text that is not an integer shows a
    // message and leaves the copies unchanged.
    const int value = typed.toInt(&ok);
    if (!ok) {
        TLibClient::msgLumivista(QStringLiteral("\"%1\" não é um número inteiro válido.").arg(typed));
        return;
    }
    setQuantidade(value); // 1 to 100; anything else keeps the copies
}

bool TSlideTile::shows(TTilePart part) const
{
    const bool sel = FSlide.Selected();
    // Crop and rotate need a ticked, loaded slide whose selected entry can crop. The two stars
    // split ticked, loaded slides by cropResolutionOk(), so at most one of them shows.
    const bool crops = FSlide.Loaded() && FSlide.SelectedPrintSize().CanCrop();
    switch (part) {
    case TTilePart::Cover:
        return !sel;
    case TTilePart::Crop:
    case TTilePart::Rotate:
        return sel && crops;
    case TTilePart::StarOn:
        return sel && FSlide.Loaded() && FSlide.cropResolutionOk();
    case TTilePart::StarOff:
        return sel && FSlide.Loaded() && !FSlide.cropResolutionOk();
    case TTilePart::TabClose:
        return FSlide.PrintSizes().size() >= 2;
    case TTilePart::Refused:
        return FSlide.Refused();
    case TTilePart::None:
        return false;
    // Any part not listed here always shows.
    default:
        return true;
    }
}

// ---- painting -----------------------------------------------------------------------------------

namespace {

// The built-in pictures every tile draws, loaded once (drawn scaled into their rectangles).
const QPixmap &icon(const QString &name)
{
    // Each name is loaded once, on first use. std::map keeps references valid across later
    // inserts, so the returned reference stays usable.
    static std::map<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, loadResourceBitmap(name)).first;
    return it->second;
}

QColor textColor()
{
    return QGuiApplication::palette().color(QPalette::WindowText);
}

void button(QPainter &p, const QRect &r, const QString &text, bool enabled = true)
{
    p.save();
    p.setPen(QColor(0, 0, 0, enabled ? 90 : 40));
    p.setBrush(enabled ? getStyleColor(scFrame) : getStyleColor(scFrame).lighter(150));
    // The half-pixel inset puts the 1 px outline on pixel centres, inside r.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(enabled ? Qt::white : QColor(255, 255, 255, 150));
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

void TSlideTile::paint(QPainter &p, bool current, bool hint) const
{
    const TTileGeometry g = geometry();
    const QRect all(QPoint(0, 0), FSize);
    const bool sel = FSlide.Selected();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(all, getStyleColor(scCardBackground));
    // Two 2 px strips along the bottom and right edges, starting 3 px in, form the drop shadow.
    p.fillRect(QRect(3, FSize.height() - 2, FSize.width() - 3, 2), QColor(0, 0, 0, 70)); // shadow
    p.fillRect(QRect(FSize.width() - 2, 3, 2, FSize.height() - 3), QColor(0, 0, 0, 70));
    QPen border(sel ? getStyleColor(scSelectedFrame) : getStyleColor(scFrame));
    border.setWidth(TTileGeometry::kBorder);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(all).adjusted(1.5, 1.5, -1.5, -1.5));

    // Header with the file name, and the tick box.
    p.fillRect(g.header, getStyleColor(scFrame));
    p.setPen(Qt::white);
    p.drawText(g.header, Qt::AlignCenter, p.fontMetrics().elidedText(labelFile(), Qt::ElideMiddle, g.header.width() - 6));
    p.setPen(Qt::gray);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(g.tickBox).adjusted(0.5, 0.5, -0.5, -0.5));
    if (sel)
        p.drawPixmap(g.tickBox.adjusted(1, 1, -1, -1), icon(QStringLiteral("checkmark")));

    // Tabs: one per entry, the selected one full height and opaque, then the add tab.
    const auto tabs = g.tabs(FSlide);
    QFont small = p.font();
    small.setPointSize(8);
    for (size_t i = 0; i < tabs.size(); ++i) {
        const bool on = int(i) == FSlide.PrintSizeIndex();
        QColor bg = getStyleColor(scFrame);
        // Unselected tabs are drawn at half the frame colour's alpha.
        bg.setAlphaF(bg.alphaF() * (on ? 1 : 0.5));
        QPainterPath path;
        path.addRoundedRect(QRectF(tabs[i]), 5, 5);
        // Joining the rounded rect with a plain rect over its lower half, then simplifying, rounds
        // only the top corners.
        path.addRect(QRectF(tabs[i]).adjusted(0, tabs[i].height() / 2.0, 0, 0));
        p.fillPath(path.simplified(), bg);
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, on ? 255 : 128));
        QRect textRect = tabs[i];
        // On the selected tab, when a close box exists, the label stops short of the box.
        if (on && FSlide.PrintSizes().size() >= 2)
            textRect.setRight(g.tabClose(FSlide).left() - 1);
        const QString text = FSlide.PrintSizes()[i].Text();
        p.drawText(textRect, Qt::AlignCenter, p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width() - 4));
        if (on && FSlide.PrintSizes().size() >= 2)
            p.drawText(g.tabClose(FSlide), Qt::AlignCenter, QStringLiteral("×"));
    }
    button(p, g.addTab(FSlide), QStringLiteral("+"), FSlide.canAddPrintSize());

    // The picture, faded outside the crop of a ticked tile.
    if (FSlide.Loaded()) {
        const QPointF origin = g.thumbOrigin(FSlide);
        const QImage &thumb = FSlide.Thumbnail();
        // The whole picture is drawn at half opacity and the crop part again at full opacity over
        // it, so only the cut-away margin looks faded.
        if (shows(TTilePart::Crop)) {
            p.setOpacity(0.5);
            p.drawImage(origin, thumb);
            p.setOpacity(1);
            const QRectF crop = FSlide.SelectedPrintSize().CropRect();
            p.drawImage(crop.translated(origin), thumb, crop);
            QPen pen(QColor(0, 255, 0));
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Shrunk by one pixel so that the dotted outline lies inside the crop.
            p.drawRect(crop.translated(origin).adjusted(0, 0, -1, -1));
            if (hint) {
                p.setPen(Qt::white);
                p.drawText(crop.translated(origin), Qt::AlignCenter | Qt::TextWordWrap, cropHintText());
            }
        } else {
            p.drawImage(origin, thumb);
        }
        // The refused banner is a 22 px strip over the bottom of the image area, drawn only when a
        // picture is loaded.
        if (FSlide.Refused()) {
            const QRect banner(g.image.left(), g.image.bottom() - 22, g.image.width(), 22);
            p.fillRect(banner, QColor(170, 0, 0, 220));
            p.setPen(Qt::white);
            p.setFont(small);
            p.drawText(banner, Qt::AlignCenter, QStringLiteral("Foto recusada"));
        }
    }

    // Bottom: copies, size and paper, the star and the rotate icon of the selected entry.
    p.setFont(small);
    p.setPen(textColor());
    p.drawText(g.copiesLabel, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quantidade"));
    button(p, g.copiesMinus, QStringLiteral("-"));
    button(p, g.copiesPlus, QStringLiteral("+"));
    p.setPen(Qt::gray);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(g.copies).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::black);
    p.drawText(g.copies, Qt::AlignCenter, copiasText());
    p.setPen(textColor());
    p.drawText(g.sizeLabel, Qt::AlignCenter, labelTamanho());
    p.drawText(g.paperLabel, Qt::AlignCenter, p.fontMetrics().elidedText(labelPapel(), Qt::ElideRight, g.paperLabel.width()));
    if (shows(TTilePart::StarOn)) {
        p.drawPixmap(g.star, icon(QStringLiteral("star_on")));
    } else if (shows(TTilePart::StarOff)) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0, 90));
        p.drawEllipse(g.star);
        p.drawPixmap(g.star, icon(QStringLiteral("star_off")));
    }
    if (shows(TTilePart::Rotate))
        p.drawPixmap(g.rotate, icon(QStringLiteral("rotate")));

    // The cover of an unticked tile, and the keyboard's tile.
    if (!sel)
        p.fillRect(all, QColor(128, 128, 128, 77));
    // The grey cover is drawn after every other part, so it dims the whole unticked tile. The
    // keyboard ring comes last so that it is not dimmed.
    if (current) {
        QPen ring(getStyleColor(scSelectedFrame).darker(130));
        ring.setWidth(2);
        ring.setStyle(Qt::DashLine);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(all).adjusted(5, 5, -5, -5));
    }
    p.restore();
}

// ---- the crop viewer ----------------------------------------------------------------------------

namespace {

// The picture upright at a size for the screen, read on a worker thread.
class TCropViewer : public QDialog
{
public:
    // The crop, the thumbnail size and whether to show the crop are copied when the viewer opens,
    // so later changes to the slide do not reach it.
    TCropViewer(const TSlide &slide, QWidget *parent) : QDialog(parent), m_crop(slide.SelectedPrintSize().CropRect()),
        m_thumb(slide.ThumbnailSize()), m_showCrop(slide.Selected() && slide.SelectedPrintSize().CanCrop())
    {
        setWindowTitle(QStringLiteral("Visualização da Imagem"));
        resize(800, 600);
        auto *v = new QVBoxLayout(this);
        m_picture = new QLabel(QStringLiteral("Carregando ..."), this);
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setMinimumSize(200, 150);
        v->addWidget(m_picture, 1);
        auto *close = new QPushButton(QStringLiteral("Fechar"), this);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        v->addWidget(close, 0, Qt::AlignRight);
        close->setDefault(true);
        // finished is delivered on the dialog's thread, so show() may touch the label.
        connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] { show(m_watcher.result()); });
        const QString path = slide.FileName();
        // Only the path is captured, so the read on the worker thread touches no part of the
        // slide.
        m_watcher.setFuture(QtConcurrent::run([path] {
            return PictureLoader::uprightThumbnail(path, QSize(1600, 1600));
        }));
    }
    // Closing the viewer before the read ends blocks here until the read finishes.
    ~TCropViewer() override { m_watcher.waitForFinished(); }

private:
    void show(QImage picture)
    {
        if (picture.isNull()) {
            m_picture->setText(QStringLiteral("Não foi possível abrir a imagem."));
            return;
        }
        picture = picture.scaled(QSize(780, 540), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (m_showCrop && m_thumb.width() > 0 && m_thumb.height() > 0) {
            // The selected entry's crop over the picture, what is cut away faded.
            const double sx = picture.width() / m_thumb.width(), sy = picture.height() / m_thumb.height();
            const QRectF crop(m_crop.x() * sx, m_crop.y() * sy, m_crop.width() * sx, m_crop.height() * sy);
            QPainter p(&picture);
            QPainterPath outside;
            outside.addRect(QRectF(picture.rect()));
            QPainterPath inside;
            inside.addRect(crop);
            // Everything outside the crop gets a translucent white veil.
            p.fillPath(outside.subtracted(inside), QColor(255, 255, 255, 130));
            QPen pen(QColor(0, 200, 0));
            pen.setWidth(2);
            p.setPen(pen);
            p.drawRect(crop);
        }
        m_picture->setPixmap(QPixmap::fromImage(picture));
    }

    QRectF m_crop;
    QSizeF m_thumb;
    bool m_showCrop;
    QLabel *m_picture;
    QFutureWatcher<QImage> m_watcher;
};

} // namespace

void TSlideTile::showPreview(QWidget *parent)
{
    // exec() runs the dialog modally and returns when it closes, so the viewer lives on the stack
    // only for that time.
    TCropViewer viewer(FSlide, parent);
    viewer.exec();
}
