#pragma once

#include "uTabRegistry.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QGraphicsDropShadowEffect;
class QLabel;
class QMenu;
class TMyTab;
class TMyTabControl;
class TSendQueueState;

// What the main window and the configuration window use from the rest of the program. The entry
// point fills it in; an empty member means "nothing there yet".
struct TShellServices
{
    // The session's customer code and name, shown in the header.
    std::function<QString()> customerCode;
    std::function<QString()> customerName;
    // Logs the session off (forgets the remembered user and password).
    std::function<void()> doLogoff;
    // Releases the active session; called when the main window is destroyed.
    std::function<void()> closeSession;
    // Ends the event loop; the default quits the application.
    std::function<void()> terminateApplication;
    // The send queue; none means an empty queue.
    TSendQueueState *sendQueue = nullptr;
};

// A header button: an icon 32 pixels wide on the left and the caption centred beside it; the
// send-queue button shows the caption above a large bold count. Buttons are at least 100 by 42
// pixels and grow to fit their caption.
class THeaderButton : public QPushButton
{
    Q_OBJECT
public:
    THeaderButton(const QString &caption, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setIconPixmap(const QPixmap &pm);
    QPixmap iconPixmap() const { return m_icon; }
    // The resource name of the icon shown ("folder_white").
    QString iconResource() const { return m_iconResource; }
    void setIconResource(const QString &name);
    // The send-queue button's count; empty for the others.
    void setCountText(const QString &text);
    QString countText() const { return m_count; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The caption split over at most two lines so that the widest line is as narrow as possible.
    QStringList captionLines() const;
    QFont captionFont() const;
    QFont countFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // A double click is one press of the button, not two: the release that ends it clicks nothing.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_doubleClicked = false;
    QString m_caption;
    QString m_count;
    QPixmap m_icon;
    QString m_iconResource;
};

// The main window: the header with the logo, the version, the customer's code and name and one
// button per activity, and below it the tab strip with one page per open activity. It guards the
// program's exit (FormClose).
class TfMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfMain(TShellServices services = {}, QWidget *parent = nullptr);
    ~TfMain() override;

    // The main window of this run, or nullptr.
    static TfMain *instance();

    // Opens a tab of that kind with its window; nothing (nullptr) when the kind has no window yet
    // or its window could not be made.
    TMyTab *AddTab(TTabType kind);
    TMyTabControl *Tabs() const { return FTabs; }

    // Header and tab icons for the style in force; also called whenever a style is applied.
    void reloadIcons();

    // The close rules: no tab open, no order being sent, and a confirmation while orders wait.
    // True when the window may close.
    bool FormClose();

    // The send queue's count and indicator, as the queue reports them.
    void setPendingCount(int count);
    void setSendIndicator(bool on, const QColor &color);
    bool sendIndicatorOn() const;
    QColor sendIndicatorColor() const;

    // Composers disable and enable again the buttons that would open a second composer or the
    // configuration while they work.
    void setComposerButtonsEnabled(bool enabled);

    const TShellServices &services() const { return m_services; }
    TSendQueueState *sendQueue() const { return m_queue; }
    // Follows another send queue (the send manager, made after the main window); nullptr goes
    // back to an empty queue.
    void setSendQueue(TSendQueueState *queue);

    QLabel *labelCodigo() const { return m_labelCodigo; }
    QLabel *labelNome() const { return m_labelNome; }
    QLabel *lblVersao() const { return m_lblVersao; }
    QLabel *imgLogo() const { return m_imgLogo; }
    THeaderButton *btnPedidos() const { return m_btnPedidos; }
    THeaderButton *btnImprDigital() const { return m_btnImprDigital; }
    THeaderButton *btnGrandesForm() const { return m_btnGrandesForm; }
    THeaderButton *btnEncadernacao() const { return m_btnEncadernacao; }
    THeaderButton *btnConfig() const { return m_btnConfig; }
    THeaderButton *btnSendManager() const { return m_btnSendManager; }
    QMenu *menuPedidos() const { return m_menuPedidos; }
    QWidget *layTabs() const { return m_layTabs; }
    QWidget *layContent() const { return m_layContent; }

    // Opens the configuration window modally; a logoff or a changed drawing switch ends the
    // program.
    void btnConfigClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void buildHeader(QWidget *header);
    void terminate();

    TShellServices m_services;
    std::unique_ptr<TSendQueueState> m_ownQueue; // used when no queue was given
    TSendQueueState *m_queue = nullptr;
    TMyTabControl *FTabs = nullptr;

    QLabel *m_imgLogo = nullptr;
    QLabel *m_lblVersao = nullptr;
    QLabel *m_labelCodigo = nullptr;
    QLabel *m_labelNome = nullptr;
    THeaderButton *m_btnPedidos = nullptr;
    THeaderButton *m_btnImprDigital = nullptr;
    THeaderButton *m_btnGrandesForm = nullptr;
    THeaderButton *m_btnEncadernacao = nullptr;
    THeaderButton *m_btnConfig = nullptr;
    THeaderButton *m_btnSendManager = nullptr;
    QGraphicsDropShadowEffect *m_geSend = nullptr;
    QMenu *m_menuPedidos = nullptr;
    QWidget *m_layTabs = nullptr;
    QWidget *m_layContent = nullptr;
};
