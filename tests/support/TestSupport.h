#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A program folder of its own for one test: ProgramFolder points at a fresh temporary folder for
// the object's life, and back to nothing afterwards.
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();

    QString path() const; // ends with '/'
    QString file(const QString &name) const;
    // Writes a file under the folder (sub-folders created), returning its full path.
    QString write(const QString &name, const QByteArray &content) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir m_dir;
};

// Points ProgramFolder at another folder (a small disk, say) for the object's life, then back.
class ProgramFolderMoved
{
public:
    ProgramFolderMoved(const QString &to, const QString &back);
    ~ProgramFolderMoved();
    ProgramFolderMoved(const ProgramFolderMoved &) = delete;
    ProgramFolderMoved &operator=(const ProgramFolderMoved &) = delete;

private:
    QString m_back;
};

// Small binary writers for picture fixtures.
namespace Fixture {
void putLE16(QByteArray &b, int v);
void putLE32(QByteArray &b, qint64 v);
void putBE16(QByteArray &b, int v);
void putBE32(QByteArray &b, qint64 v);
// Writes a valid 24-bit BMP of w x h pixels (folders made) and answers its path. With `pattern`
// every row gets its own bytes (content worth comparing); without, the pixel data is a sparse run
// of zeros, cheap to make at any size. Answers an empty text when the file cannot be written.
QString writeBmp(const QString &path, int w, int h, bool pattern);
} // namespace Fixture

// Readable QString values in GoogleTest failure messages.
#include <ostream>
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

#include <QStringList>
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *os << ']';
}
