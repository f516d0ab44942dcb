#pragma once

#include "uTabRegistry.h"

#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QStackedLayout;
class QTimer;
class QToolButton;

// The head of one tab in the strip: left edge (full, or half where the previous head overlaps
// it), icon, bold title, right edge with the close button, a bottom line while the tab is not
// selected, and an inner glow in the style's accent colour while it is.
class TframeTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 23;
    static constexpr int kLeftEdge = 12;
    static constexpr int kRightEdge = 22;
    static constexpr int kIcon = 16;
    static constexpr int kClose = 16;

    explicit TframeTab(QWidget *parent = nullptr);

    QString tag() const { return m_tag; }
    void setTag(const QString &tag);
    QString title() const;
    void setTitle(const QString &title);
    void setIcon(const QPixmap &icon);
    QPixmap icon() const { return m_icon; }
    void setGlowColor(const QColor &color);
    QColor glowColor() const { return m_glowColor; }

    // left_full / left_half
    void setLeftFull(bool full);
    bool leftFull() const { return m_leftFull; }
    // GlowOn, the close button and the bottom line follow the selection.
    void setSelectedLook(bool selected);
    bool selectedLook() const { return m_selected; }
    void setLineFrom(int x);
    int lineFrom() const { return m_lineFrom; }
    bool lineVisible() const { return !m_selected; }

    QToolButton *closeButton() const { return m_close; }
    // icon + left edge + title + right edge + 10
    int naturalWidth() const;

signals:
    void tabClicked(const QString &tag);
    void closeClicked(const QString &tag);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_tag;
    QString m_title;
    QPixmap m_icon;
    QColor m_glowColor;
    bool m_leftFull = true;
    bool m_selected = false;
    int m_lineFrom = 0;
    QToolButton *m_close = nullptr;
};

class TMyTabControl;

// One tab: its head in the strip, its page in the page area and the window placed in the page.
class TMyTab
{
public:
    ~TMyTab();
    TMyTab(const TMyTab &) = delete;
    TMyTab &operator=(const TMyTab &) = delete;

    TframeTab *Tab() const { return m_tab; }
    QWidget *Layout() const { return m_layout; }
    QWidget *Form() const { return m_form; }
    // Stores the window and moves it into the page; the tab frees it when it is removed.
    void setForm(QWidget *form);
    bool CloseNow() const { return m_closeNow; }
    QString IconName() const { return m_iconName; }
    QString tag() const;

private:
    friend class TMyTabControl;
    TMyTab() = default;

    QPointer<TframeTab> m_tab;
    QPointer<QWidget> m_layout;
    QPointer<QWidget> m_form;
    bool m_closeNow = false;
    QString m_iconName;
};

// The main window's tab strip: heads side by side in the strip area, overlapping by 12 pixels,
// pages in the page area, one shown at a time. Tabs are found by their tag, the time they were
// added as "ddmmyyyyhhnnsszzz" (17 digits).
class TMyTabControl : public QObject, public TTabHost
{
    Q_OBJECT
public:
    static constexpr int kCloseDelayMs = 250;

    TMyTabControl(QWidget *tabsArea, QWidget *contentArea, QObject *parent = nullptr);
    ~TMyTabControl() override;

    // Adds a tab at the right end, selects it and returns it; the caller puts its window in it
    // (TMyTab::setForm).
    TMyTab *AddTab(const QString &title, const QString &iconName);
    // Selects a tab by position; any other position is ignored.
    void SelectTab(int index);
    int Selected() const { return m_selected; }
    void setSelected(int index) { SelectTab(index); }

    // Marks the tab with that tag for closing; the timer closes it 250 ms later, outside the
    // event in which the signal was sent. An unknown tag does nothing.
    void SendCloseTabSignal(const QString &tag) override;
    // TTabHost: AddTab and setForm in one step.
    void openFormTab(const QString &title, const QString &iconName, QWidget *form) override;
    // Reloads every tab's icon (and accent) for the style in force.
    void reloadIcons();
    // The position of the tab with that tag, or -1.
    int getIndexByTag(const QString &tag) const;

    // Close button of a head: frees the tab's window and removes the tab at once.
    void CloseTab(const QString &tag);
    // Any other piece of a head: selects the tab.
    void TabClick(const QString &tag);
    // The timer's handler: removes every tab marked for closing, in list order, and stops.
    void TimerTimer();

    int count() const { return static_cast<int>(m_tabs.size()); }
    TMyTab *tab(int index) const;
    QTimer *closeTimer() const { return m_timer; }
    QWidget *baseLine() const { return m_line; }

    // The tag for a moment: "ddmmyyyyhhnnsszzz".
    static QString tagFor(const QDateTime &t);

signals:
    // The number of tabs or the selection changed.
    void tabsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString newTag();
    void removeTab(int index);
    void loadIcon(TMyTab &tab);
    void placeBaseLine();

    std::vector<std::unique_ptr<TMyTab>> m_tabs;
    QPointer<QWidget> m_tabsArea;
    QPointer<QWidget> m_contentArea;
    QStackedLayout *m_pages = nullptr;
    QWidget *m_line = nullptr;
    QTimer *m_timer = nullptr;
    int m_selected = -1;
    QDateTime m_lastTagTime;
};
