/*
 * Shows the login dialog and checks what is typed in two steps, both run through runAside so the
 * server calls leave this thread while the window waits. A throwaway TDSConnFactory first tells a
 * server that refuses the credentials from one that does not answer, each with its own message.
 * Only when it connects does TActiveSession::Session().doLogin take the user, the password and the
 * remember choice. Execute skips the window when the session already counts as authenticated;
 * otherwise it hides the splash and runs the dialog, answering true only when Entrar accepted it.
 */
#include "uLogin.h"

#include "LvError.h"
#include "RunAside.h"
#include "uDSConnFactory.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uSession.h"
#include "uTools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Shown when the connection test gets no answer; refused credentials and a failed doLogin get
// kNaoConferem instead.
const QString kSemConexao = QStringLiteral(
    "Sem conexão com o servidor para validar seu login. Tente novamente daqui alguns instantes.");
const QString kNaoConferem = QStringLiteral("A informações fornecidas não conferem.");

// An eye, drawn, for the button that shows the password.
QIcon eyeIcon(const QColor &color)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.5));
    // On a transparent 32 by 32 pixmap, two quadratic curves from (3,16) to (29,16), bulging up to
    // 3 and down to 29, draw the lids, and a filled circle of radius 4.5 at the centre is the
    // pupil.
    QPainterPath outline;
    outline.moveTo(3, 16);
    outline.quadTo(16, 3, 29, 16);
    outline.quadTo(16, 29, 3, 16);
    p.drawPath(outline);
    p.setBrush(color);
    p.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    return QIcon(pm);
}

} // namespace

TfLogin::TfLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setFixedSize(320, 282);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 10);
    layout->setSpacing(6);

    auto *panBanner = new QFrame(this);
    panBanner->setObjectName(QStringLiteral("panBanner"));
    auto *bannerLayout = new QVBoxLayout(panBanner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    auto *imgBanner = new QLabel(panBanner);
    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    imgBanner->setFixedSize(305, 80);
    imgBanner->setPixmap(bannerPicture());
    imgBanner->setScaledContents(true);
    bannerLayout->addWidget(imgBanner, 0, Qt::AlignHCenter);
    layout->addWidget(panBanner);

    auto *form = new QGridLayout();
    form->setContentsMargins(10, 4, 10, 0);
    form->setVerticalSpacing(4);
    auto *lblUsuario = new QLabel(QStringLiteral("Usuário:"), this);
    lblUsuario->setObjectName(QStringLiteral("lblUsuario"));
    edtUsuario = new QLineEdit(this);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    lblUsuario->setBuddy(edtUsuario);
    auto *lblSenha = new QLabel(QStringLiteral("Senha:"), this);
    lblSenha->setObjectName(QStringLiteral("lblSenha"));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    lblSenha->setBuddy(edtSenha);
    // The icon takes the palette's text colour so it matches the typed text, and as a trailing
    // action it sits inside the password field.
    actMostrarSenha = edtSenha->addAction(eyeIcon(palette().color(QPalette::Text)), QLineEdit::TrailingPosition);
    actMostrarSenha->setObjectName(QStringLiteral("actMostrarSenha"));
    actMostrarSenha->setCheckable(true);
    actMostrarSenha->setToolTip(QStringLiteral("Mostrar a senha"));
    // Checked shows the characters and unchecked masks them again; the field starts masked.
    connect(actMostrarSenha, &QAction::toggled, this, [this](bool show) {
        edtSenha->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    });
    form->addWidget(lblUsuario, 0, 0);
    form->addWidget(edtUsuario, 1, 0);
    form->addWidget(lblSenha, 2, 0);
    form->addWidget(edtSenha, 3, 0);
    chkLembrar = new QCheckBox(QStringLiteral("Lembrar ?"), this);
    chkLembrar->setObjectName(QStringLiteral("chkLembrar"));
    chkLembrar->setChecked(false);
    form->addWidget(chkLembrar, 4, 0);
    layout->addLayout(form);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(10, 0, 10, 0);
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    // With auto-default off, Enter in a field triggers Entrar, the default button, and not Sair.
    btnSair->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("Entrar"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    buttons->addWidget(btnSair);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);

    connect(btnSair, &QPushButton::clicked, this, &TfLogin::btnSairClick);
    connect(btnOk, &QPushButton::clicked, this, &TfLogin::btnOkClick);

    // Centred on the primary screen's free area; with no primary screen the window stays where Qt
    // places it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfLogin::btnSairClick()
{
    reject();
}

void TfLogin::btnOkClick()
{
    const QString user = edtUsuario->text();
    const QString password = edtSenha->text();
    // Read once here on the interface thread, so the work run aside uses these copies and not the
    // widgets.
    const bool lembrar = chkLembrar->isChecked();
    enum class Resposta { Conectado, Recusado, SemResposta };
    Resposta resposta = Resposta::SemResposta;
    {
        const TCursorOcupado ocupado;
        // runAside returns the lambda's answer, so it waits for it and the captured user and
        // password outlive the call. The factory is made, used and destroyed inside the lambda,
        // keeping its connection on the one thread that made it.
        resposta = runAside([&] {
            TDSConnFactory factory(user, password);
            if (factory.isConnected())
                return Resposta::Conectado;
            return factory.credentialsRefused() ? Resposta::Recusado : Resposta::SemResposta;
        });
    }
    // The server's refusal of the user and password is not a lost connection: each has its text.
    if (resposta != Resposta::Conectado) {
        TLibClient::msgLumivista(resposta == Resposta::Recusado ? kNaoConferem : kSemConexao);
        return;
    }
    bool ok = false;
    try {
        const TCursorOcupado ocupado;
        // The remember choice goes on to the session; writing it can raise ELumivista, handled
        // just below.
        ok = runAside([&] { return TActiveSession::Session().doLogin(user, password, lembrar); });
    } catch (const ELumivista &e) {
        // The session file or the remember setting could not be written (a full disk, a folder
        // that refuses): said, and the login counts as far as it went.
        TLibClient::msgLumivista(e.message());
        ok = TActiveSession::Session().isAuth();
        if (!ok)
            return;
    } catch (const std::exception &) {
        // Any other std::exception counts as a failed login and gets kNaoConferem below.
        ok = false;
    }
    if (ok)
        accept();
    else
        TLibClient::msgLumivista(kNaoConferem);
}

bool TfLogin::Execute()
{
    // A remembered session logs in by itself, which reaches the server: away from this thread,
    // with the busy cursor, so a slow or silent server never freezes the program.
    bool auth = false;
    // Only a remembered login with no current session reaches the server here, and getLembrar()
    // must answer exactly "S".
    if (!TActiveSession::Current() && getLembrar() == QLatin1String("S")) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            auth = runAside([] { return TActiveSession::Session().isAuth(); });
        } catch (const std::exception &) {
            auth = false;
        }
        // Restored after the try, so a std::exception from the aside run still gives the cursor
        // back.
        QApplication::restoreOverrideCursor();
    } else {
        auth = TActiveSession::Session().isAuth(); // nothing to restore: no server call
    }
    if (auth)
        return true;
    TfLogin window;
    // The splash stays on top of every window; it steps aside while the customer types (start-up
    // shows it again for the update check).
    if (TfSplash *splash = splashWindow())
        splash->hide();
    // Only btnOkClick accepts the dialog; Sair, Escape or closing the window give Rejected, so
    // false.
    return window.exec() == QDialog::Accepted;
}
