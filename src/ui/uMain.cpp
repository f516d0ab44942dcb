/*
 * Main window: a header with the logo, the version, the customer's code and name and a row of
 * THeaderButtons, and below it a tab strip and a TContentArea where TMyTabControl places each
 * tab's page. The buttons and the "Meus Pedidos" menu call AddTab, which looks up the factory
 * registered for a tab kind, creates the tab head first, builds the window and closes the head
 * again when building fails. The send queue's signals drive the count and the glow on "Fila de
 * Envio", and TStyleNotifier's changes reload the icons with the current suffix. Closing goes
 * through FormClose's checks and then terminate, which uses the services' callback or quits the
 * application.
 */
#include "uMain.h"

#include "LvError.h"
#include "SendQueueState.h"
#include "uConfig.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uStyle.h"
#include "uTabControl.h"
#include "uTools.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself once the window is destroyed, so instance() never returns a
// dangling pointer.
QPointer<TfMain> g_main;

constexpr int kButtonMinWidth = 100;
constexpr int kButtonHeight = 42;
// The icon column's width; icons are scaled down to fit it but never enlarged.
constexpr int kIconWidth = 32;
constexpr int kPad = 4;

// The page area: a frame with left, right and bottom sides over a tiled background.
class TContentArea : public QWidget
{
public:
    explicit TContentArea(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("layContent")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette &pal = palette();
        const QColor base = pal.color(QPalette::Window);
        p.fillRect(rect(), base);
        // The tile: a quiet diagonal weave a shade off the background.
        QColor weave = base.lightness() < 128 ? base.lighter(118) : base.darker(106);
        p.fillRect(rect(), QBrush(weave, Qt::BDiagPattern));
        p.setPen(base.lightness() < 128 ? base.lighter(185) : base.darker(140));
        // Shrunk by one pixel so the last column and row fall inside the widget; no top side is
        // drawn.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.bottomRight(), r.topRight());
    }
};

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// ---- THeaderButton -----------------------------------------------------------------------------

THeaderButton::THeaderButton(const QString &caption, QWidget *parent)
    : QPushButton(parent), m_caption(caption)
{
    setAccessibleName(caption);
    setToolTip(caption);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont THeaderButton::captionFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    return f;
}

QFont THeaderButton::countFont() const
{
    // The count as large as fits under the caption line, at most 20 points.
    QFont f = font();
    f.setBold(true);
    // Worked example: a caption 15 pixels high leaves 42 - 4 - 15 = 23 pixels, and sizes are tried
    // from 27 down until ascent plus descent fit in 23.
    const int captionHeight = QFontMetrics(captionFont()).height();
    const int room = kButtonHeight - 4 - captionHeight;
    int px = 27; // 20 points at 96 dots per inch
    // The last size tried is 11, so when nothing fits the count is drawn at 11 pixels.
    for (; px > 10; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).ascent() + QFontMetrics(f).descent() <= room)
            break;
    }
    return f;
}

QStringList THeaderButton::captionLines() const
{
    // With a count, the caption keeps to one line, since the count takes the second.
    if (!m_count.isNull())
        return {m_caption};
    const QStringList words = m_caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QFontMetrics fm(captionFont());
    QStringList best{m_caption};
    int bestWidth = fm.horizontalAdvance(m_caption);
    // Every split between words is tried, and the one whose wider half is narrowest wins; it must
    // be strictly narrower than the whole caption, so a single word stays on one line.
    for (int cut = 1; cut < words.size(); ++cut) {
        const QString a = words.mid(0, cut).join(QLatin1Char(' '));
        const QString b = words.mid(cut).join(QLatin1Char(' '));
        const int w = std::max(fm.horizontalAdvance(a), fm.horizontalAdvance(b));
        if (w < bestWidth) {
            bestWidth = w;
            best = {a, b};
        }
    }
    return best;
}

QSize THeaderButton::sizeHint() const
{
    const QFontMetrics fm(captionFont());
    int textWidth = 0;
    for (const QString &line : captionLines())
        textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    if (!m_count.isNull())
        textWidth = std::max(textWidth, QFontMetrics(countFont()).horizontalAdvance(m_count));
    // Icon column with padding on both sides, the text and 8 more pixels; for text 50 pixels wide
    // that is 4 + 32 + 4 + 50 + 8 = 98, raised to the minimum of 100. The height is always 42.
    const int w = kPad + kIconWidth + kPad + textWidth + 2 * kPad;
    return {std::max(kButtonMinWidth, w), kButtonHeight};
}

void THeaderButton::setIconPixmap(const QPixmap &pm)
{
    m_icon = pm;
    update();
}

void THeaderButton::setIconResource(const QString &name)
{
    m_iconResource = name;
    setIconPixmap(loadResourceBitmap(name));
}

void THeaderButton::setCountText(const QString &text)
{
    // Only a null string returns the button to the caption-only layout; an empty string still
    // reserves the count line.
    m_count = text;
    setAccessibleDescription(text);
    // sizeHint depends on the count's width, so the layout is asked to measure again.
    updateGeometry();
    update();
}

void THeaderButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The style draws only the bevel; its own text and icon are cleared so they do not overlap the
    // custom layout below.
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);

    const QRect r = rect();
    if (!m_icon.isNull()) {
        const QSizeF logical = m_icon.deviceIndependentSize();
        // Worked example: a 48 by 48 icon on the 42-pixel button scales by min(1, 32/48, 36/48) =
        // 0.67 to 32 by 32, while a 24 by 24 icon stays as it is.
        const qreal scale = std::min(1.0, std::min(kIconWidth / logical.width(), (r.height() - 6) / logical.height()));
        const QSizeF s = logical * scale;
        const QRectF target(kPad + (kIconWidth - s.width()) / 2, (r.height() - s.height()) / 2, s.width(), s.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!isEnabled())
            p.setOpacity(0.45);
        p.drawPixmap(target, m_icon, QRectF(m_icon.rect()));
        p.setOpacity(1.0);
    }

    // The text takes the space right of the icon column, less a 4-pixel right margin.
    const QRect textRect(kPad + kIconWidth + kPad, 1, r.width() - (kPad + kIconWidth + kPad) - kPad, r.height() - 2);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    if (m_count.isNull()) {
        p.setFont(captionFont());
        p.drawText(textRect, Qt::AlignCenter, captionLines().join(QLatin1Char('\n')));
    } else {
        const QFontMetrics capFm(captionFont());
        const QFontMetrics cntFm(countFont());
        // Caption and count are stacked and centred together as one block.
        const int total = capFm.height() + cntFm.ascent() + cntFm.descent();
        const int top = textRect.top() + (textRect.height() - total) / 2;
        p.setFont(captionFont());
        p.drawText(QRect(textRect.left(), top, textRect.width(), capFm.height()), Qt::AlignCenter, m_caption);
        p.setFont(countFont());
        p.drawText(QRect(textRect.left(), top + capFm.height(), textRect.width(), cntFm.ascent() + cntFm.descent()),
                   Qt::AlignCenter, m_count);
    }
}

// ---- TfMain ------------------------------------------------------------------------------------

TfMain::TfMain(TShellServices services, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Lumivista"));
    setMinimumHeight(500);
    g_main = this;

    auto *root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetMinimumSize); // never narrower than the header's buttons
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("panHeader"));
    header->setFixedHeight(81);
    buildHeader(header);
    root->addWidget(header);

    auto *body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(5, 0, 5, 5);
    bodyLayout->setSpacing(0);
    m_layTabs = new QWidget(body);
    m_layTabs->setObjectName(QStringLiteral("layTabs"));
    m_layTabs->setFixedHeight(TframeTab::kHeight);
    m_layContent = new TContentArea(body);
    bodyLayout->addWidget(m_layTabs);
    bodyLayout->addWidget(m_layContent, 1);
    root->addWidget(body, 1);

    // The strip clips its heads to its own area, being their parent.
    FTabs = new TMyTabControl(m_layTabs, m_layContent, this);

    // Keyboard: next and previous tab, close the selected tab.
    auto select = [this](int delta) {
        // Selection wraps around: with 3 tabs, going back from tab 0 gives (0 - 1 + 3) % 3 = 2.
        if (FTabs->count() > 0)
            FTabs->SelectTab((FTabs->Selected() + delta + FTabs->count()) % FTabs->count());
    };
    for (const auto &k : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(k, this), &QShortcut::activated, this, [select] { select(1); });
    for (const auto &k : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(k, this), &QShortcut::activated, this, [select] { select(-1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, [this] {
        // tab returns null when nothing is selected, so the shortcut then does nothing.
        if (TMyTab *t = FTabs->tab(FTabs->Selected()))
            FTabs->CloseTab(t->tag());
    });

    // Each style change reloads the icons, whose names depend on the style's suffix.
    connect(TStyleNotifier::instance(), &TStyleNotifier::styleChanged, this, [this] { reloadIcons(); });

    setSendQueue(m_services.sendQueue);
    reloadIcons();
}

void TfMain::setSendQueue(TSendQueueState *queue)
{
    // The previous queue is disconnected so its signals no longer reach this window.
    if (m_queue)
        disconnect(m_queue, nullptr, this, nullptr);
    if (!queue) {
        // Without a queue, an empty queue owned by the window is made once and reused, so m_queue
        // is never null after the constructor; FormClose and the send button rely on that.
        if (!m_ownQueue)
            m_ownQueue = std::make_unique<TEmptySendQueueState>();
        queue = m_ownQueue.get();
    }
    m_queue = queue;
    connect(m_queue, &TSendQueueState::pendingCountChanged, this, &TfMain::setPendingCount);
    connect(m_queue, &TSendQueueState::indicatorChanged, this, &TfMain::setSendIndicator);
    // Shows the current count at once instead of waiting for the next signal.
    setPendingCount(m_queue->pendingCount());
}

TfMain::~TfMain()
{
    if (g_main == this)
        g_main = nullptr;
    // Destroying the window also closes the session when a callback was given.
    if (m_services.closeSession)
        m_services.closeSession();
}

TfMain *TfMain::instance()
{
    return g_main;
}

void THeaderButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click makes the button act as pressed again; the flag marks the release that
    // follows it.
    m_doubleClicked = true;
    QPushButton::mouseDoubleClickEvent(event);
}

void THeaderButton::mouseReleaseEvent(QMouseEvent *event)
{
    // That release is swallowed and the button is raised, so a double click emits clicked only
    // once and opens one tab, not two.
    if (m_doubleClicked && event->button() == Qt::LeftButton) {
        m_doubleClicked = false;
        setDown(false);
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

void TfMain::buildHeader(QWidget *header)
{
    auto *panel = new QHBoxLayout(header);
    panel->setContentsMargins(5, 5, 5, 5);
    panel->setSpacing(8);

    // Logo and version, 197 pixels wide.
    auto *logoBox = new QWidget(header);
    logoBox->setFixedWidth(197);
    auto *logoLayout = new QVBoxLayout(logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->setSpacing(0);
    m_imgLogo = new QLabel(logoBox);
    m_imgLogo->setObjectName(QStringLiteral("imgLogo"));
    m_imgLogo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_imgLogo->setAccessibleName(QStringLiteral("Lumivista"));
    m_lblVersao = new QLabel(QStringLiteral("Versão 0.0.0"), logoBox);
    m_lblVersao->setObjectName(QStringLiteral("lblVersao"));
    m_lblVersao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lblVersao->setStyleSheet(QStringLiteral("color: #8a8d92;"));
    logoLayout->addWidget(m_imgLogo, 1);
    logoLayout->addWidget(m_lblVersao);
    panel->addWidget(logoBox);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    auto *customer = new QWidget(header);
    customer->setFixedHeight(23);
    auto *customerRow = new QHBoxLayout(customer);
    customerRow->setContentsMargins(3, 0, 3, 0);
    customerRow->setSpacing(6);
    customerRow->addWidget(boldLabel(QStringLiteral("Código:"), customer));
    m_labelCodigo = boldLabel(QStringLiteral("000000"), customer);
    m_labelCodigo->setObjectName(QStringLiteral("labelCodigo"));
    m_labelCodigo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    customerRow->addWidget(m_labelCodigo);
    customerRow->addSpacing(18);
    customerRow->addWidget(boldLabel(QStringLiteral("Nome:"), customer));
    m_labelNome = boldLabel(QString(), customer);
    m_labelNome->setObjectName(QStringLiteral("labelNome"));
    m_labelNome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    customerRow->addWidget(m_labelNome, 1);
    right->addWidget(customer);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    auto makeButton = [&](const char *name, const QString &caption) {
        auto *b = new THeaderButton(caption, header);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    m_btnPedidos = makeButton("btnPedidos", QStringLiteral("Meus Pedidos"));
    m_btnImprDigital = makeButton("btnImprDigital", QStringLiteral("Impressões Digitais"));
    m_btnGrandesForm = makeButton("btnGrandesForm", QStringLiteral("Grandes Formatos"));
    m_btnEncadernacao = makeButton("btnEncadernacao", QStringLiteral("Encadern. Fotográfica"));
    m_btnConfig = makeButton("btnConfig", QStringLiteral("Configurar"));
    m_btnSendManager = makeButton("btnSendManager", QStringLiteral("Fila de Envio"));
    // Starting with "0" lays the button out with its count line from the beginning.
    m_btnSendManager->setCountText(QStringLiteral("0"));
    buttons->addStretch(1);
    auto *buttonsBox = new QWidget(header);
    buttonsBox->setLayout(buttons);
    buttons->setContentsMargins(3, 3, 3, 3);
    right->addWidget(buttonsBox, 1);
    panel->addLayout(right, 1);

    // "Meus Pedidos": a menu with the orders on the server and the local ones.
    m_menuPedidos = new QMenu(this);
    m_menuPedidos->setObjectName(QStringLiteral("menuPedidos"));
    m_menuPedidos->addAction(QStringLiteral("Servidor"), this, [this] { AddTab(TTabType::ttMeusPedidos); });
    m_menuPedidos->addAction(QStringLiteral("Local"), this, [this] { AddTab(TTabType::ttPedidosLocais); });
    // The menu opens on press rather than on click, and the button is raised first so it does not
    // stay down while the menu is open.
    connect(m_btnPedidos, &QPushButton::pressed, this, [this] {
        // At the mouse when pressed with the mouse, under the button when pressed from the keyboard.
        const QPoint mouse = QCursor::pos();
        // The press counts as made with the mouse when the cursor lies inside the button.
        const bool byMouse = m_btnPedidos->rect().contains(m_btnPedidos->mapFromGlobal(mouse));
        const QPoint at = byMouse ? mouse : m_btnPedidos->mapToGlobal(QPoint(0, m_btnPedidos->height()));
        m_btnPedidos->setDown(false);
        m_menuPedidos->popup(at);
    });

    connect(m_btnImprDigital, &QPushButton::clicked, this, [this] { AddTab(TTabType::ttImprDigital); });
    connect(m_btnGrandesForm, &QPushButton::clicked, this, [this] { AddTab(TTabType::ttGrandesForm); });
    connect(m_btnEncadernacao, &QPushButton::clicked, this, [this] { AddTab(TTabType::ttEncadern); });
    connect(m_btnConfig, &QPushButton::clicked, this, &TfMain::btnConfigClick);
    connect(m_btnSendManager, &QPushButton::clicked, this, [this] { m_queue->showSendManager(); });

    // geSend: the send queue's indicator around its button.
    m_geSend = new QGraphicsDropShadowEffect(m_btnSendManager);
    m_geSend->setOffset(0, 0);
    m_geSend->setBlurRadius(18);
    m_geSend->setEnabled(false);
    m_btnSendManager->setGraphicsEffect(m_geSend);
}

void TfMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Shows started by the window system do not run FormShow again; shows made by the program do.
    if (!event->spontaneous())
        FormShow();
}

void TfMain::FormShow()
{
    reloadIcons();
    m_lblVersao->setText(QStringLiteral("Versão ") + getVersion());
    const QString code = m_services.customerCode ? m_services.customerCode() : QString();
    const QString name = m_services.customerName ? m_services.customerName() : QString();
    // An empty customer code shows the "000000" placeholder.
    m_labelCodigo->setText(code.isEmpty() ? QStringLiteral("000000") : code);
    m_labelNome->setText(name);
}

void TfMain::reloadIcons()
{
    const QString suffix = getIconSuffix();
    m_btnPedidos->setIconResource(QStringLiteral("folder") + suffix);
    m_btnImprDigital->setIconResource(QStringLiteral("pics") + suffix);
    m_btnGrandesForm->setIconResource(QStringLiteral("pic") + suffix);
    m_btnEncadernacao->setIconResource(QStringLiteral("book") + suffix);
    m_btnConfig->setIconResource(QStringLiteral("tools") + suffix);
    m_btnSendManager->setIconResource(QStringLiteral("cloud") + suffix);
    m_imgLogo->setPixmap(loadResourceBitmap(QStringLiteral("logo") + suffix));
    // The tab heads' icons follow the same suffix.
    FTabs->reloadIcons();
}

TMyTab *TfMain::AddTab(TTabType kind)
{
    const TTabFactory factory = tabFactory(kind);
    if (!factory)
        return nullptr; // this kind of window is not part of the program yet
    const TTabKindInfo &info = tabKindInfo(kind);
    // The head is made before the window, so its tag can go to the window; composer kinds get the
    // tag in the context and as the "TagString" property.
    TMyTab *tab = FTabs->AddTab(info.title, info.iconName);
    const QString tag = tab->tag();

    TTabContext context;
    context.owner = this;
    context.tabs = FTabs;
    if (info.composer)
        context.tag = tag;
    // Guarded by a QPointer, so a window that keeps the callback after the main window is gone
    // calls nothing.
    context.setComposerButtonsEnabled = [main = QPointer<TfMain>(this)](bool enabled) {
        if (main)
            main->setComposerButtonsEnabled(enabled);
    };

    QWidget *window = nullptr;
    try {
        // A factory may throw or return null (the bookbinding composer without a catalog module);
        // either way the head made above is closed again.
        window = factory(context);
    } catch (const ELumivista &e) {
        FTabs->CloseTab(tag);
        TLibClient::msgLumivista(e.message());
        return nullptr;
    } catch (const std::exception &e) {
        FTabs->CloseTab(tag);
        TLibClient::msgLumivista(QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
    if (!window) {
        FTabs->CloseTab(tag);
        return nullptr;
    }
    if (info.composer)
        window->setProperty("TagString", tag);
    tab->setForm(window);
    return tab;
}

bool TfMain::FormClose()
{
    // Closing is refused while any tab is open or any order is being sent; unsent orders that are
    // not being sent only ask for confirmation.
    if (FTabs->count() > 0) {
        TLibClient::msgLumivista(QStringLiteral("Feche todas as abas antes de encerrar."));
        return false;
    }
    if (m_queue->anySending()) {
        TLibClient::msgLumivista(QStringLiteral("É preciso interromper o envio dos pedidos antes de encerrar."));
        return false;
    }
    if (m_queue->pendingCount() > 0)
        return confirmOkCancel(
            QStringLiteral("Existem pedidos ainda não enviados. Deseja realmente encerrar o Lumivista ?"), this);
    return true;
}

void TfMain::closeEvent(QCloseEvent *event)
{
    // An ignored close event leaves the window open.
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    terminate();
}

void TfMain::terminate()
{
    // The services' callback replaces the plain quit when one was given.
    if (m_services.terminateApplication)
        m_services.terminateApplication();
    else
        QCoreApplication::quit();
}

void TfMain::setPendingCount(int count)
{
    m_btnSendManager->setCountText(QString::number(count));
}

void TfMain::setSendIndicator(bool on, const QColor &color)
{
    // The colour is set before the glow is switched on, so it never shows the old colour.
    m_geSend->setColor(color);
    m_geSend->setEnabled(on);
    m_btnSendManager->update();
}

bool TfMain::sendIndicatorOn() const
{
    return m_geSend->isEnabled();
}

QColor TfMain::sendIndicatorColor() const
{
    return m_geSend->color();
}

void TfMain::setComposerButtonsEnabled(bool enabled)
{
    // Only these three buttons follow composer state; "Meus Pedidos", "Encadern. Fotográfica" and
    // the send button stay as they are.
    m_btnImprDigital->setEnabled(enabled);
    m_btnGrandesForm->setEnabled(enabled);
    m_btnConfig->setEnabled(enabled);
}

void TfMain::btnConfigClick()
{
    TConfigServices cs;
    // The count is read when the dialog asks, at logoff time, not when the dialog opens.
    cs.openTabs = [this] { return FTabs->count(); };
    cs.sendQueue = m_queue;
    cs.doLogoff = m_services.doLogoff;
    TfConfig config(cs, this);
    config.exec();
    // A logoff or a changed drawing switch ends the program once the dialog has closed.
    if (config.TagString() == QLatin1String("logoff") || config.restartRequired())
        terminate();
}
