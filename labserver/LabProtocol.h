#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// Pieces of the wire format that the reference server needs (docs/protocol.md).
namespace LabProtocol {

inline const char *const kPrefix = "/datasnap/rest/TfrmServerMethods/";

// The methods: the thirteen of the program's first protocol and UploadOffset (resume).
const QStringList &methods();

// A file name that names one file inside a folder: not empty, not "." or "..", without '/' or
// '\\', without control characters, at most 255 bytes of UTF-8.
bool isPlainFileName(const QString &name);

// Text as JSON that only holds ASCII: every other character is written as a \uXXXX escape.
QString asciiJson(const QString &jsonText);
// A JSON string literal with ASCII escapes.
QString jsonString(const QString &s);

// Days since 30 December 1899 (local time), the fraction being the time of day.
double toDayCount(const QDateTime &t);
QDateTime fromDayCount(double d);

// Segments of an upload path after ".../UploadImage/", percent-decoded; nothing when the
// path does not hold exactly five segments.
std::optional<QStringList> uploadSegments(const std::string &target);

// The code and password of an HTTP Basic "Authorization" header.
std::optional<std::pair<QString, QString>> basicCredentials(const std::string &header);

// The catalog package as DownloadUpdate sends it: a 32-bit little-endian count of UTF-16 code
// units, then the text in UTF-16LE, the text being ASCII JSON.
QByteArray catalogPackage(const QString &jsonText);

} // namespace LabProtocol
