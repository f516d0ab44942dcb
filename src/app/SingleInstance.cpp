#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The executable file name of one process: the target of /proc/PID/exe, or, when that link
// cannot be read (another user's process), the first word of its command line.
QString processExeName(const QString &pidDir)
{
    QString target = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        return QFileInfo(target).fileName();
    }
    QFile cmd(pidDir + QStringLiteral("/cmdline"));
    if (!cmd.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = cmd.read(4096);
    const QByteArray argv0 = line.left(line.indexOf('\0'));
    return QFileInfo(QFile::decodeName(argv0)).fileName();
}

} // namespace

int countProcessesNamed(const QString &name)
{
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return -1;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return -1;
    int count = 0;
    for (const QString &e : entries) {
        bool isPid = false;
        e.toLongLong(&isPid);
        if (!isPid)
            continue;
        // Names are compared as the process list gives them, up to 260 characters.
        if (processExeName(proc.filePath(e)).left(260) == name.left(260))
            ++count;
    }
    return count;
}

bool isUniqueInstance()
{
    QString own = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (own.isEmpty())
        own = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(own).fileName();
    return countProcessesNamed(name) == 1;
}
