// The start-up update against a real labserver and a real local database: program files listed,
// downloaded, swapped and backed up; catalog packages applied; broken lists and packages.
#include "Clock.h"
#include "Database.h"
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "IniFile.h"
#include "LabServerProcess.h"
#include "NetFaults.h"
#include "ProgramFolder.h"
#include "SmallDisk.h"
#include "uSession.h"
#include "uUpdateApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kUpdated = QStringLiteral("O aplicativo foi atualizado e deve ser iniciado novamente.");
const QString kCheckFailed = QStringLiteral(
    "Não foi possível verificar as atualizações neste momento. Se o problema persistir, por favor "
    "contate o suporte técnico.");

// What the update showed and asked for, in order.
struct Recorder
{
    // Every text passed to the message callback, in order; tests compare the whole list, so any
    // extra or reordered message fails them.
    QStringList messages;
    // Splash status texts; tests only check whether a given text is present, never order or count.
    QStringList statuses;
    QStringList events; // "show", "close", "terminate"

    // Each callback captures `this`, so it appends to whichever Recorder object sits at this
    // address; reassigning the fixture's `rec` keeps the address, and the tests still install
    // fresh callbacks after each reset.
    TUpdateUi ui()
    {
        TUpdateUi u;
        u.message = [this](const QString &m) { messages << m; };
        u.setSplashStatus = [this](const QString &s) { statuses << s; };
        u.showSplash = [this] { events << QStringLiteral("show"); };
        u.closeSplash = [this] { events << QStringLiteral("close"); };
        u.terminateApplication = [this] { events << QStringLiteral("terminate"); };
        return u;
    }
};

// One labserver process serves the whole suite, while each test gets its own database, login,
// fixed clock and recording UI.
class UpdateTest : public ::testing::Test
{
protected:
    // Started once and shared by every test, so per-test state is reset in SetUp instead of
    // restarting the process.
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

    // The order matters: faults and published files are cleared before anything talks to the
    // server, and the call baseline is taken last so the login's own calls are not counted by
    // calls().
    void SetUp() override
    {
        srv->clearFaults();
        // Removes hidden files too, so nothing a previous test published is listed or served to
        // this one.
        for (const char *sub : {"updates", "catalog"}) {
            QDir d(srv->dataDir() + QLatin1String(sub));
            for (const QString &f : d.entryList(QDir::Files | QDir::Hidden))
                d.remove(f);
        }
        srv->pointProgramAt();
        // The manual clock fixes "now" at `today`, which is where the date part of backup names
        // such as "lumivista.20240603.backup" comes from.
        setClock(clock);
        // Closing first means a session left open by an earlier test cannot make this login a
        // no-op.
        TActiveSession::Close();
        ASSERT_TRUE(TActiveSession::Session().doLogin(srv->user(), srv->password(), false));
        // setUi hands back the UI it replaces; TearDown puts it back so the recorder does not
        // outlive the test.
        previousUi = TUpdateApp::setUi(rec.ui());
        baseline = srv->calls();
    }
    void TearDown() override
    {
        // Restores the UI, closes the session and removes the clock, undoing SetUp in reverse.
        TUpdateApp::setUi(previousUi);
        TActiveSession::Close();
        setClock(nullptr);
    }

    // A program file the server offers, with the modification time it lists.
    void publish(const QString &name, const QByteArray &content, const QDateTime &time)
    {
        // The file lands in the server's "updates" folder, which is what the client's file list is
        // built from.
        const QString path = srv->dataDir() + QStringLiteral("updates/") + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Data is flushed before the time is set so no later write on close moves the modification
        // time the list reports.
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    // A program file of the installation, last modified at `time`.
    void installed(const QString &name, const QByteArray &content, const QDateTime &time)
    {
        // The file is reopened ReadWrite only because setFileTime needs an open file; nothing is
        // written, so the time set here sticks.
        QFile f(db.write(name, content));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
    // Writes catalog/<name>.json; per the first catalog test, a package with a "from" object is
    // served only to a client whose stored versions match it.
    void publishPackage(const QString &name, const QString &json)
    {
        QFile f(srv->dataDir() + QStringLiteral("catalog/") + name + QStringLiteral(".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json.toUtf8());
    }

    // UpdateNow reports through its out-parameter whether the program must start again; in these
    // tests that is true only when a program file was installed.
    bool updateNow()
    {
        bool restart = false;
        TUpdateApp::UpdateNow(restart);
        return restart;
    }

    // Renders every PARAMETROS row as NAME=VALUE sorted by name, e.g. "V_DADOS=0 V_DB=1" for an
    // untouched database; any further row there would change every expected string.
    static QString versions()
    {
        return dbRead([](DbConnection &c) {
            auto q = c.query(QStringLiteral("select PARAMETRO, CONTEUDO from PARAMETROS order by PARAMETRO"));
            QStringList out;
            while (q.next())
                out << q.text("PARAMETRO") + QLatin1Char('=') + q.text("CONTEUDO");
            return out.join(QLatin1Char(' '));
        });
    }

    // Calls of a server method since the test began.
    int calls(const char *method) const
    {
        // Subtracts the count seen at SetUp; a method absent from either object reads as 0, so an
        // uncalled method gives 0.
        const QString m = QString::fromLatin1(method);
        return srv->calls().value(m).toInt() - baseline.value(m).toInt();
    }

    static LabServerProcess *srv;
    QJsonObject baseline;
    // Per-test database and program folder; db.file, db.read and db.write address files inside it.
    TempDatabase db;
    Recorder rec;
    TUpdateUi previousUi;
    const QDateTime today = QDateTime(QDate(2024, 6, 3), QTime(9, 0));
    // Shared with the code under test through setClock, so advance() here moves the time the
    // update sees.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(today);
};

// Out-of-class definition of the static server pointer; it stays null outside the suite's
// lifetime.
LabServerProcess *UpdateTest::srv = nullptr;

// A package for ACABAMENTO (key ID) and the keyless ACAB_X_PFINAL_X_TPPEDIDO.
const QString kStructure = QStringLiteral(
    R"("structure":[{"COLUMN_NAME":"ID","DATA_TYPE":"INTEGER","PRIMARY_KEY":"Y"},)"
    R"({"COLUMN_NAME":"ACABAMENTO","DATA_TYPE":"VARCHAR","PRIMARY_KEY":"N"},)"
    R"({"COLUMN_NAME":"CLASSE","DATA_TYPE":"VARCHAR","PRIMARY_KEY":"N"},)"
    R"({"COLUMN_NAME":"STATUS_ACABAMENTO","DATA_TYPE":"VARCHAR","PRIMARY_KEY":"N"}])");
// No column is marked as a key, so rows cannot be matched: one package may add identical rows, and
// the labserver test shows a re-applied package replacing the table instead.
const QString kLinkStructure = QStringLiteral(
    R"("structure":[{"COLUMN_NAME":"ACABAMENTO","DATA_TYPE":"INTEGER","PRIMARY_KEY":"N"},)"
    R"({"COLUMN_NAME":"PRODUTO_FINAL","DATA_TYPE":"INTEGER","PRIMARY_KEY":"N"},)"
    R"({"COLUMN_NAME":"CLASSE","DATA_TYPE":"VARCHAR","PRIMARY_KEY":"N"}])");

// A server that accepts but never answers, with a one-second limit, must end the check without a
// message and without freezing the event loop.
TEST_F(UpdateTest, AServerThatNeverAnswersLeavesTheInterfaceThreadServingEvents)
{
    // The check's calls wait on the network off the interface thread: the splash keeps painting
    // while a hung server is given up (here after the one-second "TempoLimite").
    SilentServer silent;
    const QString settings = ProgramFolder::file(QStringLiteral("lumivista.ini"));
    // These settings go to the program folder's ini file, pointing the client at the silent
    // server's port with the short limit.
    IniFile::writeInteger(settings, QStringLiteral("Servidor"), QStringLiteral("TempoLimite"), 1);
    IniFile::writeInteger(settings, QStringLiteral("Servidor"), QStringLiteral("Porta"), silent.port());
    // The ticker can only fire if events are processed while UpdateNow waits, so a positive count
    // proves the interface thread was not blocked.
    int served = 0;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++served; });
    ticker.start();

    EXPECT_FALSE(updateNow());
    EXPECT_GT(served, 0);
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QLatin1Char('\n')).toStdString();
}

// One package exercises SQL commands, keyed and keyless tables and a table created by its own SQL,
// checking that errors are reported per item while the versions are still stored.
TEST_F(UpdateTest, CatalogPackageRunsStatementsThenRowsThenStoresTheVersions)
{
    dbExec(QStringLiteral("insert into ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) values (2, 'Fosco', 'I', 'A')"));
    // The stored version is padded with spaces; the package's "from" asks for "0", so it is served
    // only because the client trims what it reads.
    dbExec(QStringLiteral("update PARAMETROS set CONTEUDO = ' 0 ' where PARAMETRO = 'V_DADOS'"));
    // Served only to a client that sends exactly "1" and "0": the versions are read trimmed.
    publishPackage(QStringLiteral("p1"), QStringLiteral(
        R"({"from":{"V_DB":"1","V_DADOS":"0"},)"
        R"j("sql":[{"command":"create table NOVA (ID integer not null primary key, NOME varchar(40))"},)j"
        R"({"command":""},{"command":"update NAO_EXISTE set X = 1"}],)"
        R"("tables":[{"name":"ACABAMENTO",)") + kStructure + QStringLiteral(R"(,"data":[)")
        + QStringLiteral(
            // 1: a new row; 2: the same key again updates it (quote and accent in a varchar);
            // 3: key only, existing: no statement; 4: a value too long fails; 5: a string for the
            // integer key still finds its row.
            R"({"ID":1,"ACABAMENTO":"Brilho","CLASSE":"I","STATUS_ACABAMENTO":"A"},)"
            R"({"ID":1,"ACABAMENTO":"Brilho d'\u00c1gua","CLASSE":"I","STATUS_ACABAMENTO":"A"},)"
            R"({"ID":2},)"
            R"({"ID":3,"ACABAMENTO":")") + QString(150, QLatin1Char('x')) + QStringLiteral(R"("},)"
            R"({"ID":"2","STATUS_ACABAMENTO":"I"}]},)"
            R"({"name":"ACAB_X_PFINAL_X_TPPEDIDO",)") + kLinkStructure + QStringLiteral(
            R"(,"data":[{"ACABAMENTO":1,"PRODUTO_FINAL":8,"CLASSE":"I"},{"ACABAMENTO":1,"PRODUTO_FINAL":8,"CLASSE":"I"}]},)"
            R"({"name":"NOVA","structure":[{"COLUMN_NAME":"ID","DATA_TYPE":"integer","PRIMARY_KEY":"Y"},)"
            R"({"COLUMN_NAME":"NOME","DATA_TYPE":"varchar","PRIMARY_KEY":"N"}],"data":[{"ID":7,"NOME":"O'Neil"}]}],)"
            R"("version":{"V_DB":"2","V_DADOS":"7"}})"));

    // False because no program file was installed; the catalog update alone never asks for a
    // restart.
    EXPECT_FALSE(updateNow());

    // The failing "update NAO_EXISTE" statement and the over-long value each give one message, and
    // the update goes on after both.
    EXPECT_EQ(rec.messages, (QStringList{QStringLiteral("Ocorreu um erro ao modificar o banco de dados."),
                                         QStringLiteral("Ocorreu um erro ao atualizar a tabela ACABAMENTO.")}));
    // ID 1 ends with its second version; ID 2 keeps "Fosco" but takes status "I" from the row
    // keyed by the string "2"; ID 3 never appears.
    EXPECT_EQ(dbRows(QStringLiteral("select ID, ACABAMENTO, STATUS_ACABAMENTO from ACABAMENTO order by ID")),
              (QStringList{QStringLiteral("1|Brilho d'Água|A"), QStringLiteral("2|Fosco|I")}));
    // The keyless table simply receives both identical rows.
    EXPECT_EQ(dbRows(QStringLiteral("select ACABAMENTO, PRODUTO_FINAL from ACAB_X_PFINAL_X_TPPEDIDO")),
              (QStringList{QStringLiteral("1|8"), QStringLiteral("1|8")}));
    EXPECT_EQ(dbRows(QStringLiteral("select ID, NOME from NOVA")), QStringList{QStringLiteral("7|O'Neil")});
    // Versions are stored even though a statement and a row failed, because every row was still
    // attempted.
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=7 V_DB=2"));

    // The splash opens and closes around the catalog update; the key-only row writes no progress.
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("show"), QStringLiteral("close")}));
    // The double space is the empty table name in statement progress; statement 2 is the empty
    // command and row 3 is the key-only row, and neither writes progress.
    for (const char *expected : {"Modificando a tabela  (instrução 1 de 3)", "Modificando a tabela  (instrução 3 de 3)",
                                 "Atualizando a tabela ACABAMENTO (registro 2 de 5)",
                                 "Atualizando a tabela ACABAMENTO (registro 5 de 5)",
                                 "Atualizando a tabela NOVA (registro 1 de 1)"})
        EXPECT_TRUE(rec.statuses.contains(QString::fromUtf8(expected))) << expected;
    for (const char *absent : {"Modificando a tabela  (instrução 2 de 3)", "Atualizando a tabela ACABAMENTO (registro 3 de 5)"})
        EXPECT_FALSE(rec.statuses.contains(QString::fromUtf8(absent))) << absent;
    EXPECT_TRUE(rec.statuses.contains(QStringLiteral("Baixando atualização de dados (100% concluído)")));

    // Up to date now: the server sends nothing and nothing changes.
    rec = Recorder();
    TUpdateApp::setUi(rec.ui());
    EXPECT_FALSE(TUpdateApp::UpdateData());
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=7 V_DB=2"));
}

// A table name or column name that is not a plain identifier fails only the row using it, with the
// name shown as given, while other rows still apply.
TEST_F(UpdateTest, NamesThatAreNotPlainIdentifiersFailTheirRow)
{
    // The catalogText fault makes the server answer with this text instead of a package from the
    // catalog folder.
    srv->setFaults({{"catalogText",
                     QStringLiteral(R"({"sql":[],"tables":[)"
                                    R"({"name":"ACABAMENTO where 1=1; --","structure":[],"data":[{"ID":1}]},)"
                                    R"({"name":"ACABAMENTO",)") + kStructure + QStringLiteral(
                                    R"(,"data":[{"ID":5,"ACABAMENTO = 'x', CLASSE":"y"},{"ID":6,"ACABAMENTO":"Seda"}]}],)"
                                    R"("version":{"V_DB":"1","V_DADOS":"3"}})")}});
    // UpdateData returns true when a package was applied, even one whose rows partly failed.
    EXPECT_TRUE(TUpdateApp::UpdateData());
    EXPECT_EQ(rec.messages, (QStringList{QStringLiteral("Ocorreu um erro ao atualizar a tabela ACABAMENTO where 1=1; --."),
                                         QStringLiteral("Ocorreu um erro ao atualizar a tabela ACABAMENTO.")}));
    // Row 5, whose column name carries SQL, is not written; row 6 is.
    EXPECT_EQ(dbRows(QStringLiteral("select ID, ACABAMENTO from ACABAMENTO")), QStringList{QStringLiteral("6|Seda")});
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=3 V_DB=1"));
}

// Each broken answer leaves the database as it was: the delete never runs, versions stay, no
// message is shown, yet the splash still opens and closes.
TEST_F(UpdateTest, BrokenPackagesChangeNothingAndEndQuietly)
{
    const QString good = QStringLiteral(
        R"({"sql":[{"command":"delete from PRODUTO_FINAL"}],"tables":[],"version":{"V_DB":"9","V_DADOS":"9"}})");
    // This row is the witness: had the package's delete run, it would be gone.
    dbExec(QStringLiteral("insert into PRODUTO_FINAL (ID, DESCRICAO) values (8, 'Impressão')"));
    const struct
    {
        const char *what;
        QJsonObject faults;
    } cases[] = {
        {"cut short", {{"catalogText", good}, {"catalogCut", 40}}},
        {"count only", {{"catalogText", good}, {"catalogCut", 4}}},
        {"not JSON", {{"catalogText", QStringLiteral("Erro interno do servidor")}}},
        {"no version", {{"catalogText", QStringLiteral(R"({"sql":[{"command":"delete from PRODUTO_FINAL"}],"tables":[]})")}}},
    };
    for (const auto &c : cases) {
        // Faults are cleared first so the previous case's settings do not linger into this one.
        srv->clearFaults();
        srv->setFaults(c.faults);
        rec = Recorder();
        TUpdateApp::setUi(rec.ui());
        EXPECT_FALSE(updateNow()) << c.what;
        EXPECT_TRUE(rec.messages.isEmpty()) << c.what;
        EXPECT_EQ(rec.events, (QStringList{QStringLiteral("show"), QStringLiteral("close")})) << c.what;
        EXPECT_EQ(versions(), QStringLiteral("V_DADOS=0 V_DB=1")) << c.what;
        EXPECT_EQ(dbRows(QStringLiteral("select ID from PRODUTO_FINAL")), QStringList{QStringLiteral("8")}) << c.what;
    }
}

// A row whose table does not exist stops the whole update: the earlier row stays, the later one is
// never reached and no versions are stored.
TEST_F(UpdateTest, VersionsAreStoredOnlyAfterEveryRow)
{
    // The existence check of a row in a table that does not exist ends the update: what ran before
    // stays, the versions do not move, and the next start asks for the same package again.
    srv->setFaults({{"catalogText",
                     QStringLiteral(R"({"sql":[],"tables":[{"name":"ACABAMENTO",)") + kStructure
                         + QStringLiteral(R"(,"data":[{"ID":4,"ACABAMENTO":"Lustre"}]},)"
                                          R"({"name":"NAO_EXISTE","structure":[{"COLUMN_NAME":"ID","DATA_TYPE":"integer","PRIMARY_KEY":"Y"}],)"
                                          R"("data":[{"ID":1,"X":2}]},)"
                                          R"({"name":"ACABAMENTO",)") + kStructure
                         + QStringLiteral(R"(,"data":[{"ID":5,"ACABAMENTO":"Seda"}]}],)"
                                          R"("version":{"V_DB":"2","V_DADOS":"8"}})")}});
    // No message here, unlike a failing row in an existing table, and no restart.
    EXPECT_FALSE(updateNow());
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_EQ(dbRows(QStringLiteral("select ID, ACABAMENTO from ACABAMENTO")), QStringList{QStringLiteral("4|Lustre")});
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=0 V_DB=1"));
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("show"), QStringLiteral("close")}));
}

// A listed file whose modification time equals the local copy's is not downloaded, and the catalog
// update then runs.
TEST_F(UpdateTest, NothingToInstallRunsTheCatalogUpdate)
{
    // Listed, but the local copy is as new as the server's.
    const QDateTime serverTime(QDate(2024, 5, 1), QTime(10, 0, 0));
    publish(QStringLiteral("lumivista.dat"), "novo", serverTime);
    installed(QStringLiteral("lumivista.dat"), "atual", serverTime);
    publishPackage(QStringLiteral("full"),
                   QStringLiteral(R"({"sql":[],"tables":[],"version":{"V_DB":"1","V_DADOS":"5"}})"));

    EXPECT_FALSE(updateNow());
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_EQ(db.read(QStringLiteral("lumivista.dat")), QByteArray("atual"));
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=5 V_DB=1"));
    EXPECT_EQ(calls("DownloadFile"), 0);
    // The "backup" folder exists after a start even when there was nothing to move into it.
    EXPECT_TRUE(QFileInfo(db.file(QStringLiteral("backup"))).isDir());
}

// A local copy one second older than the listed time is downloaded, swapped in and backed up; the
// catalog waits for the next start.
TEST_F(UpdateTest, OlderFileIsSwappedInAndItsBackupMovedAtTheNextStart)
{
    const QDateTime serverTime(QDate(2024, 5, 1), QTime(10, 0, 0));
    // 5000 bytes spans several download blocks; being listed second is what makes the status read
    // "2 de 2".
    const QByteArray program(5000, 'n'); // several blocks; listed second, after leiame.txt
    publish(QStringLiteral("lumivista"), program, serverTime);
    publish(QStringLiteral("leiame.txt"), "igual", serverTime);
    installed(QStringLiteral("lumivista"), "antigo", serverTime.addSecs(-1));
    installed(QStringLiteral("leiame.txt"), "igual", serverTime);
    // The old copy is executable; the new one must keep that bit.
    QFile::setPermissions(db.file(QStringLiteral("lumivista")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A leftover from an earlier run in "updates" must be cleared, as the later check of that
    // folder shows.
    db.write(QStringLiteral("updates/sobra.bin"), "de uma vez anterior");
    publishPackage(QStringLiteral("full"),
                   QStringLiteral(R"({"sql":[],"tables":[],"version":{"V_DB":"1","V_DADOS":"5"}})"));

    EXPECT_TRUE(updateNow());
    EXPECT_EQ(rec.messages, QStringList{kUpdated});
    // Only "terminate": after installing files the program ends without opening the splash or
    // running the catalog update.
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("terminate")});
    EXPECT_TRUE(rec.statuses.contains(QStringLiteral("Baixando arquivo lumivista (2 de 2 - 100%)")));
    EXPECT_EQ(db.read(QStringLiteral("lumivista")), program);
    EXPECT_TRUE(QFile::permissions(db.file(QStringLiteral("lumivista"))) & QFile::ExeOwner);
    // The replaced copy is kept beside the program, named with the clock's day.
    EXPECT_EQ(db.read(QStringLiteral("lumivista.20240603.backup")), QByteArray("antigo"));
    // An unchanged file gets no backup.
    EXPECT_FALSE(QFileInfo::exists(db.file(QStringLiteral("leiame.txt.20240603.backup"))));
    EXPECT_TRUE(QDir(db.file(QStringLiteral("updates"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(calls("DownloadFile"), 1);
    EXPECT_EQ(calls("DownloadUpdate"), 0); // no catalog update
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=0 V_DB=1"));

    // The next start: the backup goes into "backup", nothing is newer, the catalog update runs.
    rec = Recorder();
    TUpdateApp::setUi(rec.ui());
    EXPECT_FALSE(updateNow());
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(db.file(QStringLiteral("lumivista.20240603.backup"))));
    EXPECT_EQ(db.read(QStringLiteral("backup/lumivista.20240603.backup")), QByteArray("antigo"));
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=5 V_DB=1"));
}

// A second install on the same day must replace that day's backup instead of failing on the
// existing name.
TEST_F(UpdateTest, SecondUpdateOnTheSameDayReplacesThatDaysBackup)
{
    const QString name = QStringLiteral("lumivista.dat");
    publish(name, "v2", QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    installed(name, "v1", QDateTime(QDate(2024, 4, 1), QTime(10, 0)));
    ASSERT_TRUE(updateNow());
    ASSERT_EQ(db.read(name + QStringLiteral(".20240603.backup")), QByteArray("v1"));

    // Later that day a newer copy is published. The morning's backup has gone into "backup" when
    // the program started again; a copy of it that could not be moved (a folder of that name
    // blocks it) is deleted before the current copy is renamed.
    clock->advance(6 * 3600 * 1000);
    publish(name, "v3", QDateTime(QDate(2024, 6, 3), QTime(23, 0)));
    installed(name, "v2", QDateTime(QDate(2024, 6, 3), QTime(9, 0)));
    // A folder under "backup" with the backup's name stops the earlier backup from being moved
    // there; per the comment above, the leftover copy is deleted before the rename.
    db.write(QStringLiteral("backup/") + name + QStringLiteral(".20240603.backup/preso"), "x");
    rec = Recorder();
    TUpdateApp::setUi(rec.ui());
    EXPECT_TRUE(updateNow());
    EXPECT_EQ(rec.messages, QStringList{kUpdated});
    EXPECT_EQ(db.read(name), QByteArray("v3"));
    EXPECT_EQ(db.read(name + QStringLiteral(".20240603.backup")), QByteArray("v2"));
}

// A download shorter than announced is not installed while the other file is, and both kinds of
// outcome are reported.
TEST_F(UpdateTest, OnlyCompleteDownloadsAreInstalled)
{
    const QDateTime serverTime(QDate(2024, 5, 1), QTime(10, 0));
    const QDateTime old(QDate(2024, 1, 1), QTime(10, 0));
    publish(QStringLiteral("a.bin"), QByteArray(3000, 'a'), serverTime);
    // The "%1" in the name checks that names are not passed through QString::arg when messages are
    // built.
    publish(QStringLiteral("b%1.bin"), QByteArray(3000, 'b'), serverTime);
    installed(QStringLiteral("a.bin"), "velho a", old);
    installed(QStringLiteral("b%1.bin"), "velho b", old);
    // The shortFile fault makes the server send one byte less than announced for a.bin.
    srv->setFaults({{"shortFile", "a.bin"}}); // one byte less than announced

    EXPECT_TRUE(updateNow());
    // The download failure is shown first, then the restart message for b%1.bin.
    EXPECT_EQ(rec.messages, (QStringList{QStringLiteral("Não foi possível baixar o arquivo a.bin no servidor."), kUpdated}));
    EXPECT_EQ(db.read(QStringLiteral("a.bin")), QByteArray("velho a"));
    EXPECT_FALSE(QFileInfo::exists(db.file(QStringLiteral("a.bin.20240603.backup"))));
    EXPECT_EQ(db.read(QStringLiteral("b%1.bin")), QByteArray(3000, 'b'));
    EXPECT_EQ(db.read(QStringLiteral("b%1.bin.20240603.backup")), QByteArray("velho b"));
    EXPECT_TRUE(QDir(db.file(QStringLiteral("updates"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // A '%' in a name is shown as it is.
    EXPECT_TRUE(rec.statuses.contains(QStringLiteral("Baixando arquivo b%1.bin (2 de 2 - 100%)")));
}

// A failed rename undoes every swap already made, leaves the downloaded file in "updates" and
// falls through to the catalog update.
TEST_F(UpdateTest, AFileThatCannotBeRenamedIsNotInstalled)
{
    // A folder with the backup's name blocks renaming the program's copy of x.bin; w.bin, listed
    // before it, had already been swapped in and is put back: no mix of old and new files.
    publish(QStringLiteral("w.bin"), "novo w", QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    publish(QStringLiteral("x.bin"), "novo", QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    installed(QStringLiteral("w.bin"), "velho w", QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    installed(QStringLiteral("x.bin"), "velho", QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    db.write(QStringLiteral("x.bin.20240603.backup/preso"), "x");
    publishPackage(QStringLiteral("full"), QStringLiteral(R"({"sql":[],"tables":[],"version":{"V_DB":"1","V_DADOS":"5"}})"));

    // False: after the rollback nothing counts as installed, so no restart is asked for.
    EXPECT_FALSE(updateNow());
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("Não foi possível renomear o arquivo ") + db.file(QStringLiteral("x.bin"))});
    EXPECT_EQ(db.read(QStringLiteral("x.bin")), QByteArray("velho"));
    EXPECT_EQ(db.read(QStringLiteral("w.bin")), QByteArray("velho w"));
    EXPECT_FALSE(QFileInfo::exists(db.file(QStringLiteral("w.bin.20240603.backup"))));
    EXPECT_EQ(db.read(QStringLiteral("updates/x.bin")), QByteArray("novo")); // left where it was
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=5 V_DB=1"));               // nothing installed: catalog update
}

// Permissions come from the server's list: new files get them, and an existing copy without the
// execute bit gains it.
TEST_F(UpdateTest, NewFilesTakeThePermissionsTheServerGivesThem)
{
    const QDateTime serverTime(QDate(2024, 5, 1), QTime(10, 0));
    const QFile::Permissions exe = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                   | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const struct
    {
        const char *name;
        QFile::Permissions published;
        bool installedBefore;
        QFile::Permissions installedWith;
    } cases[] = {
        {"lumivista-db", exe, false, {}},       // a new helper program
        {"leiame.txt", plain, false, {}},       // a new text
        {"lumivista", exe, true, plain},        // an old copy without the bit takes it from the list
    };
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        publish(name, "novo " + QByteArray(c.name), serverTime);
        ASSERT_TRUE(QFile::setPermissions(srv->dataDir() + QStringLiteral("updates/") + name, c.published));
        if (c.installedBefore) {
            installed(name, "velho", serverTime.addDays(-30));
            QFile::setPermissions(db.file(name), c.installedWith);
        }
    }
    EXPECT_TRUE(updateNow());
    EXPECT_EQ(rec.messages, QStringList{kUpdated});
    // The mask keeps the nine owner, group and other bits and drops Qt's user bits, which describe
    // the current user rather than the file.
    const QFile::Permissions bits = exe | QFile::WriteGroup | QFile::WriteOther;
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(db.read(name), "novo " + QByteArray(c.name)) << c.name;
        EXPECT_EQ(QFile::permissions(db.file(name)) & bits, c.published) << c.name;
    }
}

// A move that fails for lack of space must restore every file already moved and leave no backups.
TEST_F(UpdateTest, AMoveThatFailsHalfWayPutsEveryFileBack)
{
    // The program folder is a small disk of its own and "updates" another: moving a new file in
    // copies it, and the second, larger file finds no room.
    SmallDisk disk(db.file(QStringLiteral("programa")), 4 << 20);
    SmallDisk staging(db.file(QStringLiteral("programa/updates")), 4 << 20);
    // Mounting a tmpfs needs rights the test run may lack, so the test is skipped rather than
    // failed.
    if (!disk.mounted() || !staging.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    // Moves the program folder onto the small disk; pointProgramAt is called again after the move.
    const ProgramFolderMoved moved(db.file(QStringLiteral("programa")), db.path());
    srv->pointProgramAt();

    const QDateTime serverTime(QDate(2024, 5, 1), QTime(10, 0));
    const QDateTime old(QDate(2024, 1, 1), QTime(10, 0));
    publish(QStringLiteral("a.bin"), QByteArray(8 << 10, 'a'), serverTime);
    publish(QStringLiteral("b.bin"), QByteArray(256 << 10, 'b'), serverTime);
    for (const char *name : {"a.bin", "b.bin"}) {
        QFile f(ProgramFolder::file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("velho");
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // Leaves space for the 8 KiB a.bin but not the 256 KiB b.bin.
    disk.fill(64 << 10); // a.bin fits, b.bin does not

    EXPECT_FALSE(updateNow());
    // A failed move reports the generic check failure, and the program is not terminated.
    EXPECT_EQ(rec.messages, QStringList{kCheckFailed});
    EXPECT_FALSE(rec.events.contains(QStringLiteral("terminate")));
    for (const char *name : {"a.bin", "b.bin"}) {
        QFile f(ProgramFolder::file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), QByteArray("velho")) << name << " is the old copy again";
        EXPECT_FALSE(QFileInfo::exists(ProgramFolder::file(QString::fromLatin1(name) + QStringLiteral(".20240603.backup"))))
            << name;
    }
}

// When every download fails, nothing is installed, no restart is asked for, and the catalog update
// still runs.
TEST_F(UpdateTest, FailedDownloadsAloneInstallNothingAndRunTheCatalogUpdate)
{
    publish(QStringLiteral("a.bin"), QByteArray(10, 'a'), QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    srv->setFaults({{"shortFile", "a.bin"}});
    publishPackage(QStringLiteral("full"), QStringLiteral(R"({"sql":[],"tables":[],"version":{"V_DB":"1","V_DADOS":"5"}})"));

    EXPECT_FALSE(updateNow());
    EXPECT_EQ(rec.messages, QStringList{QStringLiteral("Não foi possível baixar o arquivo a.bin no servidor.")});
    // The file never existed locally, and a failed download does not create it.
    EXPECT_FALSE(QFileInfo::exists(db.file(QStringLiteral("a.bin"))));
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=5 V_DB=1"));
}

// A list that cannot be read ends the whole check; a readable list with a bad name refuses only
// that name and lets the catalog update run.
TEST_F(UpdateTest, BadListsEndTheCheckOrRefuseTheName)
{
    publishPackage(QStringLiteral("full"), QStringLiteral(R"({"sql":[],"tables":[],"version":{"V_DB":"1","V_DADOS":"5"}})"));
    const QString decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const struct
    {
        const char *what;
        QString list;
        QStringList messages;
        bool catalogUpdated;
    } cases[] = {
        {"not XML", QStringLiteral("erro interno"), {kCheckFailed}, false},
        {"unclosed", decl + QStringLiteral("<arquivos><arquivo><name>x</name>"), {kCheckFailed}, false},
        {"missing name", decl + QStringLiteral("<arquivos><arquivo><time>20990101000000</time></arquivo></arquivos>"),
         {kCheckFailed}, false},
        {"folder part",
         decl + QStringLiteral("<arquivos><arquivo><name>../fora.bin</name><time>20990101000000</time></arquivo></arquivos>"),
         {QStringLiteral("Não foi possível baixar o arquivo ../fora.bin no servidor.")}, true},
        {"empty document element", decl + QStringLiteral("<arquivos/>"), {}, true},
    };
    for (const auto &c : cases) {
        // The data version is reset each case so catalogUpdated reflects that case alone.
        dbExec(QStringLiteral("update PARAMETROS set CONTEUDO = '0' where PARAMETRO = 'V_DADOS'"));
        srv->setFaults({{"updateList", c.list}});
        rec = Recorder();
        TUpdateApp::setUi(rec.ui());
        EXPECT_FALSE(updateNow()) << c.what;
        EXPECT_EQ(rec.messages, c.messages) << c.what;
        // The unreadable lists stop before the catalog update; the refused name and the empty list
        // reach it.
        EXPECT_EQ(versions(), c.catalogUpdated ? QStringLiteral("V_DADOS=5 V_DB=1") : QStringLiteral("V_DADOS=0 V_DB=1"))
            << c.what;
    }
    // The name with a folder part must not write anything outside the installation.
    EXPECT_FALSE(QFileInfo::exists(QDir(db.path()).absoluteFilePath(QStringLiteral("../fora.bin"))));
    // Refused names and broken lists cause no download call at all.
    EXPECT_EQ(calls("DownloadFile"), 0);
}

// A refused connection ends the check with no message and no splash, but a backup left from an
// earlier update is still moved into "backup".
TEST_F(UpdateTest, UnreachableServerEndsSilently)
{
    db.write(QStringLiteral("velho.20240101.backup"), "b");
    srv->setFaults({{"refuseConnections", true}});
    EXPECT_FALSE(updateNow());
    srv->setFaults({{"refuseConnections", false}});
    EXPECT_TRUE(rec.messages.isEmpty());
    EXPECT_TRUE(rec.events.isEmpty()); // no catalog update, no splash
    EXPECT_EQ(db.read(QStringLiteral("backup/velho.20240101.backup")), QByteArray("b"));
}

// A package built by the labserver tool from a file of inserts, read against the schema, is
// applied twice without duplicating the keyless table.
TEST_F(UpdateTest, LabserverBuildsAPackageFromACatalogDataFile)
{
    // The laboratory's way: a data file of inserts, read against the client's schema.
    const QString data = db.write(QStringLiteral("catalogo.sql"), QStringLiteral(
        "-- catálogo\n"
        "INSERT INTO ACABAMENTO (ID, ACABAMENTO, CLASSE, STATUS_ACABAMENTO) VALUES (1, 'Brilho d''Água', 'I', 'A');\n"
        "INSERT INTO PRODUTO_FINAL VALUES (8, 'Impressão; Digital', 0, NULL, 'A');\n"
        "INSERT INTO ACAB_X_PFINAL_X_TPPEDIDO VALUES (1, 8, 'I');\n").toUtf8());
    // An existing row in the keyless table; after two runs exactly one copy remains, so the table
    // is replaced, not appended to.
    dbExec(QStringLiteral("insert into ACAB_X_PFINAL_X_TPPEDIDO values (1, 8, 'I')"));
    QProcess tool;
    tool.start(QStringLiteral(LV_LABSERVER_EXE),
               {QStringLiteral("--data-dir"), srv->dataDir(), QStringLiteral("--make-package"), QStringLiteral("demo"),
                QStringLiteral("--schema"), QStringLiteral(LV_SOURCE_DIR "/src/resources/sql/lumivista.sql"),
                QStringLiteral("--package-version"), QStringLiteral("1,1"), data});
    // Waits up to 30 seconds; a nonzero exit shows the tool's error output.
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    // Applied twice (the second time as if the versions had been reset): the keyless table is
    // replaced, not doubled.
    for (int run = 0; run < 2; ++run) {
        // Resetting V_DADOS makes the server hand out the same package again.
        dbExec(QStringLiteral("update PARAMETROS set CONTEUDO = '0' where PARAMETRO = 'V_DADOS'"));
        EXPECT_TRUE(TUpdateApp::UpdateData());
    }
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dbRows(QStringLiteral("select ID, ACABAMENTO from ACABAMENTO")), QStringList{QStringLiteral("1|Brilho d'Água")});
    // The NULL column reads as empty, and the semicolon inside the quoted text did not split the
    // insert.
    EXPECT_EQ(dbRows(QStringLiteral("select ID, DESCRICAO, MSG_WARNING from PRODUTO_FINAL")),
              QStringList{QStringLiteral("8|Impressão; Digital|")});
    EXPECT_EQ(dbRows(QStringLiteral("select ACABAMENTO, PRODUTO_FINAL, CLASSE from ACAB_X_PFINAL_X_TPPEDIDO")),
              QStringList{QStringLiteral("1|8|I")});
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=1 V_DB=1"));
}

} // namespace

namespace {

// Re-applying the demo package to a database already holding the demo data must leave every
// counted table and the sizes as they are and only move the data version.
TEST_F(UpdateTest, DemoCatalogPackageAppliesCleanlyOverTheDemoCatalog)
{
    // What ./run publishes: the demo data files as one package, applied to an installation that
    // already holds them (as make-portable leaves it) changes nothing but the data version.
    const QString data = QStringLiteral(LV_SOURCE_DIR "/data/");
    // Loads the demo data directly first, as an installation that already has it.
    for (const char *file : {"demo-catalog.sql", "demo-encadernacoes.sql"})
        LocalDatabase::loadScriptFile(data + QLatin1String(file));
    const QStringList tables{QStringLiteral("ACABAMENTO"), QStringLiteral("TAMANHOS"), QStringLiteral("PRODUTOS"),
                             QStringLiteral("ACAB_X_PFINAL_X_TPPEDIDO"), QStringLiteral("ENC_OPCIONAIS_CAPA"),
                             QStringLiteral("ENC_OPCIONAIS_RESTRICOES")};
    // Row counts per table as "TABLE=n", compared before and after the update.
    auto counts = [&] {
        QStringList out;
        for (const QString &t : tables)
            out << t + QLatin1Char('=') + dbRows(QStringLiteral("select count(*) from ") + t).join(QString());
        return out;
    };
    const QStringList before = counts();
    // The sizes are compared in full, not just counted, so changed values also show up.
    const QStringList sizes = dbRows(QStringLiteral("select ID, DESCRICAO, TAM_VERT, TAM_HOR from TAMANHOS order by ID"));

    QProcess tool;
    tool.start(QStringLiteral(LV_LABSERVER_EXE),
               {QStringLiteral("--data-dir"), srv->dataDir(), QStringLiteral("--make-package"), QStringLiteral("demo"),
                QStringLiteral("--schema"), QStringLiteral(LV_SOURCE_DIR "/src/resources/sql/lumivista.sql"),
                QStringLiteral("--package-version"), QStringLiteral("1,1"), data + QStringLiteral("demo-catalog.sql"),
                data + QStringLiteral("demo-encadernacoes.sql")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    // False: only the catalog changed, so no restart is asked for.
    EXPECT_FALSE(updateNow());
    EXPECT_TRUE(rec.messages.isEmpty()) << rec.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(dbRows(QStringLiteral("select ID, DESCRICAO, TAM_VERT, TAM_HOR from TAMANHOS order by ID")), sizes);
    EXPECT_EQ(versions(), QStringLiteral("V_DADOS=1 V_DB=1"));
}

} // namespace
