// The program itself, started as a customer starts it: a remembered session against a real
// labserver, up to the shown main window and out again. Threads started before the application
// object (the database hold, the banner decode) once made some starts crash or wait a second; a
// start that goes wrong only sometimes needs several starts to show.
#include "DbTestSupport.h"
#include "LabServerProcess.h"
#include "uSession.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct StartCase
{
    const char *name;
    bool databaseExists; // false: a new installation, the program creates its database
    friend void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }
};

class ProgramStartTest : public ::testing::TestWithParam<StartCase>
{
};

TEST_P(ProgramStartTest, RememberedSessionReachesTheMainWindowAndEndsCleanly)
{
    LabServerProcess srv;
    srv.start();
    TempDatabase folder;
    srv.pointProgramAt();
    ASSERT_TRUE(QFile::copy(QStringLiteral(LV_PROGRAM_EXE), folder.file(QStringLiteral("lumivista"))));
    QFile::setPermissions(folder.file(QStringLiteral("lumivista")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(TActiveSession::Session().doLogin(srv.user(), srv.password(), true));
    TActiveSession::Close();

    for (int start = 1; start <= 8; ++start) {
        if (!GetParam().databaseExists) {
            ASSERT_TRUE(QFile::remove(folder.databaseFile()));
        }
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMIVISTA_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(folder.path());
        program.start(folder.file(QStringLiteral("lumivista")), {});
        ASSERT_TRUE(program.waitForFinished(60000)) << "start " << start;
        const QString out = QString::fromLocal8Bit(program.readAll());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "start " << start << ":\n"
                                                              << out.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << "start " << start << ":\n" << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("was not created in the main() thread")))
            << "start " << start << ":\n"
            << out.toStdString();
        EXPECT_TRUE(QFile::exists(folder.databaseFile())) << "start " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Installations, ProgramStartTest,
                         ::testing::Values(StartCase{"ExistingDatabase", true},
                                           StartCase{"NewInstallation", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
