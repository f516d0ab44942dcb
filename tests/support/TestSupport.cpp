/*
 * Redirects the global ProgramFolder setting for tests and writes fixture files. TempProgramFolder
 * points ProgramFolder at its own QTemporaryDir while it lives, and builds paths, writes and reads
 * inside that folder. ProgramFolderMoved swaps in a given folder and later restores one the caller
 * names. Fixture writes little- and big-endian integers and uncompressed 24-bit BMP files.
 */
#include "TestSupport.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempProgramFolder::TempProgramFolder()
{
    ProgramFolder::set(m_dir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    // Runs before the m_dir member is destroyed and its folder removed, so afterwards
    // ProgramFolder names a fixed path under the system temp folder instead.
    ProgramFolder::set(QDir::tempPath() + QStringLiteral("/lumivista-no-program-folder"));
}

ProgramFolderMoved::ProgramFolderMoved(const QString &to, const QString &back) : m_back(back)
{
    ProgramFolder::set(to);
}

ProgramFolderMoved::~ProgramFolderMoved()
{
    // Restores the path given to the constructor, not whatever ProgramFolder held before.
    ProgramFolder::set(m_back);
}

QString TempProgramFolder::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TempProgramFolder::file(const QString &name) const
{
    return path() + name;
}

QString TempProgramFolder::write(const QString &name, const QByteArray &content) const
{
    const QString p = file(name);
    // Creates missing parent folders, so a name such as "a/b.txt" can be written.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return p;
}

QByteArray TempProgramFolder::read(const QString &name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace Fixture {

void putLE16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void putLE32(QByteArray &b, qint64 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void putBE16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
}

void putBE32(QByteArray &b, qint64 v)
{
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

QString writeBmp(const QString &path, int w, int h, bool pattern)
{
    // Each BMP row is padded to a multiple of four bytes: w = 5 gives 15 bytes, which rounds up to
    // 16.
    const qint64 stride = (qint64(w) * 3 + 3) / 4 * 4;
    const qint64 dataSize = stride * h;
    QByteArray head("BM");
    // The 14-byte file header plus the 40-byte info header make the 54 bytes before the pixel
    // data.
    putLE32(head, 54 + dataSize);
    putLE32(head, 0);
    putLE32(head, 54);
    putLE32(head, 40);
    putLE32(head, w);
    putLE32(head, h);
    putLE16(head, 1);
    putLE16(head, 24);
    putLE32(head, 0);
    putLE32(head, dataSize);
    putLE32(head, 2835);
    putLE32(head, 2835);
    putLE32(head, 0);
    putLE32(head, 0);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(head) != head.size())
        return {};
    if (pattern) {
        QByteArray row(stride, Qt::Uninitialized);
        char *p = row.data();
        for (int y = 0; y < h; ++y) {
            for (qint64 i = 0; i < stride; ++i)
                p[i] = char((i * 7 + y * 13) & 0xFF);
            if (f.write(row) != row.size())
                return {};
        }
    } else if (!f.resize(54 + dataSize)) {
        return {};
    }
    return path;
}

} // namespace Fixture
