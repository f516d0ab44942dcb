// Faults from outside the program: another process holding the local database, damaged
// settings and session files. In each case the program says what happened, writes nothing
// half-way and works again once the fault is gone.
#include "Database.h"
#include "DbTestSupport.h"
#include "OrderServerLink.h"
#include "SessionFile.h"
#include "uTools.h"
#include "uTypes.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Answers -1 when the count query returns no row, so a failed read can't look like an empty table.
int orderCount()
{
    return dbRead([](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral("select count(*) from PEDIDOS"));
        return q.next() ? q.value(0).toInt() : -1;
    });
}

void addItem(TPedido &p)
{
    p.addItem(QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("/x/"), QStringLiteral("a.jpg"),
              p.IdPedido(), 1, 1, 1, 1, 100, 150, 0, 0, 1, QString(), QStringLiteral("N"), QString(),
              QStringLiteral("a.jpg"), QString(), QString(), 8);
}

} // namespace

TEST(Faults, ADatabaseHeldByAnotherProcessIsAClearErrorAndNothingIsWritten)
{
    TempDatabase db;
    // Save needs a user code, so this provider is set and then cleared at the end.
    setLoggedInUserCodeProvider([] { return QStringLiteral("CLI01"); });
    QProcess holder;
    holder.start(QStringLiteral(LV_HELPER_EXE), {QStringLiteral("holddb"), db.path()});
    // Waits up to 20 s for the helper to print "ready". This way Save runs only once the other
    // process holds the database.
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("ready"));

    TPedido p;
    addItem(p);
    try {
        // Save must throw here. Reaching FAIL means it wrote despite the held database.
        p.Save();
        FAIL() << "the store wrote while another process held the database";
    } catch (const ELumivista &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Não foi possível abrir o banco de dados local")))
            << e.message().toStdString();
    }
    EXPECT_EQ(p.IdPedido(), -1) << "a failed store keeps the order new";

    // Killing and waiting for the helper releases the database before the retry. The same order
    // object then saves, and the count of one shows the failed attempt left no row.
    holder.kill();
    holder.waitForFinished();
    p.Save();
    EXPECT_GT(p.IdPedido(), 0);
    EXPECT_EQ(orderCount(), 1);
    setLoggedInUserCodeProvider(nullptr);
}

TEST(Faults, DamagedSettingsAndSessionFilesReadAsDefaultsAndNoSession)
{
    TempProgramFolder folder;
    // The binary case gives its length, 9, explicitly because the literal holds a NUL byte, which
    // would otherwise end the QByteArray early.
    const struct { const char *what; QByteArray settings; QByteArray session; } cases[] = {
        {"cut in the middle of a line", "[Aparencia]\nStyle=diam", "AAAAAAAAAAAA"},
        {"cut in a section name", "[Aparen", ""},
        {"binary junk", QByteArray("\x00\xff\xfe[\x01=\n\n=", 9), QByteArray(300, '\xff')},
        {"a huge line", QByteArray(100000, 'x'), QByteArray(1 << 20, 'A')},
    };
    // Each case overwrites both files. The defaults are a 300x300 slide size, "N" for Lembrar and
    // no session.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        folder.write(QStringLiteral("lumivista.ini"), c.settings);
        folder.write(QStringLiteral("lumivista.cfg"), c.session);
        EXPECT_EQ(getSlideSize(), QSize(300, 300));
        EXPECT_EQ(getLembrar(), QStringLiteral("N"));
        EXPECT_FALSE(SessionFile::read(folder.file(QStringLiteral("lumivista.cfg"))).has_value());
        // Writing a setting over a damaged file still works and keeps it readable.
        setLembrar(QStringLiteral("S"));
        EXPECT_EQ(getLembrar(), QStringLiteral("S"));
    }
}
