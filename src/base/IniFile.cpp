/*
 * Reads and writes INI-style settings by reparsing the whole file on every call. readBytes and
 * splitLines turn the file into lines, findValue walks them while tracking the current section,
 * and the public readers convert the text it finds. writeString rebuilds the same line list, edits
 * or adds one entry, joins it back and replaces the file through QSaveFile only when the bytes
 * have changed.
 */
#include "IniFile.h"

#include "LvError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

// The file's bytes as read (empty when it cannot be read); settings files are small, and a damaged
// one larger than this is not ours to read.
QByteArray readBytes(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(1 << 20);
}

QStringList splitLines(const QByteArray &data)
{
    // The BOM is dropped after decoding, and CRLF becomes LF before lone CRs do, so "a\r\nb\rc"
    // gives "a", "b", "c" with no empty line between them; a final newline leaves a trailing empty
    // string.
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

QStringList readLines(const QString &file)
{
    return splitLines(readBytes(file));
}

// Anything after the first ']' is ignored, so "[Geral] ; x" names "Geral"; a line that starts with
// '[' but has no ']' is no header and is read as an ordinary line.
bool isSectionHeader(const QString &trimmed, QString *name)
{
    if (!trimmed.startsWith(QLatin1Char('[')))
        return false;
    const int close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = trimmed.mid(1, close - 1).trimmed();
    return true;
}

// Splits "key=value"; false for lines without '=' or with an empty key.
bool splitEntry(const QString &line, QString *key, QString *value)
{
    // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c"; eq == 0 rejects a
    // line that starts with '='.
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = line.left(eq).trimmed();
    if (key->isEmpty())
        return false;
    *value = line.mid(eq + 1).trimmed();
    return true;
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

bool findValue(const QStringList &lines, const QString &section, const QString &key, QString *value)
{
    // A section written twice is searched in both places, the first matching key in file order
    // wins, and comment lines inside the section are passed over.
    bool inSection = false;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        QString name;
        if (isSectionHeader(t, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || t.isEmpty() || isComment(t))
            continue;
        QString k, v;
        if (splitEntry(t, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            // A value wrapped in matching quotes is read without them.
            if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
                && v.back() == v.front())
                v = v.mid(1, v.size() - 2);
            *value = v;
            return true;
        }
    }
    return false;
}

bool parseInteger(const QString &text, int *out)
{
    bool ok = false;
    const QString t = text.trimmed();
    int v = t.toInt(&ok, 10);
    // Hex is tried only when decimal fails: "0x1F" and "$1F" both give 31. A value too large for
    // int, or any other text, leaves *out untouched and answers false.
    if (!ok && (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || t.startsWith(QLatin1Char('$')))) {
        v = t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2).toInt(&ok, 16);
    }
    if (ok)
        *out = v;
    return ok;
}

} // namespace

namespace IniFile {

QString readString(const QString &file, const QString &section, const QString &key,
                   const QString &def)
{
    QString v;
    return findValue(readLines(file), section, key, &v) ? v : def;
}

int readInteger(const QString &file, const QString &section, const QString &key, int def)
{
    QString v;
    int n = def;
    if (findValue(readLines(file), section, key, &v) && parseInteger(v, &n))
        return n;
    return def;
}

bool readBool(const QString &file, const QString &section, const QString &key, bool def)
{
    // Text such as "true" or "yes" is no integer, so it reads as the default rather than as true.
    return readInteger(file, section, key, def ? 1 : 0) != 0;
}

void writeString(const QString &file, const QString &section, const QString &key,
                 const QString &value)
{
    // before is kept for the unchanged-file check below; trailing blank lines are dropped so that
    // every write ends the file with exactly one newline.
    const QByteArray before = readBytes(file);
    QStringList lines = splitLines(before);
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();

    const QString entry = key + QLatin1Char('=') + value;
    int sectionStart = -1; // index of the header line
    int lastEntry = -1;    // last non-empty line of the section
    bool inSection = false;
    bool written = false;
    // Only the first section of this name is edited: once inside it the loop stops at the next
    // header, so a later repeat of the section is never searched for the key.
    for (int i = 0; i < lines.size() && !written; ++i) {
        const QString t = lines[i].trimmed();
        QString name;
        if (isSectionHeader(t, &name)) {
            if (inSection)
                break; // the section ended without the key
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection) {
                sectionStart = i;
                lastEntry = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        // Comments count as content here, so a new key goes after the section's last non-blank
        // line and ahead of the blank lines before the next header: "[A]\nx=1\n\n[B]" gains its
        // new entry right after "x=1".
        if (!t.isEmpty())
            lastEntry = i;
        QString k, v;
        if (!isComment(t) && splitEntry(t, &k, &v) && k.compare(key, Qt::CaseInsensitive) == 0) {
            // The whole line is replaced, so the key's written case and spacing, and any quotes
            // around the value, take the caller's form.
            lines[i] = entry;
            written = true;
        }
    }
    if (!written) {
        if (sectionStart >= 0) {
            lines.insert(lastEntry + 1, entry);
        } else {
            if (!lines.isEmpty())
                lines.append(QString());
            lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            lines.append(entry);
        }
    }

    // Lines are always joined with LF and no BOM is written back, so a CRLF or BOM file differs
    // from before and is rewritten in this form on its first write.
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    if (text == before)
        return; // already written so: no rewrite (and no flush to disk) for nothing

    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw ELumivista(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                             .arg(file, out.errorString()));
    // A short write (a full disk) must fail the whole write: commit alone does not always see it.
    if (out.write(text) != text.size()) {
        const QString why = out.error() == QFileDevice::NoError ? QStringLiteral("gravação incompleta")
                                                                : out.errorString();
        // Discards the temporary file, leaving the existing file as it was.
        out.cancelWriting();
        throw ELumivista(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(file, why));
    }
    if (!out.commit())
        throw ELumivista(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                             .arg(file, out.errorString()));
}

void writeInteger(const QString &file, const QString &section, const QString &key, int value)
{
    writeString(file, section, key, QString::number(value));
}

void writeBool(const QString &file, const QString &section, const QString &key, bool value)
{
    writeString(file, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace IniFile
