// Login, the remembered session and the offline rule against a real labserver.
#include "Clock.h"
#include "LabServerProcess.h"
#include "SessionFile.h"
#include "TestSupport.h"
#include "uSession.h"
#include "uTools.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary program folder and manual clock. The labserver process is
// shared by the whole suite.
class SessionTest : public ::testing::Test
{
protected:
    // The server is started once for the suite. SetUp starts it again when a test such as the
    // offline cases has stopped it.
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
    // Steps run before every test. Faults left by an earlier test are cleared. The account is
    // registered again with the original name and salesperson, which undoes the rename in
    // ARememberedSessionLogsInAgainAtTheNextStart. The program is pointed at this server. The
    // manual clock is installed. Any session from an earlier test is closed.
    void SetUp() override
    {
        if (!srv->running())
            srv->start();
        srv->clearFaults();
        srv->addAccount(srv->user(), srv->password(), srv->nome(), srv->vendedor());
        srv->pointProgramAt();
        setClock(clock);
        TActiveSession::Close();
    }
    // After each test the session is closed and the manual clock uninstalled, so neither outlives
    // the test.
    void TearDown() override
    {
        TActiveSession::Close();
        setClock(nullptr);
    }

    // A new start of the program: the session is made again.
    TSession &restart()
    {
        // Closing first makes the following Session() build a new session, which reads the session
        // file the way a new start of the program would.
        TActiveSession::Close();
        return TActiveSession::Session();
    }
    // Returns an empty optional when SessionFile::read gives nothing. Tests use it to see what the
    // login actually persisted.
    std::optional<SessionRecord> sessionFile() const
    {
        return SessionFile::read(folder.file(QStringLiteral("lumivista.cfg")));
    }

    static LabServerProcess *srv;
    TempProgramFolder folder;
    // Every expected lastLogin is derived from this start time through toDelphiDateTime, so the
    // clock must stay at t0 unless a test moves it.
    const QDateTime t0 = QDateTime(QDate(2024, 6, 3), QTime(9, 0));
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(t0);
};

LabServerProcess *SessionTest::srv = nullptr;

TEST_F(SessionTest, LoginWithTheRightPasswordFetchesTheCustomerAndWritesTheSession)
{
    TSession &s = TActiveSession::Session();
    EXPECT_FALSE(s.isAuth()) << "first start: nothing remembered";
    ASSERT_TRUE(s.doLogin(srv->user(), srv->password(), false));
    EXPECT_TRUE(s.isAuth());
    EXPECT_FALSE(s.isOffline());
    EXPECT_EQ(s.User(), srv->user());
    EXPECT_EQ(s.DadosCliente().Codigo(), srv->user());
    EXPECT_EQ(s.DadosCliente().Nome(), srv->nome());
    EXPECT_EQ(s.DadosCliente().Vendedor(), srv->vendedor());
    // The clock has not moved, so the stored login time equals t0.
    EXPECT_EQ(s.LastLogin(), toDelphiDateTime(t0));
    // Logging in with remember set to false leaves Lembrar at "N", even though the session file is
    // still written below.
    EXPECT_EQ(getLembrar(), QStringLiteral("N"));

    const auto file = sessionFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->user, srv->user());
    EXPECT_TRUE(file->password == srv->password());
    EXPECT_EQ(file->lastLogin, toDelphiDateTime(t0));
    EXPECT_EQ(file->codigo, srv->user());
    EXPECT_EQ(file->nome, srv->nome());

    EXPECT_FALSE(restart().isAuth()) << "not remembered: the login window comes back";
}

TEST_F(SessionTest, AWrongPasswordIsRefusedWithoutTouchingTheSessionFile)
{
    TSession &s = TActiveSession::Session();
    // The remember flag is true here, yet a refused login changes neither Lembrar nor the file on
    // disk.
    EXPECT_FALSE(s.doLogin(srv->user(), QStringLiteral("errada"), true));
    EXPECT_FALSE(s.isAuth());
    EXPECT_EQ(s.User(), srv->user()) << "the typed code stays";
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("lumivista.cfg"))));
    EXPECT_EQ(getLembrar(), QStringLiteral("N"));
}

TEST_F(SessionTest, ARememberedSessionLogsInAgainAtTheNextStart)
{
    ASSERT_TRUE(TActiveSession::Session().doLogin(srv->user(), srv->password(), true));
    EXPECT_EQ(getLembrar(), QStringLiteral("S"));

    // Meanwhile the laboratory renamed the customer; a day passes.
    srv->addAccount(srv->user(), srv->password(), QStringLiteral("Novo Nome Ltda"), srv->vendedor());
    // 24 * 3600 * 1000 = 86,400,000 ms, which is one day, so the rewritten lastLogin is expected
    // at t0.addDays(1).
    clock->advance(24LL * 3600 * 1000);
    TSession &s = restart();
    EXPECT_TRUE(s.isAuth());
    EXPECT_FALSE(s.isOffline());
    EXPECT_EQ(s.DadosCliente().Nome(), QStringLiteral("Novo Nome Ltda")) << "the customer data is fetched again";
    EXPECT_EQ(sessionFile()->lastLogin, toDelphiDateTime(t0.addDays(1))) << "and the session file rewritten";
}

TEST_F(SessionTest, WithoutTheServerARememberedSessionLastsFewerThan15Days)
{
    struct Case
    {
        const char *what;
        qint64 secondsLater;
        bool authenticated;
    };
    // The cases bracket the limit. At 14 days 23 hours (1,292,400 s) the session still
    // authenticates, and at exactly 15 days (1,296,000 s) it does not. The offline limit is
    // therefore strictly under 15 days.
    const Case cases[] = {
        {"14 days", 14LL * 86400, true},
        {"14 days and 23 hours", 14LL * 86400 + 23 * 3600, true},
        {"15 days", 15LL * 86400, false},
        {"20 days", 20LL * 86400, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous iteration stopped the server, so it is started again here. The clock is
        // reset to t0 so that each login stores the same lastLogin.
        srv->start();
        clock->set(t0);

        ASSERT_TRUE(TActiveSession::Session().doLogin(srv->user(), srv->password(), true));
        // With the server gone, restart cannot reach it, and only the remembered file and the
        // clock decide the outcome.
        srv->stop();
        clock->set(t0.addSecs(c.secondsLater));
        TSession &s = restart();
        EXPECT_EQ(s.isAuth(), c.authenticated);
        if (c.authenticated) {
            EXPECT_TRUE(s.isOffline());
            EXPECT_EQ(s.User(), srv->user());
            EXPECT_TRUE(s.Password() == srv->password());
            EXPECT_EQ(s.DadosCliente().Codigo(), srv->user());
            EXPECT_EQ(s.DadosCliente().Nome(), srv->nome());
            // The session file holds user, password, lastLogin, codigo and nome but no
            // salesperson, so an offline session has an empty Vendedor.
            EXPECT_TRUE(s.DadosCliente().Vendedor().isEmpty()) << "the salesperson is not remembered";
        }
    }
}

TEST_F(SessionTest, LogoffForgetsTheUserEvenWhenLembrarStaysS)
{
    ASSERT_TRUE(TActiveSession::Session().doLogin(srv->user(), srv->password(), true));
    TActiveSession::Session().doLogoff();
    EXPECT_FALSE(TActiveSession::Session().isAuth());
    EXPECT_EQ(getLembrar(), QStringLiteral("S"));
    const auto file = sessionFile();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->user.isEmpty() && file->password.isEmpty() && file->codigo.isEmpty() && file->nome.isEmpty());
    // Logoff rewrites the file with empty fields and a zero login time, instead of deleting it.
    EXPECT_EQ(file->lastLogin, 0.0);
    EXPECT_FALSE(restart().isAuth());
}

TEST_F(SessionTest, ASessionFileUnderAnotherKeyIsNoSessionAndReachesNoServer)
{
    ASSERT_TRUE(TActiveSession::Session().doLogin(srv->user(), srv->password(), true));
    // Another installation's key (or a copied session file): the file cannot be deciphered.
    QFile::remove(folder.file(SessionFile::kKeyFile));
    // The key file is replaced with a different 32-byte key, so the session file written under the
    // old key can no longer be read.
    folder.write(SessionFile::kKeyFile, QByteArray(32, '\x42'));
    // The Ping count is taken before the restart, so the test can prove the restart made no call
    // to the server.
    const int pingsBefore = srv->calls().value(QLatin1String("Ping")).toInt();
    TSession &s = restart();
    EXPECT_FALSE(s.isAuth());
    EXPECT_TRUE(s.User().isEmpty());
    EXPECT_EQ(srv->calls().value(QLatin1String("Ping")).toInt(), pingsBefore) << "no login was attempted";
    // The next login writes a file under the key now in place.
    ASSERT_TRUE(s.doLogin(srv->user(), srv->password(), true));
    EXPECT_TRUE(restart().isAuth());
}

TEST_F(SessionTest, CustomerDataThatCannotBeFetchedLeavesAnEmptyRecord)
{
    // Only the DadosCliente method fails, so authentication succeeds and only the customer record
    // stays empty.
    srv->setFaults({{"failMethod", "DadosCliente"}});
    TSession &s = TActiveSession::Session();
    ASSERT_TRUE(s.doLogin(srv->user(), srv->password(), false)) << "the login still succeeds";
    EXPECT_TRUE(s.DadosCliente().Nome().isEmpty());
    EXPECT_TRUE(s.DadosCliente().Codigo().isEmpty());
}

} // namespace
