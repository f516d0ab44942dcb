/*
 * A scroll area that paints every folder header and picture tile itself instead of holding a
 * widget per picture. setItems keeps the items and, for the tile items, a tile list (m_tiles) plus
 * each tile's item position (m_tileItem). relayout asks BrowserLayout for positions, fills
 * m_itemRects and the scroll range, and announces the visible tile range so the owner can queue
 * pictures. Painting, hit testing through partAt, and keyboard moves all work in content
 * coordinates, which are the viewport position plus the scroll bar value, and they hand clicks and
 * keys to the tile's own methods. One QLineEdit over a tile's copies box is reused for typed copy
 * counts; m_editorTile holds the tile it edits, or -1.
 */
#include "uBrowserView.h"

#include "BrowserLayout.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

TBrowserView::TBrowserView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The layout wraps tiles to the viewport's width, so only vertical scrolling is needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Without mouse tracking, mouseMoveEvent arrives only while a button is held, which is all a
    // crop drag needs.
    viewport()->setMouseTracking(false);
    verticalScrollBar()->setSingleStep(20);
    // The editor is a child of the viewport, so its geometry is given in viewport coordinates.
    m_editor = new QLineEdit(viewport());
    m_editor->setAlignment(Qt::AlignCenter);
    m_editor->hide();
    connect(m_editor, &QLineEdit::editingFinished, this, [this] { closeCopiesEditor(true); });
    // The filter catches Escape and Enter before the editor or the view acts on them.
    m_editor->installEventFilter(this);
}

void TBrowserView::setItems(std::vector<Item> items, QSize tileSize)
{
    // The editor is closed without applying, because its tile index refers to the list being
    // replaced.
    closeCopiesEditor(false);
    m_items = std::move(items);
    m_tileSize = tileSize;
    m_tiles.clear();
    m_tileItem.clear();
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].tile) {
            m_tiles.push_back(m_items[i].tile);
            m_tileItem.push_back(int(i));
        }
    }
    // The keyboard starts on the first tile, or -1 when there are no tiles; any drag or hint in
    // progress is forgotten.
    m_current = m_tiles.empty() ? -1 : 0;
    m_hintTile = m_dragTile = -1;
    relayout();
}

void TBrowserView::clear()
{
    setItems({}, m_tileSize);
}

void TBrowserView::relayout()
{
    const double Wl = viewport()->width();
    const double sw = m_tileSize.width(), sh = m_tileSize.height();
    std::vector<BrowserLayout::Item> kinds;
    kinds.reserve(m_items.size());
    for (const Item &it : m_items)
        kinds.push_back(it.tile ? BrowserLayout::Item::Slide : BrowserLayout::Item::Header);
    const auto places = BrowserLayout::place(Wl, sw, sh, kinds);
    const BrowserLayout::Columns c = BrowserLayout::columns(Wl, sw);
    m_itemRects.assign(m_items.size(), QRect());
    m_headers.clear();
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].tile) {
            m_itemRects[i] = QRect(QPoint(int(places[i].x()), int(places[i].y())), m_tileSize);
        } else {
            // A header spans the layout's row width, but never less than one tile's width.
            m_itemRects[i] = QRect(int(places[i].x()), int(places[i].y()), int(std::max(c.R, sw)),
                                   int(BrowserLayout::kHeaderHeight));
            m_headers.push_back({m_items[i].header, m_items[i].headerToolTip, m_items[i].border, m_itemRects[i]});
        }
    }
    m_contentHeight = m_items.empty() ? 0 : int(BrowserLayout::contentHeight(Wl, sw, sh, kinds));
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));
    // The range lets the bottom of the content reach the bottom of the viewport: 2000 px of
    // content in a 600 px viewport scrolls from 0 to 1400.
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    viewport()->update();
    announceVisible();
}

TSlideTile *TBrowserView::tileAt(int index) const
{
    // Returns null for any index outside the list, including -1, which callers pass for "no
    // current tile", "no drag" and "no hint".
    return index >= 0 && index < int(m_tiles.size()) ? m_tiles[size_t(index)] : nullptr;
}

int TBrowserView::indexOf(const TSlideTile *tile) const
{
    // A linear scan; a tile that is not in the list gives -1.
    for (size_t i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i] == tile)
            return int(i);
    return -1;
}

QRect TBrowserView::tileRect(int index) const
{
    if (index < 0 || index >= int(m_tiles.size()))
        return {};
    return m_itemRects[size_t(m_tileItem[size_t(index)])];
}

int TBrowserView::scrollY() const
{
    return verticalScrollBar()->value();
}

// Returns {0, -1} when no tile meets the viewport, which callers treat as an empty range.
std::pair<int, int> TBrowserView::visibleTiles() const
{
    const QRect screen(0, scrollY(), viewport()->width(), viewport()->height());
    int first = -1, last = -2;
    // Tiles run down the list: find the first one that reaches the screen, then go on while they
    // still start above its bottom.
    auto it = std::lower_bound(m_tileItem.begin(), m_tileItem.end(), screen.top(), [this](int item, int top) {
        return m_itemRects[size_t(item)].bottom() < top;
    });
    for (int i = int(it - m_tileItem.begin()); i < int(m_tiles.size()); ++i) {
        const QRect r = tileRect(i);
        if (r.top() > screen.bottom())
            break;
        if (r.intersects(screen)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first < 0 ? std::pair{0, -1} : std::pair{first, last};
}

// Emits only when the range really changes, so scroll steps that stay within the same tiles do not
// requeue pictures.
void TBrowserView::announceVisible()
{
    const auto v = visibleTiles();
    if (v != m_announced) {
        m_announced = v;
        emit visibleTilesChanged(v.first, v.second);
    }
}

void TBrowserView::setCurrentTile(int index)
{
    // Invalid indices and the tile that is already current are ignored. Otherwise both the old and
    // the new tile are repainted so the focus mark moves.
    if (index < 0 || index >= int(m_tiles.size()) || index == m_current)
        return;
    const int old = m_current;
    m_current = index;
    if (old >= 0)
        updateTile(tileAt(old));
    updateTile(tileAt(index));
    ensureTileVisible(index);
}

// Scrolls just far enough to show the tile with a 10-pixel margin. A tile whose bottom is 650 in a
// 600-high viewport at 0 sets the value to 650 + 11 - 600 = 61; the 11 makes up for QRect::bottom
// being one less than top plus height.
void TBrowserView::ensureTileVisible(int index)
{
    const QRect r = tileRect(index);
    if (r.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = bar->value(), h = viewport()->height();
    if (r.top() - 10 < top)
        bar->setValue(std::max(0, r.top() - 10));
    else if (r.bottom() + 10 > top + h)
        bar->setValue(std::min(bar->maximum(), r.bottom() + 11 - h));
}

void TBrowserView::updateTile(const TSlideTile *tile)
{
    const int i = indexOf(tile);
    // Tile rectangles are stored in content coordinates; update needs viewport coordinates.
    if (i >= 0)
        viewport()->update(tileRect(i).translated(0, -scrollY()));
}

QPoint TBrowserView::toTile(int index, QPoint viewportPos) const
{
    return viewportPos + QPoint(0, scrollY()) - tileRect(index).topLeft();
}

// The order of the tests decides overlaps. The tick box comes first so that a covered (unticked)
// tile can still be ticked, and the cover takes every other click. The add and close buttons come
// before the tabs, and the crop before the image. Only visible tiles are searched, and `which` is
// set only for a tab.
std::pair<int, TTilePart> TBrowserView::partAt(QPoint viewportPos, int *which) const
{
    const QPoint content = viewportPos + QPoint(0, scrollY());
    const auto v = visibleTiles();
    for (int i = v.first; i <= v.second; ++i) {
        const QRect r = tileRect(i);
        if (!r.contains(content))
            continue;
        const TSlideTile *t = m_tiles[size_t(i)];
        const TSlide &s = t->slide();
        const QPoint at = content - r.topLeft();
        const TTileGeometry g = t->geometry();
        if (g.tickBox.contains(at))
            return {i, TTilePart::TickBox};
        if (t->shows(TTilePart::Cover))
            return {i, TTilePart::Cover};
        if (g.header.contains(at))
            return {i, TTilePart::FileName};
        if (g.addTab(s).contains(at))
            return {i, TTilePart::AddTab};
        if (t->shows(TTilePart::TabClose) && g.tabClose(s).contains(at))
            return {i, TTilePart::TabClose};
        const auto tabs = g.tabs(s);
        for (size_t k = 0; k < tabs.size(); ++k) {
            if (tabs[k].contains(at)) {
                if (which)
                    *which = int(k);
                return {i, TTilePart::Tab};
            }
        }
        if (t->shows(TTilePart::Crop) && g.crop(s).contains(at))
            return {i, TTilePart::Crop};
        if (g.image.contains(at))
            return {i, TTilePart::Image};
        if (g.copiesMinus.contains(at))
            return {i, TTilePart::CopiesMinus};
        if (g.copies.contains(at))
            return {i, TTilePart::Copies};
        if (g.copiesPlus.contains(at))
            return {i, TTilePart::CopiesPlus};
        if (t->shows(TTilePart::Rotate) && g.rotate.contains(at))
            return {i, TTilePart::Rotate};
        if (g.star.contains(at)) {
            if (t->shows(TTilePart::StarOn))
                return {i, TTilePart::StarOn};
            if (t->shows(TTilePart::StarOff))
                return {i, TTilePart::StarOff};
        }
        return {i, TTilePart::None};
    }
    return {-1, TTilePart::None};
}

// Scrolls the tile into view first, so the point it returns, in viewport coordinates, is where the
// part really is on screen.
QPoint TBrowserView::partPoint(int index, TTilePart part, int which)
{
    const TSlideTile *t = tileAt(index);
    if (!t)
        return {};
    ensureTileVisible(index);
    const TTileGeometry g = t->geometry();
    const TSlide &s = t->slide();
    QRectF r;
    switch (part) {
    case TTilePart::FileName: r = g.header; break;
    case TTilePart::TickBox: r = g.tickBox; break;
    case TTilePart::Cover: r = g.image; break;
    case TTilePart::Tab: {
        const auto tabs = g.tabs(s);
        if (which >= 0 && which < int(tabs.size()))
            r = tabs[size_t(which)].adjusted(0, 0, -tabs[size_t(which)].height(), 0);
        break;
    }
    case TTilePart::TabClose: r = g.tabClose(s); break;
    case TTilePart::AddTab: r = g.addTab(s); break;
    case TTilePart::Image: r = g.image; break;
    case TTilePart::Crop: r = g.crop(s); break;
    case TTilePart::CopiesMinus: r = g.copiesMinus; break;
    case TTilePart::Copies: r = g.copies; break;
    case TTilePart::CopiesPlus: r = g.copiesPlus; break;
    case TTilePart::StarOn:
    case TTilePart::StarOff: r = g.star; break;
    case TTilePart::Rotate: r = g.rotate; break;
    case TTilePart::Refused: r = g.image; break;
    case TTilePart::None: break;
    }
    // Gives a null point for None, an invalid tab or an empty rectangle.
    if (r.isEmpty())
        return {};
    return (r.center() + tileRect(index).topLeft() - QPointF(0, scrollY())).toPoint();
}

// ---- painting -----------------------------------------------------------------------------------

void TBrowserView::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    // Only the dirty rectangle is filled and painted, and that rectangle is moved into content
    // coordinates for the overlap tests.
    p.fillRect(event->rect(), palette().color(QPalette::Base));
    const int dy = scrollY();
    const QRect screen = event->rect().translated(0, dy);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const QRect r = m_itemRects[i];
        if (!r.intersects(screen)) {
            // Items run top to bottom, so the first item below the dirty rectangle ends the loop.
            if (r.top() > screen.bottom())
                break;
            continue;
        }
        const Item &it = m_items[i];
        if (it.tile) {
            // Painting a tile without a decoded picture asks the owner for it, so decoding follows
            // what is actually drawn.
            if (!it.tile->Decoded())
                emit tileNeedsPicture(it.tile);
            p.save();
            p.translate(r.left(), r.top() - dy);
            const int index = indexOf(it.tile);
            // The keyboard's tile is marked only while the view has focus, which is why the focus
            // handlers repaint it.
            it.tile->paint(p, hasFocus() && index == m_current, index == m_hintTile);
            p.restore();
        } else {
            const QRect h = r.translated(0, -dy);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.fillRect(h.adjusted(2, 2, 2, 2), QColor(0, 0, 0, 40)); // shadow
            p.setPen(QPen(Qt::gray, it.border));
            p.setBrush(palette().color(QPalette::Base));
            // The outline is inset by half the pen width so the whole stroke stays inside the
            // header's rectangle.
            p.drawRoundedRect(QRectF(h).adjusted(it.border / 2.0, it.border / 2.0, -it.border / 2.0, -it.border / 2.0), 6, 6);
            QFont f = font();
            f.setBold(true);
            f.setPointSize(16);
            p.setFont(f);
            p.setPen(palette().color(QPalette::Text));
            // Only headers with a tooltip (the folder paths) are elided, from the left, so the end
            // of the path stays visible; the no-pictures message is drawn whole.
            const QString text = it.headerToolTip.isEmpty()
                                     ? it.header
                                     : p.fontMetrics().elidedText(it.header, Qt::ElideLeft, h.width() - 16);
            p.drawText(h, Qt::AlignCenter, text);
            p.restore();
        }
    }
}

void TBrowserView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A typed number is applied before the layout moves the tile out from under the editor.
    closeCopiesEditor(true);
    relayout();
}

// Painting reads the scroll value directly rather than shifting pixels, so the whole viewport is
// repainted and the offsets are ignored.
void TBrowserView::scrollContentsBy(int, int)
{
    closeCopiesEditor(true);
    viewport()->update();
    announceVisible();
}

// ---- mouse --------------------------------------------------------------------------------------

void TBrowserView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // Any click first applies a number being typed, since the editor would otherwise float over
    // the wrong place.
    closeCopiesEditor(true);
    int which = 0;
    const auto [index, part] = partAt(event->position().toPoint(), &which);
    TSlideTile *t = tileAt(index);
    if (!t)
        return;
    setCurrentTile(index);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->button() == Qt::RightButton) {
        // A right click rotates the crop only when Ctrl is held over the crop; a right click
        // anywhere else only makes the tile current.
        if (part == TTilePart::Crop && ctrl)
            t->RotateCrop();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    switch (part) {
    case TTilePart::TickBox:
    case TTilePart::Cover:
        t->toggleSelected();
        break;
    case TTilePart::FileName:
        t->showPreview(window());
        break;
    case TTilePart::AddTab:
        t->OnAddNewTab(window());
        break;
    case TTilePart::Tab:
        t->SelectTab(which);
        break;
    case TTilePart::TabClose:
        // Closes the selected entry, since that is the only tab that shows a close button.
        t->CloseTab(t->slide().PrintSizeIndex());
        break;
    case TTilePart::CopiesMinus:
        t->ChangeCopias(-1);
        break;
    case TTilePart::CopiesPlus:
        t->ChangeCopias(+1);
        break;
    case TTilePart::Copies:
        openCopiesEditor(index, t->copiasText());
        break;
    case TTilePart::Rotate:
        t->RotateCrop();
        break;
    case TTilePart::Crop: {
        // The press point is made relative to the crop's top-left, the same frame mouseMoveEvent
        // uses for moveCrop.
        const QPointF inCrop = QPointF(toTile(index, event->position().toPoint())) - t->geometry().crop(t->slide()).topLeft();
        if (ctrl) {
            t->slide().grabCrop(inCrop);
            m_dragTile = index;
        } else {
            // Without Ctrl the crop does not move; the tile shows the drag hint until the button
            // is released.
            m_hintTile = index;
            updateTile(t);
        }
        break;
    }
    default:
        break;
    }
}

void TBrowserView::mouseMoveEvent(QMouseEvent *event)
{
    TSlideTile *t = tileAt(m_dragTile);
    // Releasing Ctrl in the middle of a drag stops the moving, but the drag stays armed until the
    // button is released.
    if (!t || !(event->buttons() & Qt::LeftButton) || !(event->modifiers() & Qt::ControlModifier))
        return;
    const QPointF at = QPointF(toTile(m_dragTile, event->position().toPoint())) - t->geometry().crop(t->slide()).topLeft();
    t->slide().moveCrop(at);
    updateTile(t);
}

void TBrowserView::mouseReleaseEvent(QMouseEvent *)
{
    // Both the drag and the hint end on any release, and their tiles are repainted to drop the
    // hint.
    if (TSlideTile *t = tileAt(m_dragTile))
        updateTile(t);
    m_dragTile = -1;
    if (TSlideTile *t = tileAt(m_hintTile)) {
        m_hintTile = -1;
        updateTile(t);
    }
    m_hintTile = -1;
}

void TBrowserView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const auto [index, part] = partAt(event->position().toPoint());
        TSlideTile *t = tileAt(index);
        // Ctrl+wheel over the crop or the picture of a tile that shows a crop goes to wheelCrop
        // and is accepted even when nothing changes, so it never scrolls the list; any other wheel
        // scrolls.
        if (t && (part == TTilePart::Crop || part == TTilePart::Image) && t->shows(TTilePart::Crop)) {
            event->accept();
            if (t->slide().wheelCrop(event->angleDelta().y()))
                updateTile(t);
            return;
        }
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool TBrowserView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        int which = 0;
        const auto [index, part] = partAt(help->pos(), &which);
        const TSlideTile *t = tileAt(index);
        QString tip;
        // A refused picture shows its refusal text wherever the pointer is on its tile.
        if (t && t->Refused()) {
            tip = t->slide().RefusalText();
        } else if (t) {
            switch (part) {
            case TTilePart::FileName: tip = t->FileName(); break;
            case TTilePart::StarOn: tip = QStringLiteral("Resolução suficiente"); break;
            case TTilePart::StarOff: tip = QStringLiteral("Resolução insuficiente para este recorte"); break;
            case TTilePart::Rotate: tip = QStringLiteral("Girar o recorte"); break;
            case TTilePart::AddTab: tip = QStringLiteral("Adicionar tamanho"); break;
            // `which` comes from partAt and is a valid tab index here, because partAt reports Tab
            // only for an entry's tab.
            case TTilePart::Tab: tip = t->slide().PrintSizes()[size_t(which)].Text(); break;
            default: break;
            }
        } else {
            // Over no tile, the header under the pointer gives its tooltip, which is the folder
            // path for folder headers.
            const QPoint content = help->pos() + QPoint(0, scrollY());
            for (const TBrowserHeader &h : m_headers)
                if (h.geometry.contains(content))
                    tip = h.toolTip;
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        // The tooltip event is consumed, so the base class shows no tooltip of its own.
        return true;
    }
    // When the mouse leaves the viewport, the hint is removed even though no release event may
    // follow.
    if (event->type() == QEvent::Leave && m_hintTile >= 0) {
        updateTile(tileAt(m_hintTile));
        m_hintTile = -1;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- keyboard -----------------------------------------------------------------------------------

void TBrowserView::moveCurrent(int key)
{
    if (m_tiles.empty())
        return;
    const int n = int(m_tiles.size());
    // With no current tile the move starts from the first tile.
    int target = std::max(0, m_current);
    switch (key) {
    case Qt::Key_Left: target = std::max(0, target - 1); break;
    case Qt::Key_Right: target = std::min(n - 1, target + 1); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = n - 1; break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The tile of the nearest row above or below (a screen away for the page keys) whose
        // column is closest.
        const QRect cur = tileRect(target);
        const bool up = key == Qt::Key_Up || key == Qt::Key_PageUp;
        const bool page = key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        // Up and Down aim one pixel beyond the current tile's top. The page keys aim a step away
        // that is the larger of one tile height and the viewport height less one tile.
        const int wantY = page ? cur.top() + (up ? -1 : 1) * std::max(cur.height(), viewport()->height() - cur.height())
                               : cur.top() + (up ? -1 : 1);
        int best = -1, bestRow = 0, bestDx = 0;
        for (int i = 0; i < n; ++i) {
            const QRect r = tileRect(i);
            // Only tiles strictly above (or below) the current one compete; when there are none,
            // the target stays where it is.
            if (up ? r.top() >= cur.top() : r.top() <= cur.top())
                continue;
            const int row = std::abs(r.top() - wantY);
            const int dx = std::abs(r.center().x() - cur.center().x());
            // The nearest row to the wanted height; in it, the nearest column.
            if (best < 0 || row < bestRow - r.height() / 2 || (std::abs(row - bestRow) <= r.height() / 2 && dx < bestDx)) {
                best = i;
                bestRow = row;
                bestDx = dx;
            }
        }
        if (best >= 0)
            target = best;
        break;
    }
    default:
        // Any other key leaves the current tile as it is.
        return;
    }
    setCurrentTile(target);
}

void TBrowserView::keyPressEvent(QKeyEvent *event)
{
    TSlideTile *t = tileAt(m_current);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        moveCurrent(event->key());
        return;
    case Qt::Key_Space:
        if (t)
            t->toggleSelected();
        return;
    case Qt::Key_Plus:
        if (t)
            t->ChangeCopias(+1);
        return;
    case Qt::Key_Minus:
        if (t)
            t->ChangeCopias(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (t)
            t->showPreview(window());
        return;
    default:
        break;
    }
    // A plain digit opens the copies editor already holding that digit. Ctrl+digit and all other
    // keys go on to the scroll area.
    if (t && event->text().size() == 1 && event->text()[0].isDigit() && !(event->modifiers() & Qt::ControlModifier)) {
        openCopiesEditor(m_current, event->text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TBrowserView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repaints the current tile because its focus mark depends on hasFocus().
    if (TSlideTile *t = tileAt(m_current))
        updateTile(t);
}

void TBrowserView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (TSlideTile *t = tileAt(m_current))
        updateTile(t);
}

// ---- the copies editor --------------------------------------------------------------------------

bool TBrowserView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        // The editor's own keys: they never reach the view (Enter there opens the crop viewer).
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Escape:
            closeCopiesEditor(false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            closeCopiesEditor(true);
            return true;
        default:
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TBrowserView::openCopiesEditor(int index, const QString &start)
{
    TSlideTile *t = tileAt(index);
    if (!t)
        return;
    // The tile is scrolled into view before the editor is placed, so the viewport position is
    // computed against the final scroll value.
    ensureTileVisible(index);
    m_editorTile = index;
    const QRect r = t->geometry().copies.translated(tileRect(index).topLeft() - QPoint(0, scrollY()));
    m_editor->setGeometry(r);
    m_editor->setText(start);
    // When the box opens on its current value (a click), the text is selected so typing replaces
    // it. When it opens on a typed digit, nothing is selected and the next digits append.
    if (start == t->copiasText())
        m_editor->selectAll();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void TBrowserView::closeCopiesEditor(bool apply)
{
    if (m_editorTile < 0)
        return;
    TSlideTile *t = tileAt(m_editorTile);
    // The index is cleared before the editor is hidden, because hiding a focused editor can fire
    // editingFinished and re-enter here; the guard above then returns at once.
    m_editorTile = -1;
    const QString typed = m_editor->text();
    m_editor->hide();
    // Focus goes back to the view only when the editor held it, so keyboard navigation continues
    // from the tile.
    if (m_editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    // The text goes to typeCopias unchecked; the tile rejects text that is not a whole number.
    if (apply && t)
        t->typeCopias(typed);
}
