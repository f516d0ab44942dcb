/*
 * Holds the program folder under a mutex: set normalises it once, and path and file read it from
 * any thread.
 */
#include "ProgramFolder.h"

#include <QDir>
#include <QMutex>

namespace {
QMutex g_mutex;
QString g_folder;
} // namespace

namespace ProgramFolder {

void set(const QString &folder)
{
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    // file() joins by plain concatenation, hence the trailing slash.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    QMutexLocker lock(&g_mutex);
    g_folder = f;
}

QString path()
{
    QMutexLocker lock(&g_mutex);
    return g_folder;
}

QString file(const QString &name)
{
    return path() + name;
}

} // namespace ProgramFolder
