// The login window on the offscreen platform, against a real labserver.
#include "IniFile.h"
#include "LabServerProcess.h"
#include "ProgramFolder.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "uLibClient.h"
#include "uLogin.h"
#include "uSession.h"
#include "uTools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the login dialog on the offscreen platform against a real labserver process that the whole
// suite starts once. Before each test, a stopped server is restarted, its faults are cleared, the
// program is pointed at it, any session is closed, and the message presenter is swapped for one
// that collects messages; the presenter is restored afterwards. The tests inject server faults to
// reach each failure message. They check that a failed login keeps the window open with no
// session, that a successful one authenticates and remembers, and that Execute skips the window
// when a remembered login can be used.
const QString kSemConexao = QStringLiteral(
    "Sem conexão com o servidor para validar seu login. Tente novamente daqui alguns instantes.");
const QString kNaoConferem = QStringLiteral("A informações fornecidas não conferem.");

class LoginWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        srv = new LabServerProcess();
        srv->start();
    }
    static void TearDownTestSuite()
    {
        delete srv;
        srv = nullptr;
    }
    void SetUp() override
    {
        if (!srv->running())
            srv->start();
        srv->clearFaults();
        srv->pointProgramAt();
        TActiveSession::Close();
        // setPresenter answers the presenter it replaces. That one is kept and restored in
        // TearDown, so messages stop going to this fixture's list once the test ends.
        previous = TLibClient::setPresenter([this](const QString &m) { messages << m; });
    }
    void TearDown() override
    {
        TLibClient::setPresenter(previous);
        TActiveSession::Close();
    }

    static LabServerProcess *srv;
    TempProgramFolder folder;
    QStringList messages;
    TLibClient::Presenter previous;
};

LabServerProcess *LoginWindowTest::srv = nullptr;

TEST_F(LoginWindowTest, LooksAsDesigned)
{
    TfLogin w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Login"));
    EXPECT_EQ(w.size(), QSize(320, 282));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";
    QStringList labels;
    for (const QLabel *l : w.findChildren<QLabel *>())
        if (!l->text().isEmpty())
            labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Usuário:")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Senha:")));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("imgBanner"))->size(), QSize(305, 80));
    EXPECT_EQ(w.chkLembrar->text(), QStringLiteral("Lembrar ?"));
    EXPECT_FALSE(w.chkLembrar->isChecked());
    EXPECT_EQ(w.btnSair->text(), QStringLiteral("Sair"));
    EXPECT_EQ(w.btnOk->text(), QStringLiteral("Entrar"));
    w.show();
    EXPECT_LT(w.btnSair->x(), w.btnOk->x()) << "Sair on the left, Entrar on the right";
    EXPECT_EQ(w.edtSenha->echoMode(), QLineEdit::Password);
    w.actMostrarSenha->trigger();
    EXPECT_EQ(w.edtSenha->echoMode(), QLineEdit::Normal) << "the button shows the characters";
    w.actMostrarSenha->trigger();
    EXPECT_EQ(w.edtSenha->echoMode(), QLineEdit::Password);
}

TEST_F(LoginWindowTest, SairAndEscapeCloseWithoutLoggingIn)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Sair");
        TfLogin w;
        w.show();
        QSignalSpy rejected(&w, &QDialog::rejected);
        // Escape is sent to the dialog itself, so QDialog's own reject handling is what gets
        // tested.
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(w.btnSair, Qt::LeftButton);
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(TActiveSession::Session().isAuth());
}

TEST_F(LoginWindowTest, EntrarTellsWhyALoginFailsAndStaysOpen)
{
    struct Case
    {
        const char *what;
        QString password;
        QJsonObject faults;
        QString message;
    };
    // Each case starts from cleared faults and a new window. The first three should fail in the
    // window's own check: a wrong password, a server that refuses every login, and a server that
    // refuses connections. Only an unreachable server gives the connection message.
    const Case cases[] = {
        // The server answered and refused: not a connection problem.
        {"wrong password", QStringLiteral("errada"), {}, kNaoConferem},
        {"password changed on the server", srv->password(), {{"loginsLeft", 0}}, kNaoConferem},
        {"server unreachable", srv->password(), {{"refuseConnections", true}}, kSemConexao},
        // The window's own check passes, the session's login is then refused.
        {"refused on the second connection", srv->password(), {{"loginsLeft", 1}}, kNaoConferem},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        srv->clearFaults();
        srv->setFaults(c.faults);
        messages.clear();
        TfLogin w;
        w.show();
        QTest::keyClicks(w.edtUsuario, srv->user());
        w.edtSenha->setText(c.password);
        QTest::mouseClick(w.btnOk, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.result(), 0);
        EXPECT_FALSE(TActiveSession::Session().isAuth());
    }
}

TEST_F(LoginWindowTest, EntrarWithTheRightPasswordLogsInAndRemembers)
{
    TfLogin w;
    w.show();
    w.edtUsuario->setText(srv->user());
    w.edtSenha->setText(srv->password());
    w.chkLembrar->setChecked(true);
    // Return pressed in the password field triggers the default button, so no click is needed.
    QTest::keyClick(w.edtSenha, Qt::Key_Return); // Entrar is the default button
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(TActiveSession::Session().isAuth());
    EXPECT_EQ(TActiveSession::Session().DadosCliente().Nome(), srv->nome());
    EXPECT_EQ(getLembrar(), QStringLiteral("S"));
}

TEST_F(LoginWindowTest, ASettingThatCannotBeWrittenIsSaidAndTheLoginStands)
{
    // The program's folder on a small disk of its own.
    SmallDisk disk(folder.file(QStringLiteral("disco")), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const ProgramFolderMoved moved(folder.file(QStringLiteral("disco")), folder.path());
    srv->pointProgramAt();
    // Settings long enough that writing them again needs ten pages of the disk.
    IniFile::writeString(ProgramFolder::file(QStringLiteral("lumivista.ini")), QStringLiteral("Notas"),
                         QStringLiteral("texto"), QString(40000, QLatin1Char('x')));
    // A first login leaves the session file and its key.
    ASSERT_TRUE(TActiveSession::Session().doLogin(srv->user(), srv->password(), false));
    TActiveSession::Close();
    // Room for the session file again, not for the settings.
    disk.fill(2 * 4096);

    TfLogin w;
    w.show();
    w.edtUsuario->setText(srv->user());
    w.edtSenha->setText(srv->password());
    w.chkLembrar->setChecked(true);
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Não foi possível gravar o arquivo "))) << messages[0].toStdString();
    // The error must not reveal the password.
    EXPECT_FALSE(messages[0].contains(srv->password()));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is gone";
    EXPECT_TRUE(TActiveSession::Session().isAuth());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(LoginWindowTest, ExecuteShowsTheWindowOnlyWhenNoSessionIsAuthenticated)
{
    // Whatever modal window appears gets filled in and confirmed.
    int shown = 0;
    auto answerTheWindow = [&] {
        // A zero-time shot runs only once the event loop runs again, here inside Execute's modal
        // loop. If the click leaves the window open, rejecting it keeps the test from hanging.
        QTimer::singleShot(0, [&] {
            auto *w = qobject_cast<TfLogin *>(QApplication::activeModalWidget());
            if (!w)
                return;
            ++shown;
            w->edtUsuario->setText(srv->user());
            w->edtSenha->setText(srv->password());
            w->chkLembrar->setChecked(true);
            w->btnOk->click();
            if (w->isVisible())
                w->reject();
        });
    };
    showSplash();
    bool splashCoveredTheWindow = true;
    // This shot runs inside the modal loop, so it sees whether the splash is still visible while
    // the login window is open.
    QTimer::singleShot(0, [&] { splashCoveredTheWindow = splashWindow()->isVisible(); });
    answerTheWindow();
    EXPECT_TRUE(TfLogin::Execute());
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(splashCoveredTheWindow) << "the splash steps aside while the window is open";
    closeSplash();

    // The next start: remembered, no window.
    TActiveSession::Close();
    answerTheWindow();
    EXPECT_TRUE(TfLogin::Execute());
    // The pending shot is flushed here. No login window is modal, so it returns at once and the
    // count stays at one.
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);
}

} // namespace
