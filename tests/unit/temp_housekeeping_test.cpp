// The housekeeping of temp/: which order folders the stored orders still need, what start-up and a
// request remove, against a real local database and real folders.
#include "Clock.h"
#include "Database.h"
#include "DbTestSupport.h"
#include "OrderServerLink.h"
#include "TempHousekeeping.h"
#include "uTools.h"
#include "uTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2024, 6, 3), QTime(9, 0));

class TempHousekeepingTest : public ::testing::Test
{
protected:
    void SetUp() override { setLoggedInUserCodeProvider([] { return QStringLiteral("CLI0042"); }); }
    void TearDown() override { setLoggedInUserCodeProvider(nullptr); }

    // An order folder with one picture of `bytes` bytes; answers its path.
    QString folder(const QString &name, int bytes = 1000)
    {
        db.write(QStringLiteral("temp/%1/foto.jpg").arg(name), QByteArray(bytes, 'f'));
        return db.file(QStringLiteral("temp/%1/").arg(name));
    }
    // A stored order whose header names `header` and whose one item lies in `itemPath`, with
    // `status`, stored `daysAgo` days before kNow.
    int order(const QString &header, const QString &itemPath, const QString &status, int daysAgo)
    {
        TPedido p;
        p.setPathArq(header);
        p.addItem(QStringLiteral("I"), QStringLiteral("I"), itemPath, QStringLiteral("foto.jpg"), -1, 1,
                  1, 10, 1, 0, 0, 0, 0, 0, QString(), QStringLiteral("N"), QString(), QString(), QString(),
                  QString(), 8);
        p.Save();
        if (status != StatusPedido::Aguardando)
            p.updateStatus(status);
        dbWrite([&](DbTransaction &tx) {
            tx.exec(QStringLiteral("update PEDIDOS set DATA_EMISSAO = ? where ID = ?"),
                    {kNow.addDays(-daysAgo), p.IdPedido()});
        });
        return p.IdPedido();
    }
    QStringList remaining() const
    {
        QStringList names = QDir(db.file(QStringLiteral("temp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    TempDatabase db;
};

} // namespace

TEST_F(TempHousekeepingTest, OnlyFoldersNoOrderStillNeedsGo)
{
    struct Case
    {
        const char *folder;
        const char *status; // "" for no order
        int daysAgo;
        bool goesAtStartup;
        bool goesOnRequest;
    };
    const Case cases[] = {
        {"01062024100000", "N", 90, false, false},   // waiting in the queue
        {"01062024100001", "X", 90, false, false},   // files not confirmed: sent again
        {"01062024100002", "C", 90, false, false},   // cancelled here, the server not told yet
        {"01062024100003", "Z", 90, false, false},   // a status not known here
        {"01062024100004", "E", 31, true, true},     // confirmed a month ago
        {"01062024100005", "E", 29, false, true},    // confirmed, still within the days
        {"01062024100006", "F", 40, true, true},     // finished
        {"01062024100007", "A", 40, true, true},     // cancelled, the server told
        {"01062024100008", "", 0, true, true},       // no order: left by an earlier run
    };
    for (const Case &c : cases) {
        const QString path = folder(QString::fromLatin1(c.folder));
        if (*c.status)
            order(path, path, QString::fromLatin1(c.status), c.daysAgo);
    }
    // A folder two orders were once stored into (a confirmed and a waiting one) stays for the
    // waiting one.
    const QString shared = folder(QStringLiteral("01062024100009"));
    order(shared, shared, StatusPedido::Enviado, 60);
    order(shared, shared, StatusPedido::Aguardando, 60);
    // A binding whose items lie in sub-folders, stored with another program folder's path and
    // Windows separators: the folder is found by its name under "temp".
    db.write(QStringLiteral("temp/01062024100010/Album/Alb_Lam_001.jpg"), QByteArray(500, 'a'));
    order(QStringLiteral("C:\\Lumivista\\temp\\01062024100010\\"),
          QStringLiteral("C:\\Lumivista\\temp\\01062024100010\\Album\\"), StatusPedido::Aguardando, 90);
    // Things that are not order folders are never touched.
    db.write(QStringLiteral("temp/fotos do cliente/a.jpg"), "x");
    db.write(QStringLiteral("temp/leiame.txt"), "x");

    for (const auto mode : {TempHousekeeping::Mode::Expired, TempHousekeeping::Mode::Safe}) {
        const bool startup = mode == TempHousekeeping::Mode::Expired;
        SCOPED_TRACE(startup ? "start-up" : "on request");
        const TempHousekeeping::Survey s = TempHousekeeping::survey(mode, kNow, 30);
        QStringList expected;
        for (const Case &c : cases)
            if (startup ? c.goesAtStartup : c.goesOnRequest)
                expected << QString::fromLatin1(c.folder);
        EXPECT_TRUE(s.ordersRead);
        EXPECT_EQ(s.removable, expected);
        EXPECT_EQ(s.folders, 11);
        EXPECT_EQ(s.bytes, 10 * 1000 + 500 + 2);
        EXPECT_EQ(s.removableBytes, 1000 * expected.size());
        EXPECT_EQ(s.removableFolders, expected.size());
    }

    const TempHousekeeping::Result r = TempHousekeeping::clean(TempHousekeeping::Mode::Expired, kNow, 30);
    EXPECT_EQ(r.removedFolders, 4);
    EXPECT_EQ(r.freedBytes, 4000);
    EXPECT_EQ(r.failedFolders, 0);
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(db.file(QStringLiteral("temp/") + QLatin1String(c.folder))), !c.goesAtStartup)
            << c.folder;
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("foto.jpg")));
    EXPECT_TRUE(QFileInfo::exists(db.file(QStringLiteral("temp/01062024100010/Album/Alb_Lam_001.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(db.file(QStringLiteral("temp/fotos do cliente/a.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(db.file(QStringLiteral("temp/leiame.txt"))));

    // Asked for: the confirmed order still within its days goes too, nothing of the others.
    TempHousekeeping::clean(TempHousekeeping::Mode::Safe, kNow, 30);
    EXPECT_EQ(remaining(), (QStringList{"01062024100000", "01062024100001", "01062024100002", "01062024100003",
                                        "01062024100009", "01062024100010", "fotos do cliente", "leiame.txt"}));
}

TEST_F(TempHousekeepingTest, AComposeUnderWayKeepsItsFolderUntilItsOrderSaysOtherwise)
{
    setClock(std::make_shared<ManualClock>(kNow));
    const QString composing = makeOrderFolder();
    const QString stored = makeOrderFolder();
    setClock(nullptr);
    QFile(composing + QStringLiteral("a.jpg")).open(QIODevice::WriteOnly);
    QFile(stored + QStringLiteral("b.jpg")).open(QIODevice::WriteOnly);
    order(stored, stored, StatusPedido::Enviado, 0);

    TempHousekeeping::clean(TempHousekeeping::Mode::Safe, kNow, 30);
    EXPECT_TRUE(QFileInfo::exists(composing + QStringLiteral("a.jpg")));
    EXPECT_FALSE(QFileInfo::exists(stored)); // its order is confirmed

    // Given up: the composer removes it at once.
    EXPECT_TRUE(removeOrderFolder(composing));
    EXPECT_TRUE(remaining().isEmpty());
}

TEST_F(TempHousekeepingTest, NothingIsRemovedWhenTheOrdersCannotBeRead)
{
    folder(QStringLiteral("01062024100008"));
    QFile::remove(db.databaseFile());
    const TempHousekeeping::Survey s = TempHousekeeping::survey(TempHousekeeping::Mode::Safe, kNow, 30);
    EXPECT_FALSE(s.ordersRead);
    EXPECT_EQ(s.bytes, 1000);
    EXPECT_EQ(s.removableFolders, 0);
    EXPECT_THROW(TempHousekeeping::clean(TempHousekeeping::Mode::Safe, kNow, 30), ELumivista);
    EXPECT_EQ(remaining(), QStringList{"01062024100008"});
}

TEST(TempHousekeepingPaths, TheOrderFolderOfAStoredPath)
{
    const struct
    {
        const char *path, *folder;
    } cases[] = {
        {"/opt/lumivista/temp/05032024143015/", "05032024143015"},
        {"/opt/lumivista/temp/05032024143015/Album/", "05032024143015"},
        {"C:\\Lumivista\\temp\\05032024143015_2\\Pers_Capa\\", "05032024143015_2"},
        {"/tmp/temp/lumivista/temp/05032024143015", "05032024143015"},
        {"/opt/lumivista/TEMP/05032024143015/", "05032024143015"},
        {"/opt/lumivista/temp/", ""},
        {"/pedidos/0101/", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TempHousekeeping::orderFolderOf(QString::fromLatin1(c.path)), QString::fromLatin1(c.folder))
            << c.path;
}
