/*
 * Exercises the settings functions against a lumivista.ini and a servidores.ini in a scratch
 * program folder, together with the working folders the program makes under it. Getters read the
 * file on each call and fall back to a per-key default when a value is missing or unreadable.
 * Setters rewrite the file and keep its other sections. Order folders are named from the clock
 * installed with setClock, so tests that install a ManualClock reset it with nullptr afterwards.
 * The last test covers toSafeFileName, which needs no folder.
 */
#include "Clock.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "uTools.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Each test gets its own TempProgramFolder, so no settings file exists until the test writes one.
struct SettingsTest : ::testing::Test
{
    TempProgramFolder folder;
    QString ini() const { return folder.file(QStringLiteral("lumivista.ini")); }
};

} // namespace

TEST_F(SettingsTest, DefaultsWithoutAnySettingsFile)
{
    EXPECT_EQ(getStyleName(), QStringLiteral("jet"));
    EXPECT_TRUE(getDirect2D());
    EXPECT_EQ(getSlideSize(), QSize(300, 300));
    EXPECT_EQ(getLembrar(), QStringLiteral("N"));
    EXPECT_EQ(getServerPort(), 300);
    EXPECT_EQ(getServerHost(), kDefaultServerHost);
    EXPECT_FALSE(QFile::exists(ini())) << "reading never creates the file";
}

// Section and key names match in any case, spaces around values are trimmed and CRLF line ends are
// read. In servidores.ini the host comes from Server01, whatever its case and even though it comes
// after Server02.
TEST_F(SettingsTest, SectionsAndKeysIgnoreCaseAndValuesAreTrimmed)
{
    folder.write(QStringLiteral("lumivista.ini"),
                 "; comment\r\n[aparencia]\r\nSTYLE = diamond \r\n[SLIDE]\r\nlargura=250\r\naltura=260\r\n"
                 "[servidor]\r\nporta=8080\r\n");
    folder.write(QStringLiteral("servidores.ini"), "[SERVIDORES]\nServer02=other\nSERVER01=lab.example\n");
    EXPECT_EQ(getStyleName(), QStringLiteral("diamond"));
    EXPECT_EQ(getSlideSize(), QSize(250, 260));
    EXPECT_EQ(getServerPort(), 8080);
    EXPECT_EQ(getServerHost(), QStringLiteral("lab.example"));
}

TEST_F(SettingsTest, MalformedValuesFallBackToDefaults)
{
    struct Case { const char *content; int port; bool direct2d; QString style; };
    // Each bad value falls back to that key's default alone. A text or empty Porta gives 300.
    // Direct2D is off only for 0, so x or 2 leave it on. A missing style reads as jet, but an
    // unknown one, blend, reads as native. A header without its closing bracket starts no section,
    // so the Porta under it is ignored. Style names match in any case and come back in lower case.
    const Case cases[] = {
        {"[Servidor]\nPorta=abc\n[Aparencia]\nDirect2D=x\n", 300, true, "jet"},
        {"[Servidor]\nPorta=\n[Aparencia]\nDirect2D=0\nStyle=blend\n", 300, false, "native"},
        {"[Aparencia]\nDirect2D=2\nStyle=native\n", 300, true, "native"},
        {"garbage without sections\n=\n[", 300, true, "jet"},
        {"[Servidor\nPorta=1\n", 300, true, "jet"},
        // Style names written by hand in another case name the same style.
        {"[Aparencia]\nStyle=Jet\n", 300, true, "jet"},
        {"[Aparencia]\nStyle=DIAMOND\n", 300, true, "diamond"},
        {"[Aparencia]\nStyle=Native\n", 300, true, "native"},
    };
    for (const Case &c : cases) {
        folder.write(QStringLiteral("lumivista.ini"), c.content);
        EXPECT_EQ(getServerPort(), c.port) << c.content;
        EXPECT_EQ(getDirect2D(), c.direct2d) << c.content;
        EXPECT_EQ(getStyleName(), c.style) << c.content;
    }
}

// Only Server01 names the host, so another server key on its own leaves the built-in default.
TEST_F(SettingsTest, ServerHostFallsBackWhenOnlyOtherKeysExist)
{
    folder.write(QStringLiteral("servidores.ini"), "[Servidores]\nserver02=b\n");
    EXPECT_EQ(getServerHost(), kDefaultServerHost);
}

// setDirect2D replaces the existing Direct2D key with the lower-case direct2d rather than adding a
// second one, and it leaves Style as it was. direct2DSwitch is checked again after loadDirect2D
// reads the stored value.
TEST_F(SettingsTest, Direct2DIsWrittenAsLowerCaseKeyAndReadBack)
{
    folder.write(QStringLiteral("lumivista.ini"), "[Aparencia]\nStyle=jet\nDirect2D=1\n");
    setDirect2D(false);
    EXPECT_FALSE(getDirect2D());
    EXPECT_FALSE(direct2DSwitch());
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("lumivista.ini")));
    EXPECT_TRUE(text.contains(QStringLiteral("direct2d=0"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("irect2"), Qt::CaseInsensitive), 1) << "one key, not two";
    EXPECT_TRUE(text.contains(QStringLiteral("Style=jet")));
    setDirect2D(true);
    EXPECT_TRUE(getDirect2D());
    loadDirect2D();
    EXPECT_TRUE(direct2DSwitch());
}

// Writing into a missing file creates it. Writing Lembrar twice keeps one [Login] section with one
// key, and the slide size written in between stays.
TEST_F(SettingsTest, WritesCreateTheFileAndKeepOtherSections)
{
    setLembrar(QStringLiteral("S"));
    setSlideSize(320, 340);
    setLembrar(QStringLiteral("N"));
    EXPECT_EQ(getLembrar(), QStringLiteral("N"));
    EXPECT_EQ(getSlideSize(), QSize(320, 340));
    const QString text = QString::fromUtf8(folder.read(QStringLiteral("lumivista.ini")));
    EXPECT_EQ(text.count(QStringLiteral("[Login]")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Lembrar=")), 1);
    // no temporary file is left beside it
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

// getBrowserSlideSize raises each side under 200 to 200 and stores the result. With no file it
// gives 200×200, after which getSlideSize also reads 200×200 instead of its 300 default. Only the
// short side is raised, so 150×380 becomes 200×380.
TEST_F(SettingsTest, BrowserSlideSizeRaisesSmallValuesTo200AndWritesThemBack)
{
    EXPECT_EQ(getBrowserSlideSize(), QSize(200, 200));
    EXPECT_EQ(getSlideSize(), QSize(200, 200)) << "the browser wrote 200 for both keys";

    setSlideSize(150, 380);
    EXPECT_EQ(getBrowserSlideSize(), QSize(200, 380));
    EXPECT_EQ(getSlideSize(), QSize(200, 380));
}

// The first hook gets the name of a style that has a resource, and the second runs for native;
// blend is stored but calls neither hook. Empty hooks are installed afterwards because the lambdas
// capture the local list by reference.
TEST_F(SettingsTest, StyleNameWriteAppliesThroughHooks)
{
    QStringList applied;
    setStyleHooks({[&](const QString &n) { applied << n; }, [&] { applied << QStringLiteral("<native>"); }});
    setStyleName(QStringLiteral("diamond"));
    setStyleName(QStringLiteral("blend")); // no such resource: written, not applied
    setStyleName(QStringLiteral("native"));
    setStyleHooks({});
    EXPECT_EQ(applied, (QStringList{QStringLiteral("diamond"), QStringLiteral("<native>")}));
    EXPECT_EQ(getStyleName(), QStringLiteral("native"));
}

// Folder permissions do not bind root, so the test is skipped there. Write permission is given
// back afterwards so that the folder can be removed.
TEST_F(SettingsTest, WriteToReadOnlyFolderRaises)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_THROW(setLembrar(QStringLiteral("S")), std::exception);
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Kinds 0, 1 and 2 look for me_, tc_ and te_ followed by the code and .png. Without that picture,
// no_image.png is used if it exists, otherwise an empty path. A code holding ../ does not reach a
// picture outside the folder and gives no_image.png.
TEST_F(SettingsTest, OptionImagePathPrefersOptionPictureThenNoImage)
{
    EXPECT_EQ(getOptionImagePath(0, QStringLiteral("A1")), QString());
    const QString noImage = folder.write(QStringLiteral("no_image.png"), "x");
    EXPECT_EQ(getOptionImagePath(1, QStringLiteral("A1")), noImage);
    const QString me = folder.write(QStringLiteral("me_A1.png"), "x");
    const QString tc = folder.write(QStringLiteral("tc_A1.png"), "x");
    const QString te = folder.write(QStringLiteral("te_A1.png"), "x");
    EXPECT_EQ(getOptionImagePath(0, QStringLiteral("A1")), me);
    EXPECT_EQ(getOptionImagePath(1, QStringLiteral("A1")), tc);
    EXPECT_EQ(getOptionImagePath(2, QStringLiteral("A1")), te);
    folder.write(QStringLiteral("sub/me_x.png"), "x");
    EXPECT_EQ(getOptionImagePath(0, QStringLiteral("../sub/me_x")), noImage);
}

// Each working folder is created on its first call, and its path ends with a slash.
TEST_F(SettingsTest, WorkingFoldersAreCreatedOnFirstNeed)
{
    EXPECT_FALSE(QDir(folder.file(QStringLiteral("temp"))).exists());
    EXPECT_EQ(getTempFolder(), folder.file(QStringLiteral("temp/")));
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("temp"))).exists());
    EXPECT_EQ(getUpdatesFolder(), folder.file(QStringLiteral("updates/")));
    EXPECT_EQ(getBackupFolder(), folder.file(QStringLiteral("backup/")));
    EXPECT_EQ(getVersion(), QStringLiteral("3.1.1"));
}

// The name is the clock's time as day, month, year, hour, minute and second, so 7 March 2026 at
// 09:05:04 gives 07032026090504.
TEST_F(SettingsTest, OrderFolderIsNamedByTheClockAndCreated)
{
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)));
    setClock(clock);
    const QString f = makeOrderFolder();
    setClock(nullptr);
    EXPECT_EQ(f, folder.file(QStringLiteral("temp/07032026090504/")));
    EXPECT_TRUE(QDir(f).exists());
}

TEST_F(SettingsTest, WritingTheValueAlreadyThereLeavesTheFileAlone)
{
    // Every start with a remembered session writes "Lembrar" again: the file is replaced (and
    // flushed to disk) only when its text changes. A replaced file has a new inode.
    const auto inode = [this] {
        struct stat st {};
        // A failed stat gives 0, and the assert after the first write rules that out, so the later
        // comparisons are between real inodes.
        return ::stat(QFile::encodeName(ini()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    setLembrar(QStringLiteral("S"));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    setLembrar(QStringLiteral("S"));
    EXPECT_EQ(inode(), first);
    setLembrar(QStringLiteral("N"));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(getLembrar(), QStringLiteral("N"));
}

// The plain name of that second is taken by a folder and the _2 suffix by a file, so the next
// folders are _3 and then _4. The queued order's picture is left untouched.
TEST_F(SettingsTest, OrderFoldersAreNeverSharedNorReused)
{
    setClock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4))));
    // A queued order's folder of that second, left from an earlier run, and a file in the way.
    const QString queued = folder.write(QStringLiteral("temp/07032026090504/foto.jpg"), "pedido na fila");
    folder.write(QStringLiteral("temp/07032026090504_2"), "um arquivo");
    EXPECT_EQ(makeOrderFolder(), folder.file(QStringLiteral("temp/07032026090504_3/")));
    EXPECT_EQ(makeOrderFolder(), folder.file(QStringLiteral("temp/07032026090504_4/")));
    EXPECT_EQ(folder.read(QStringLiteral("temp/07032026090504/foto.jpg")), QByteArray("pedido na fila"));

    // Composers on several threads in the same second: every one gets a folder of its own.
    QList<QFuture<QString>> runs;
    // Sixteen calls run at once in the same fixed second; a set of 16 distinct results shows that
    // no two threads got the same folder.
    for (int i = 0; i < 16; ++i)
        runs << QtConcurrent::run([] { return makeOrderFolder(); });
    QSet<QString> got;
    for (QFuture<QString> &r : runs)
        got.insert(r.result());
    setClock(nullptr);
    EXPECT_EQ(got.size(), 16);
    for (const QString &f : got)
        EXPECT_TRUE(isOrderFolderName(QDir(f).dirName())) << f.toStdString();
    // orderFoldersMadeThisRun lists what this process created, not the folder that already
    // existed.
    EXPECT_TRUE(orderFoldersMadeThisRun().contains(QStringLiteral("07032026090504_3")));
    EXPECT_FALSE(orderFoldersMadeThisRun().contains(QStringLiteral("07032026090504")));
}

// removeOrderFolder returns false for each path here that is not an order folder directly in
// temp/: a folder outside it, temp itself, a symbolic link, and a path whose .. leads back to
// temp. Removing its own folder returns true, and so does removing it again once it is gone. The
// removal takes the folder's sub-folders with it, drops its name from orderFoldersMadeThisRun and
// leaves the _2 folder as it was.
TEST_F(SettingsTest, RemovingAComposesFolderTouchesNothingOutsideIt)
{
    setClock(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4))));
    const QString mine = makeOrderFolder();
    const QString other = makeOrderFolder();
    setClock(nullptr);
    folder.write(QStringLiteral("temp/07032026090504/Album/Alb_Lam_001.jpg"), "x");
    folder.write(QStringLiteral("temp/07032026090504_2/foto.jpg"), "y");
    const QString outside = folder.write(QStringLiteral("fotos/a.jpg"), "z");
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("fotos")), folder.file(QStringLiteral("temp/link"))));

    const struct
    {
        QString path;
        bool removed;
    } cases[] = {
        {folder.file(QStringLiteral("fotos")), false},                   // not in temp/
        {folder.file(QStringLiteral("temp")), false},                    // temp/ itself
        {folder.file(QStringLiteral("temp/link")), false},               // a link
        {folder.file(QStringLiteral("temp/07032026090504/..")), false},  // temp/ again
        {mine, true},
        {mine, true}, // already gone
    };
    for (const auto &c : cases)
        EXPECT_EQ(removeOrderFolder(c.path), c.removed) << c.path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_FALSE(orderFoldersMadeThisRun().contains(QStringLiteral("07032026090504")));
    EXPECT_EQ(folder.read(QStringLiteral("temp/07032026090504_2/foto.jpg")), QByteArray("y"));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(other));
}

// DiasConfirmados defaults to 30 and 0 is kept, while a negative or non-numeric value reads as 30.
// The section and key match in any case.
TEST_F(SettingsTest, DaysConfirmedOrderFoldersAreKept)
{
    const struct
    {
        const char *ini;
        int days;
    } cases[] = {{"", 30}, {"[Temp]\nDiasConfirmados=7\n", 7}, {"[temp]\ndiasconfirmados=0\n", 0},
                 {"[Temp]\nDiasConfirmados=-3\n", 30}, {"[Temp]\nDiasConfirmados=muitos\n", 30}};
    for (const auto &c : cases) {
        folder.write(QStringLiteral("lumivista.ini"), c.ini);
        EXPECT_EQ(getTempKeepDays(), c.days) << c.ini;
    }
}

// Portuguese accented letters become their plain letters in the same case. The other letters
// shown, such as Å, ñ and ß, and each space, slash, backslash, colon, asterisk and question mark
// become one underscore. Plus, minus, equals, brackets, braces, parentheses and dots stay, so
// ../x/y keeps its dots but loses its separators.
TEST(SafeFileName, AccentsBecomePlainLettersAndOtherCharactersUnderscores)
{
    const struct { const char *in, *out; } cases[] = {
        {"Ação ã.JPG", "Acao_a.JPG"},
        {"Praça (1).jpg", "Praca_(1).jpg"},
        {"ÀÁÂÃÄ Ç ÈÉÊË ÌÍÎÏ ÒÓÔÕÖ ÙÚÛÜ", "AAAAA_C_EEEE_IIII_OOOOO_UUUU"},
        {"àáâãä ç èéêë ìíîï òóôõö ùúûü", "aaaaa_c_eeee_iiii_ooooo_uuuu"},
        {"ÅÑñß×ÿ", "______"},
        {"a+b-c=d[e]{f}.g", "a+b-c=d[e]{f}.g"},
        {"../x/y\\z:*?", ".._x_y_z___"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toSafeFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
