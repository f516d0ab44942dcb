#pragma once

#include "SlideTile.h"

#include <QAbstractScrollArea>
#include <QRect>
#include <utility>
#include <vector>

class QLineEdit;

// A folder header of the browser, in the view's content coordinates.
struct TBrowserHeader
{
    QString text;    // the folder (or "Não foram encontradas imagens.")
    QString toolTip; // the full folder path, empty for the notice
    int border = 3;
    QRect geometry;
};

// The picture browser's list: folder headers and picture tiles in rows (BrowserLayout), in one
// scrolling view that paints only what is on screen. The tiles are not widgets; the view paints
// them from their state (TSlideTile::paint) and turns the mouse and the keyboard into the tiles'
// actions:
//  - mouse: a click on an unticked tile ticks it; the tick box, tabs, add tab, close button,
//    copies buttons, copies box (an editor opens over it), rotate icon and file name (the crop
//    viewer) as on any tile; Ctrl + drag moves the crop, Ctrl + wheel resizes it, Ctrl + right
//    click turns it; a click in the crop without Ctrl shows the hint until the button is released;
//  - keyboard: the arrows move between tiles (up and down by rows), Home and End, Page Up and Page
//    Down by a screen; space ticks, "+" and "-" change the copies, a digit opens the copies editor,
//    Enter opens the crop viewer.
class TBrowserView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TBrowserView(QWidget *parent = nullptr);

    // An item of the list: a tile (not owned) or, without one, a header.
    struct Item
    {
        TSlideTile *tile = nullptr;
        QString header;
        QString headerToolTip;
        int border = 3;
        static Item ofTile(TSlideTile *t) { return {t, QString(), QString(), 3}; }
        static Item ofHeader(const QString &text, const QString &toolTip, int border = 3)
        {
            return {nullptr, text, toolTip, border};
        }
    };
    void setItems(std::vector<Item> items, QSize tileSize);
    void clear();
    // Places everything for the viewport's width again (done on every resize).
    void relayout();

    const std::vector<TBrowserHeader> &headers() const { return m_headers; }
    int tileCount() const { return int(m_tiles.size()); }
    TSlideTile *tileAt(int index) const;
    int indexOf(const TSlideTile *tile) const;
    // A tile's place in content coordinates.
    QRect tileRect(int index) const;
    int contentHeight() const { return m_contentHeight; }

    // The keyboard's tile (-1: none).
    int currentTile() const { return m_current; }
    void setCurrentTile(int index);
    void ensureTileVisible(int index);
    // The tiles on screen, first and last (last < first: none).
    std::pair<int, int> visibleTiles() const;

    // The centre of a part of a tile in viewport coordinates, after scrolling the tile into view;
    // for a tab, `which` is its index.
    QPoint partPoint(int index, TTilePart part, int which = 0);
    // The tile and part under a viewport point (-1 and None outside every tile).
    std::pair<int, TTilePart> partAt(QPoint viewportPos, int *which = nullptr) const;
    bool hintVisible() const { return m_hintTile >= 0; }
    QLineEdit *copiesEditor() const { return m_editor; }
    // Paints a tile again (its state changed).
    void updateTile(const TSlideTile *tile);

signals:
    // The tiles on screen changed (scrolling, resizing, new items).
    void visibleTilesChanged(int first, int last);
    // A tile on screen has no decoded picture yet (none, or only a preview).
    void tileNeedsPicture(TSlideTile *tile);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int scrollY() const;
    QPoint toTile(int index, QPoint viewportPos) const;
    void openCopiesEditor(int index, const QString &start);
    void closeCopiesEditor(bool apply);
    void moveCurrent(int key);
    void announceVisible();

    std::vector<Item> m_items;
    std::vector<QRect> m_itemRects;   // content coordinates, one per item
    std::vector<TSlideTile *> m_tiles;
    std::vector<int> m_tileItem;      // the item of each tile
    std::vector<TBrowserHeader> m_headers;
    QSize m_tileSize{300, 300};
    int m_contentHeight = 0;
    int m_current = -1;
    int m_hintTile = -1;
    int m_dragTile = -1;
    int m_editorTile = -1;
    std::pair<int, int> m_announced{0, -1};
    QLineEdit *m_editor;
};
