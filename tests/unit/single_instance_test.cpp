#include "SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Copies the helper program under a given name into a folder and returns its path.
QString copyHelper(const QTemporaryDir &dir, const QString &name)
{
    const QString dest = dir.filePath(name);
    QFile::copy(QStringLiteral(LV_HELPER_EXE), dest);
    QFile::setPermissions(dest, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dest;
}

QString ask(const QString &exe)
{
    QProcess p;
    p.start(exe, {});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Waiter
{
    QProcess p;
    explicit Waiter(const QString &exe)
    {
        p.start(exe, {QStringLiteral("wait")});
        p.waitForReadyRead(30000);
    }
    ~Waiter()
    {
        p.kill();
        p.waitForFinished();
    }
};

} // namespace

TEST(SingleInstance, CountsProcessesByExactExecutableName)
{
    QTemporaryDir a, b;
    const QString name = QStringLiteral("lvsingle_%1").arg(QCoreApplication::applicationPid());
    const QString first = copyHelper(a, name);
    EXPECT_EQ(ask(first), QStringLiteral("unique"));

    {
        Waiter running(first);
        // the same file name from another folder counts as a running copy
        EXPECT_EQ(ask(copyHelper(b, name)), QStringLiteral("running"));
        // another name runs alongside, and so does a name differing only in case
        EXPECT_EQ(ask(copyHelper(b, name + QStringLiteral("_2"))), QStringLiteral("unique"));
        EXPECT_EQ(ask(copyHelper(b, name.toUpper())), QStringLiteral("unique"));
        EXPECT_EQ(countProcessesNamed(name), 1);
    }
    EXPECT_EQ(countProcessesNamed(name), 0);
}
