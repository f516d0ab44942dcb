/*
 * Draws and manages the main window's tab strip. Each TMyTab owns a TframeTab head, painted as a
 * slanted shape in the strip area, and a page widget stacked in the content area that holds the
 * tab's window. TMyTabControl keeps the tabs in a vector in strip order and gives each a unique
 * time-based tag; head clicks and close-button clicks come back to it carrying that tag. SelectTab
 * lays out every head, decides which edges and base lines each head draws, raises the chosen head
 * and shows its page, and both adding and removing a tab end by calling it. A close asked for from
 * inside a tab's own window only marks the tab, and a timer removes it later.
 */
#include "uTabControl.h"

#include "Clock.h"
#include "uStyle.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kSlant = 6;      // how far an edge leans over the head's height
constexpr int kOverlap = 12;   // neighbouring heads overlap by this much
constexpr int kLineInset = 11; // the bottom line of a head behind its neighbour starts here

// Edges and lines of the strip: a shade that stands out from the window in dark and light looks.
QColor edgeColor(const QPalette &pal)
{
    // A window lightness below 128 counts as a dark look and gets a lighter shade; anything else
    // gets a darker one, so the line contrasts either way.
    const QColor w = pal.color(QPalette::Window);
    return w.lightness() < 128 ? w.lighter(185) : w.darker(140);
}

// The constructor sets this font on every head and naturalWidth measures the title with font(), so
// the pixel size here fixes both the drawn text and each head's width.
QFont titleFont(const QFont &base)
{
    QFont f = base;
    f.setBold(true);
    f.setPixelSize(12);
    return f;
}

// The gold glow of the close button while the mouse is over it.
class HoverGlow : public QObject
{
public:
    // Both the effect and this filter are children of the target, so they go when the close button
    // goes; the effect starts disabled and only the filter turns it on.
    explicit HoverGlow(QWidget *target) : QObject(target), m_effect(new QGraphicsDropShadowEffect(target))
    {
        m_effect->setOffset(0, 0);
        m_effect->setBlurRadius(10);
        m_effect->setColor(QColor(0xFF, 0xD7, 0x00));
        m_effect->setEnabled(false);
        target->setGraphicsEffect(m_effect);
        target->installEventFilter(this);
    }

protected:
    // Answers false so the button still receives every event. Hide also turns the glow off,
    // because setSelectedLook hides the button when its head loses the selection, even while the
    // mouse is over it.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Enter)
            m_effect->setEnabled(true);
        else if (e->type() == QEvent::Leave || e->type() == QEvent::Hide)
            m_effect->setEnabled(false);
        return false;
    }

private:
    QGraphicsDropShadowEffect *m_effect;
};

} // namespace

// ---- TframeTab ---------------------------------------------------------------------------------

TframeTab::TframeTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameTab"));
    setFixedHeight(kHeight);
    setFont(titleFont(font()));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setFixedSize(kClose, kClose);
    m_close->setIconSize(QSize(12, 12));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus); // the keyboard closes tabs with Ctrl+W
    m_close->setToolTip(QStringLiteral("Fechar aba"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    new HoverGlow(m_close);
    // The lambda reads m_tag at click time, so a setTag made after construction is the tag that
    // gets emitted.
    connect(m_close, &QToolButton::clicked, this, [this] { emit closeClicked(m_tag); });
}

void TframeTab::setTag(const QString &tag)
{
    m_tag = tag;
    // The tag is also kept as a dynamic property on the close button, so it can be read from the
    // button alone.
    m_close->setProperty("TagString", tag);
}

QString TframeTab::title() const
{
    return m_title;
}

void TframeTab::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    update();
}

void TframeTab::setIcon(const QPixmap &icon)
{
    m_icon = icon;
    update();
}

void TframeTab::setGlowColor(const QColor &color)
{
    m_glowColor = color;
    update();
}

void TframeTab::setLeftFull(bool full)
{
    m_leftFull = full;
    update();
}

void TframeTab::setSelectedLook(bool selected)
{
    m_selected = selected;
    // Only the selected head shows a close button, so only the current tab can be closed by a
    // click.
    m_close->setVisible(selected);
    update();
}

void TframeTab::setLineFrom(int x)
{
    m_lineFrom = x;
    update();
}

int TframeTab::naturalWidth() const
{
    // Worked: a 60-pixel title gives 16 + 12 + 60 + 22 + 10 = 120. AddTab sizes the head from this
    // once, so a later setTitle repaints but does not resize.
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(m_title);
    return kIcon + kLeftEdge + titleWidth + kRightEdge + 10;
}

void TframeTab::resizeEvent(QResizeEvent *event)
{
    // Worked: a 120-wide head puts the button at x = 120 - 5 - 16 - 3 = 96 and y = (23 - 16) / 2 =
    // 3, vertically centred.
    QWidget::resizeEvent(event);
    // the close button sits 5 pixels from the head's right end
    m_close->move(width() - 5 - kClose - kSlant / 2, (kHeight - kClose) / 2);
}

void TframeTab::mousePressEvent(QMouseEvent *event)
{
    // Presses on the close button are taken by the button itself, so this only selects; any button
    // other than the left one is passed on unhandled.
    if (event->button() == Qt::LeftButton)
        emit tabClicked(m_tag);
    QWidget::mousePressEvent(event);
}

void TframeTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const qreal w = width();
    const qreal h = height();
    // Half-pixel coordinates centre the 1-pixel antialiased pen on whole pixels, so the outline
    // stays sharp.
    const qreal bottom = h - 0.5;

    // The head's outline: two leaning edges with rounded shoulders.
    QPainterPath body;
    body.moveTo(0.5, bottom);
    // The control points bend the edge from the bottom-left corner up to the top line at x =
    // kSlant + 3 = 9, which makes the rounded shoulder; the right edge mirrors it.
    body.cubicTo(kSlant * 0.6, bottom, kSlant * 0.4, 1.5, kSlant + 3, 1.5);
    body.lineTo(w - kSlant - 3, 1.5);
    body.cubicTo(w - kSlant * 0.4, 1.5, w - kSlant * 0.6, bottom, w - 0.5, bottom);
    body.closeSubpath();

    const QColor window = pal.color(QPalette::Window);
    // The selected head takes the window colour so it blends into the page below it; the others
    // are 25% lighter in a dark look and 8% darker in a light one.
    const QColor fill = m_selected ? window : (window.lightness() < 128 ? window.lighter(125) : window.darker(108));
    p.fillPath(body, fill);

    // An accent whose alpha is 0 turns the glow off even on the selected head.
    if (m_selected && m_glowColor.alpha() > 0) {
        // GlowOn: an inner glow along the top in the accent colour
        QLinearGradient g(0, 0, 0, h);
        QColor strong = m_glowColor;
        strong.setAlpha(190);
        QColor clear = m_glowColor;
        clear.setAlpha(0);
        g.setColorAt(0.0, strong);
        // The accent fades from alpha 190 at the top to clear three quarters of the way down.
        g.setColorAt(0.75, clear);
        p.fillPath(body, g);
        p.setPen(QPen(m_glowColor, 2));
        p.drawLine(QPointF(kSlant + 3, 1.5), QPointF(w - kSlant - 3, 1.5));
    }

    // Edges: the left one in full, or only its upper half where the previous head covers it.
    QPen edge(edgeColor(pal), 1);
    // NoBrush keeps drawPath from filling the outline a second time.
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    if (m_leftFull) {
        p.drawPath(body);
    } else {
        QPainterPath upper;
        // The partial left edge starts at mid-height, so its lower half, which the previous head
        // overlaps, is never drawn.
        upper.moveTo(kSlant * 0.45, h / 2);
        upper.cubicTo(kSlant * 0.4, 1.5, kSlant * 0.4, 1.5, kSlant + 3, 1.5);
        upper.lineTo(w - kSlant - 3, 1.5);
        upper.cubicTo(w - kSlant * 0.4, 1.5, w - kSlant * 0.6, bottom, w - 0.5, bottom);
        p.drawPath(upper);
    }

    // line: the strip's base line under a head that is not selected
    if (!m_selected) {
        // The line starts at m_lineFrom: SelectTab sets 0 for the first head and kLineInset (11)
        // for the others, because the previous head covers their first 12 pixels.
        p.setPen(QPen(edgeColor(pal), 1));
        p.drawLine(QPointF(m_lineFrom, h - 1.5), QPointF(w, h - 1.5));
    }

    // icon and title
    const int iconX = kLeftEdge;
    if (!m_icon.isNull()) {
        const QRect iconRect(iconX, (kHeight - kIcon) / 2, kIcon, kIcon);
        p.drawPixmap(iconRect, m_icon);
    }
    p.setPen(pal.color(m_selected ? QPalette::WindowText : QPalette::ButtonText));
    p.setFont(font());
    // The title starts after the icon plus 4 pixels: 12 + 16 + 4 = 32. This space is kept even
    // when there is no icon.
    const QRect textRect(iconX + kIcon + 4, 0, width() - (iconX + kIcon + 4), kHeight);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

// ---- TMyTab ------------------------------------------------------------------------------------

TMyTab::~TMyTab()
{
    // The head and the page (with the window in it) go at the next turn of the event loop, so a
    // handler of one of their own signals can still return safely.
    if (m_form && m_form->parentWidget() != m_layout) {
        // A window that never went into the page is freed here on its own; a window inside the
        // page goes when the page is deleted.
        m_form->hide();
        m_form->deleteLater();
    }
    if (m_tab) {
        m_tab->hide();
        m_tab->deleteLater();
    }
    if (m_layout) {
        m_layout->hide();
        m_layout->deleteLater();
    }
}

void TMyTab::setForm(QWidget *form)
{
    // With no page the window is only remembered, and the destructor then frees it because its
    // parent is not the page.
    m_form = form;
    if (!form || !m_layout)
        return;
    // The Qt::Widget flag makes the window a plain child of the page rather than a top-level
    // window.
    form->setParent(m_layout, Qt::Widget);
    auto *lay = m_layout->layout();
    // AddTab gives every page a QStackedLayout, so the window fills the page.
    if (lay)
        lay->addWidget(form);
    form->show();
}

QString TMyTab::tag() const
{
    // The head is held by a QPointer, so once it has been deleted the tab answers an empty tag.
    return m_tab ? m_tab->tag() : QString();
}

// ---- TMyTabControl -----------------------------------------------------------------------------

TMyTabControl::TMyTabControl(QWidget *tabsArea, QWidget *contentArea, QObject *parent)
    : QObject(parent), m_tabsArea(tabsArea), m_contentArea(contentArea)
{
    // One page per tab is stacked in the content area; the 2-pixel margin leaves a border around
    // whichever page is current.
    m_pages = new QStackedLayout(contentArea);
    m_pages->setContentsMargins(2, 2, 2, 2);

    // The strip's base line to the right of the last head; it is painted by eventFilter, not by a
    // style.
    m_line = new QWidget(tabsArea);
    m_line->setObjectName(QStringLiteral("tabsBaseLine"));
    m_line->setAttribute(Qt::WA_StyledBackground, false);
    // Resizes of the strip area move the base line, and paints of the line are drawn by this
    // object.
    tabsArea->installEventFilter(this);
    m_line->installEventFilter(this);

    m_timer = new QTimer(this);
    m_timer->setInterval(kCloseDelayMs);
    connect(m_timer, &QTimer::timeout, this, &TMyTabControl::TimerTimer);
    placeBaseLine();
}

TMyTabControl::~TMyTabControl() = default;

QString TMyTabControl::tagFor(const QDateTime &t)
{
    // The 17 digits are day, month, four-digit year, hours, minutes, seconds and milliseconds, all
    // in local time.
    return t.toLocalTime().toString(QStringLiteral("ddMMyyyyhhmmsszzz"));
}

QString TMyTabControl::newTag()
{
    // Tabs added within one millisecond would share a tag, and a click or a composer's close
    // signal meant for one would act on the other; each new tab takes the next free millisecond.
    QDateTime t = clockNow();
    // A clock reading equal to or earlier than the last tag's, whether from the same millisecond
    // or a clock set back, becomes last + 1 ms, so tags only grow within a session.
    if (m_lastTagTime.isValid() && t <= m_lastTagTime)
        t = m_lastTagTime.addMSecs(1);
    // Skips any millisecond whose tag still belongs to an open tab.
    while (getIndexByTag(tagFor(t)) >= 0)
        t = t.addMSecs(1);
    m_lastTagTime = t;
    return tagFor(t);
}

TMyTab *TMyTabControl::AddTab(const QString &title, const QString &iconName)
{
    const QString tag = newTag();

    // The tab is held by a unique_ptr from the start; TMyTab's constructor is private and reached
    // only as a friend.
    std::unique_ptr<TMyTab> tab(new TMyTab);
    auto *head = new TframeTab(m_tabsArea);
    auto *page = new QWidget(m_contentArea);
    page->setObjectName(QStringLiteral("tabPage"));
    auto *pageLayout = new QStackedLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    tab->m_tab = head;
    tab->m_layout = page;
    tab->m_iconName = iconName;

    head->setGlowColor(getTabColor());
    head->setTitle(title);
    head->setTag(tag);
    connect(head, &TframeTab::tabClicked, this, &TMyTabControl::TabClick);
    connect(head, &TframeTab::closeClicked, this, &TMyTabControl::CloseTab);

    // The head is sized here once, after the title is set, so the width includes the title.
    head->resize(head->naturalWidth(), TframeTab::kHeight);
    head->show();

    // The page goes into the stack before SelectTab so that setCurrentWidget can find it.
    m_pages->addWidget(page);
    loadIcon(*tab);
    m_tabs.push_back(std::move(tab));
    // Selecting the new last tab also places its head, because SelectTab lays out every head.
    SelectTab(count() - 1);
    return m_tabs.back().get();
}

void TMyTabControl::SelectTab(int index)
{
    if (index < 0 || index >= count())
        return;
    m_selected = index;

    // Each head starts kOverlap (12) pixels before the previous one ends: heads 120 and 100 wide
    // sit at x = 0 and x = 108.
    int x = 0;
    for (int i = 0; i < count(); ++i) {
        TframeTab *head = m_tabs[i]->Tab();
        head->move(x, 0);
        x += head->width() - kOverlap;
        // Only the first head and the selected head draw their full left edge; every other head's
        // lower left is hidden under its neighbour.
        head->setLeftFull(i == 0 || i == index);
        const bool sel = i == index;
        head->setSelectedLook(sel);
        if (!sel) {
            // Unselected heads are lowered and the chosen one is raised at the end, so the
            // selected head covers both neighbours' overlaps.
            head->lower();
            head->setLineFrom(i == 0 ? 0 : kLineInset);
        }
    }
    TMyTab &chosen = *m_tabs[index];
    chosen.Tab()->raise();
    m_pages->setCurrentWidget(chosen.Layout());
    // Besides changing the stack's current page, every other page is hidden explicitly.
    for (const auto &t : m_tabs)
        t->Layout()->setVisible(t.get() == &chosen);
    placeBaseLine();
    emit tabsChanged();
}

void TMyTabControl::placeBaseLine()
{
    if (!m_tabsArea)
        return;
    int from = 0;
    if (!m_tabs.empty()) {
        const TframeTab *last = m_tabs.back()->Tab();
        from = last->x() + last->width();
    }
    // The line runs from the last head's right end to the area's right edge, 2 pixels above the
    // bottom and 1 pixel high, with a width of at least 0 when the heads overflow.
    const int w = std::max(0, m_tabsArea->width() - from);
    m_line->setGeometry(from, m_tabsArea->height() - 2, w, 1);
}

bool TMyTabControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabsArea && event->type() == QEvent::Resize)
        placeBaseLine();
    if (watched == m_line && event->type() == QEvent::Paint) {
        QPainter p(m_line);
        p.fillRect(m_line->rect(), edgeColor(m_line->palette()));
        // Returning true stops the line's own paint handling after it is filled with the edge
        // colour.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int TMyTabControl::getIndexByTag(const QString &tag) const
{
    for (int i = 0; i < count(); ++i)
        if (m_tabs[i]->tag() == tag)
            return i;
    return -1;
}

TMyTab *TMyTabControl::tab(int index) const
{
    return (index >= 0 && index < count()) ? m_tabs[index].get() : nullptr;
}

void TMyTabControl::removeTab(int index)
{
    if (index < 0 || index >= count())
        return;
    {
        // The tab is moved out before erase, so its destructor runs only after it has left both
        // the vector and the stack; the destructor then defers the actual deletes.
        std::unique_ptr<TMyTab> gone = std::move(m_tabs[index]);
        m_tabs.erase(m_tabs.begin() + index);
        if (gone->Layout())
            m_pages->removeWidget(gone->Layout());
    } // the tab frees its head, page and window here
    if (m_tabs.empty()) {
        m_selected = -1;
        placeBaseLine();
        emit tabsChanged();
        return;
    }
    // Whether or not the removed tab was selected, the tab that moved into its place is selected.
    // Closing index 2 of 3 selects index 1; closing index 0 selects the new index 0.
    SelectTab(std::min(index, count() - 1));
}

void TMyTabControl::CloseTab(const QString &tag)
{
    // An unknown tag gives -1, which removeTab ignores.
    removeTab(getIndexByTag(tag));
}

void TMyTabControl::TabClick(const QString &tag)
{
    SelectTab(getIndexByTag(tag));
}

void TMyTabControl::openFormTab(const QString &title, const QString &iconName, QWidget *form)
{
    AddTab(title, iconName)->setForm(form);
}

void TMyTabControl::SendCloseTabSignal(const QString &tag)
{
    const int index = getIndexByTag(tag);
    if (index < 0)
        return;
    // Only a mark is set here; the tab stays in place until the timer fires.
    m_tabs[index]->m_closeNow = true;
    if (!m_timer->isActive()) // a second signal does not push the first one's closing back
        m_timer->start();
}

void TMyTabControl::TimerTimer()
{
    // Stopped first so the removal runs once per start; any tab marked before this moment closes
    // in this pass.
    m_timer->stop();
    for (int i = 0; i < count();) {
        // After a removal i is not advanced, because the next tab has moved into position i.
        if (m_tabs[i]->CloseNow())
            removeTab(i);
        else
            ++i;
    }
}

void TMyTabControl::loadIcon(TMyTab &tab)
{
    // A head that has already been deleted is skipped by the QPointer check.
    if (TframeTab *head = tab.Tab()) {
        head->setIcon(loadResourceBitmap(styledIconName(tab.IconName())));
        head->setGlowColor(getTabColor());
        // The close icon also follows the style, so it is reloaded with the tab icon.
        head->closeButton()->setIcon(QIcon(loadResourceBitmap(styledIconName(QStringLiteral("close")))));
    }
}

void TMyTabControl::reloadIcons()
{
    for (const auto &t : m_tabs)
        loadIcon(*t);
}
