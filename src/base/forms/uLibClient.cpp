/*
 * Owns the splash window and the notice routine. A guarded global pointer holds the splash:
 * showSplash creates it, setSplashStatus updates it and closeSplash hands it to deferred deletion.
 * msgLumivista can be given a replacement presenter. The banner is decoded once on a separate
 * thread and shared by every caller.
 */
#include "uLibClient.h"

#include "uTools.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QImage>
#include <QPointer>
#include <QVBoxLayout>
#include <future>

namespace {
// QPointer clears itself when the splash is deleted (WA_DeleteOnClose or deleteLater), so the
// functions below never touch a destroyed window.
QPointer<TfSplash> g_splash;
TLibClient::Presenter g_presenter;

std::shared_future<QImage> &bannerDecode()
{
    static std::shared_future<QImage> decode;
    return decode;
}
} // namespace

void preloadBanner()
{
    // Only the first call starts the decode; later calls find the future already valid. A QImage,
    // unlike a QPixmap, may be built off the interface thread.
    if (!bannerDecode().valid())
        bannerDecode() = std::async(std::launch::async, [] {
                             return QImage(QStringLiteral(":/images/banner.png"));
                         }).share();
}

QPixmap bannerPicture()
{
    preloadBanner();
    // get blocks until the decode ends; a shared future may be read by each caller.
    return QPixmap::fromImage(bannerDecode().get());
}

TLibClient::Presenter TLibClient::setPresenter(Presenter presenter)
{
    // Swapping hands the previous presenter back to the caller, so a test can restore it.
    std::swap(g_presenter, presenter);
    return presenter;
}

void TLibClient::msgLumivista(const QString &message)
{
    if (g_presenter) {
        g_presenter(message);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Lumivista"), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

TfSplash::TfSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fSplash"));
    setWindowTitle(QStringLiteral("Lumivista"));
    setFixedSize(519, 186);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto *banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("imgBanner"));
    banner->setPixmap(bannerPicture());
    banner->setScaledContents(true);
    banner->setMinimumSize(1, 1);
    layout->addWidget(banner, 1);

    m_lblVersao = new QLabel(QStringLiteral("Versão 0.0.0"), banner);
    m_lblVersao->setObjectName(QStringLiteral("lblVersao"));
    m_lblVersao->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto *bannerLayout = new QVBoxLayout(banner);
    bannerLayout->setContentsMargins(0, 0, 8, 4);
    bannerLayout->addStretch(1);
    bannerLayout->addWidget(m_lblVersao, 0, Qt::AlignRight | Qt::AlignBottom);

    m_lblStatus = new QLabel(QStringLiteral("Aguarde ..."), this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setFixedHeight(33 - 0);
    QFont f = m_lblStatus->font();
    f.setPointSize(14);
    m_lblStatus->setFont(f);
    layout->addWidget(m_lblStatus);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // Centres the window on the primary screen's free area; without a screen the window stays
        // where Qt places it.
        move(r.center() - rect().center());
    }
}

void showSplash()
{
    if (!g_splash) {
        g_splash = new TfSplash();
        g_splash->setAttribute(Qt::WA_DeleteOnClose);
        g_splash->lblVersao()->setText(QStringLiteral("Versão ") + getVersion());
    }
    g_splash->show();
    g_splash->raise();
    // processEvents lets the splash paint now, before the caller continues its own work.
    QApplication::processEvents();
}

void setSplashStatus(const QString &text)
{
    if (!g_splash)
        return;
    g_splash->lblStatus()->setText(text);
    // repaint paints at once instead of queueing an update.
    g_splash->repaint();
    QApplication::processEvents();
}

void closeSplash()
{
    if (!g_splash)
        return;
    TfSplash *s = g_splash;
    // The pointer is cleared before hiding, so no later call reaches a splash that is already
    // being released.
    g_splash = nullptr;
    s->hide();
    s->deleteLater();
}

TfSplash *splashWindow()
{
    return g_splash;
}
