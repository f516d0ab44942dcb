/*
 * Helpers for the wire format: the list of accepted method names, checks on file names and upload
 * paths, ASCII-only JSON encoding, conversion between QDateTime and fractional day counts, HTTP
 * Basic credential parsing, and the framing of catalog packages. catalogPackage runs asciiJson
 * before framing, so every UTF-16 code unit it writes has a high byte of zero.
 */
#include "LabProtocol.h"

#include <QUrl>
#include <cmath>

namespace LabProtocol {

const QStringList &methods()
{
    // Built once, on the first call; the server's pre-routing check answers 404 to any method name
    // not in this list.
    static const QStringList m{
        QStringLiteral("Ping"),          QStringLiteral("DownloadFile"),
        QStringLiteral("DownloadUpdate"), QStringLiteral("ListUpdates"),
        QStringLiteral("InserirPedido"), QStringLiteral("UploadImage"),
        QStringLiteral("ArquivosOk"),    QStringLiteral("ValidarLogin"),
        QStringLiteral("DadosCliente"),  QStringLiteral("MeusPedidos"),
        QStringLiteral("UpdateStatus"),  QStringLiteral("DownloadFE"),
        QStringLiteral("InserirEncadernacao"), QStringLiteral("UploadOffset"),
        QStringLiteral("TesteEnvio")};
    return m;
}

bool isPlainFileName(const QString &name)
{
    // The limit counts UTF-8 bytes, not characters: a name of 128 two-byte characters is 256 bytes
    // and is refused, though its QString size is 128.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.toUtf8().size() > 255)
        return false;
    // Either separator would let the name reach outside one folder; control characters and DEL are
    // refused as well.
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

QString asciiJson(const QString &jsonText)
{
    QString out;
    out.reserve(jsonText.size());
    for (QChar c : jsonText) {
        if (c.unicode() < 0x80)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString jsonString(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        const ushort u = c.unicode();
        switch (u) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (u < 0x20 || u >= 0x80)
                out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

double toDayCount(const QDateTime &t)
{
    static const QDate epoch(1899, 12, 30);
    const QDateTime local = t.toLocalTime();
    // The fraction is the milliseconds since local midnight over the 86400000 ms of a day: 6:00 on
    // 31 December 1899 gives 1 + 0.25 = 1.25.
    return double(epoch.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime fromDayCount(double d)
{
    static const QDate epoch(1899, 12, 30);
    // NaN, infinities and magnitudes above three million days give an invalid QDateTime, which
    // keeps the day count well inside what qint64 and QDate::addDays hold.
    if (!std::isfinite(d) || std::fabs(d) > 3e6)
        return {};
    // floor, not truncation, so a negative count counts forward from an earlier day: -0.25 is day
    // -1 plus 0.75, that is 18:00 on 29 December 1899.
    const double whole = std::floor(d);
    qint64 ms = std::llround((d - whole) * 86400000.0);
    qint64 days = qint64(whole);
    // Rounding can produce a whole day of milliseconds (a fraction such as 0.9999999999). That
    // becomes midnight of the next day, because QTime has no 24:00.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++days;
    }
    return QDateTime(epoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

std::optional<QStringList> uploadSegments(const std::string &target)
{
    // Compared as a byte prefix of the raw target, before any decoding; a query string is cut off
    // before the split.
    static const std::string marker = std::string(kPrefix) + "UploadImage/";
    if (target.compare(0, marker.size(), marker) != 0)
        return std::nullopt;
    std::string rest = target.substr(marker.size());
    if (const auto q = rest.find('?'); q != std::string::npos)
        rest.resize(q);
    // Splitting before percent-decoding keeps an encoded %2F inside its segment instead of making
    // a new one. A trailing slash adds an empty sixth segment, so such a path gives nothing.
    const QList<QByteArray> raw = QByteArray::fromStdString(rest).split('/');
    if (raw.size() != 5)
        return std::nullopt;
    QStringList out;
    for (const QByteArray &seg : raw)
        out << QUrl::fromPercentEncoding(seg);
    return out;
}

std::optional<std::pair<QString, QString>> basicCredentials(const std::string &header)
{
    const QByteArray h = QByteArray::fromStdString(header).trimmed();
    // Only the scheme spelled "Basic" or "basic" is accepted; any other casing gives nothing.
    if (!h.startsWith("Basic ") && !h.startsWith("basic "))
        return std::nullopt;
    // Strict decoding: any invalid base64 gives nothing, never partly decoded bytes.
    const auto decoded = QByteArray::fromBase64Encoding(h.mid(6).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &d = *decoded;
    const int colon = d.indexOf(':');
    // The first colon splits code from password, so the password may itself hold colons. No colon
    // at all, or a colon at position 0 (empty code), gives nothing.
    if (colon <= 0)
        return std::nullopt;
    return std::make_pair(QString::fromUtf8(d.left(colon)), QString::fromUtf8(d.mid(colon + 1)));
}

QByteArray catalogPackage(const QString &jsonText)
{
    const QString text = asciiJson(jsonText);
    QByteArray out;
    // The count is taken after escaping, so it equals the number of characters: a 10-character
    // text gives 0A 00 00 00 followed by 20 bytes.
    const qint32 n = qint32(text.size());
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(n) >> (8 * i)) & 0xFF));
    out.reserve(4 + 2 * n);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

} // namespace LabProtocol
