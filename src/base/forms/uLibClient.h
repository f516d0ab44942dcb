#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

// The program's standard notice: a modal message box with a single OK button.
class TLibClient
{
public:
    static void msgLumivista(const QString &message);

    // Replaces how msgLumivista shows its message (tests record it instead of opening a modal box);
    // an empty presenter restores the message box. Answers the presenter it replaced.
    using Presenter = std::function<void(const QString &)>;
    static Presenter setPresenter(Presenter presenter);
};

// The splash window shown while the customer is logged in and the program brings itself up to
// date: borderless, on top, centred, 519 by 186, with the product banner, the version and a status
// line.
class TfSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfSplash(QWidget *parent = nullptr);

    QLabel *lblVersao() const { return m_lblVersao; }
    QLabel *lblStatus() const { return m_lblStatus; }

private:
    QLabel *m_lblVersao = nullptr;
    QLabel *m_lblStatus = nullptr;
};

// The product banner of the splash and the login window (":/images/banner.png"). Its decoding
// (about a megapixel) starts on a thread of its own at the first call of preloadBanner, which the
// entry point makes as soon as the application object exists (image plug-ins cannot be loaded
// before), so the splash does not wait for it.
void preloadBanner();
QPixmap bannerPicture();

// Shows the splash (creating it on first need) and lets it paint before returning.
void showSplash();
// Sets the splash's status line and lets it paint; nothing when there is no splash.
void setSplashStatus(const QString &text);
// Destroys the splash, if any.
void closeSplash();
// The splash window, or nullptr.
TfSplash *splashWindow();
