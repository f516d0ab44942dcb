#pragma once

// A small disk for tests: a tmpfs of a chosen size mounted on a folder for the object's life, so
// that a write runs out of space for real. Mounting needs the right to mount; where it is not
// allowed, mounted() is false and the test skips itself.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

// A tmpfs of `bytes` mounted on `dir` for the object's life.
class SmallDisk
{
public:
    SmallDisk(const QString &dir, qint64 bytes) : m_dir(dir)
    {
        QDir().mkpath(dir);
        const QByteArray opts = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, opts.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    qint64 freeBytes() const
    {
        struct statvfs s{};
        return ::statvfs(QFile::encodeName(m_dir).constData(), &s) == 0 ? qint64(s.f_bavail) * qint64(s.f_bsize) : -1;
    }
    // Takes all the free space but about `leave` bytes with a file named "filler".
    void fill(qint64 leave) const
    {
        QFile f(m_dir + QStringLiteral("/filler"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const qint64 take = freeBytes() - leave;
        if (take > 0) {
            ASSERT_EQ(f.write(QByteArray(take, 'z')), take);
        }
        ASSERT_TRUE(f.flush());
    }
    // Every file under the disk but the filler, relative to it.
    QStringList files() const
    {
        QStringList out;
        QDirIterator it(m_dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(m_dir).relativeFilePath(it.next());
            if (rel != QLatin1String("filler"))
                out << rel;
        }
        out.sort();
        return out;
    }
    void clear() const
    {
        for (const QFileInfo &fi : QDir(m_dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (fi.isDir())
                QDir(fi.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(fi.absoluteFilePath());
        }
    }

private:
    QString m_dir;
    bool m_mounted = false;
};

