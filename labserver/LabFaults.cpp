/*
 * Turns the simulated faults into a JSON object and applies a partial JSON object onto them.
 * toJson writes every member under its own key, with the 64-bit counts as numbers and the upload
 * mode as a word. merge reads only the keys present and checks each against its allowed range. It
 * commits them together only when every key passed, so a rejected request leaves the running
 * faults as they were.
 */
#include "LabFaults.h"

#include <QJsonValue>

// The qint64 members go out as JSON numbers (doubles), which hold them exactly up to 2^53.
QJsonObject LabFaults::toJson() const
{
    return QJsonObject{
        {QStringLiteral("delayMs"), delayMs},
        {QStringLiteral("delayMethod"), delayMethod},
        {QStringLiteral("uploadLimit"), double(uploadLimit)},
        {QStringLiteral("uploadMode"),
         uploadMode == UploadMode::Drop ? QStringLiteral("drop") : QStringLiteral("refuse")},
        {QStringLiteral("arquivosOkFalse"), arquivosOkFalse},
        {QStringLiteral("failMethod"), failMethod},
        {QStringLiteral("refuseConnections"), refuseConnections},
        {QStringLiteral("holdUploads"), holdUploads},
        {QStringLiteral("holdItem"), holdItem},
        {QStringLiteral("uploadDropChance"), uploadDropChance},
        {QStringLiteral("loginsLeft"), loginsLeft},
        {QStringLiteral("updateList"), updateList},
        {QStringLiteral("shortFile"), shortFile},
        {QStringLiteral("catalogText"), catalogText},
        {QStringLiteral("catalogCut"), double(catalogCut)},
        {QStringLiteral("streamShort"), double(streamShort)},
        {QStringLiteral("failSync"), failSync},
        {QStringLiteral("holdRegistrations"), holdRegistrations},
        {QStringLiteral("breakOrder"), breakOrder},
    };
}

bool LabFaults::merge(const QJsonObject &o, QString *error)
{
    // Works on a copy so that a failure part way through the loop leaves *this untouched; only the
    // assignment at the end commits.
    LabFaults f = *this;
    // Fills the message only when the caller asked for one, and returns false so that each check
    // can end with `return fail(k)`.
    auto fail = [&](const QString &key) {
        if (error)
            *error = QStringLiteral("bad value for %1").arg(key);
        return false;
    };
    // QJsonObject keeps its keys sorted, so with several bad keys the one that comes first
    // alphabetically is the one reported.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString &k = it.key();
        const QJsonValue &v = it.value();
        if (k == QLatin1String("delayMs")) {
            if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 600000)
                return fail(k);
            f.delayMs = v.toInt();
        } else if (k == QLatin1String("delayMethod") || k == QLatin1String("failMethod")
                   || k == QLatin1String("updateList") || k == QLatin1String("shortFile")
                   || k == QLatin1String("catalogText")) {
            if (!v.isString())
                return fail(k);
            // One check serves all five text keys; the reference picks the member to set, and the
            // last arm catches catalogText.
            QString &target = k == QLatin1String("delayMethod") ? f.delayMethod
                              : k == QLatin1String("failMethod") ? f.failMethod
                              : k == QLatin1String("updateList") ? f.updateList
                              : k == QLatin1String("shortFile")  ? f.shortFile
                                                                 : f.catalogText;
            target = v.toString();
        } else if (k == QLatin1String("catalogCut")) {
            // -1 is accepted (off, as in the default). The cast truncates toward zero, so 10.9
            // becomes 10 and -0.5 becomes 0.
            if (!v.isDouble() || v.toDouble() < -1)
                return fail(k);
            f.catalogCut = qint64(v.toDouble());
        } else if (k == QLatin1String("holdItem") || k == QLatin1String("breakOrder")) {
            // Both share the non-negative check, 0 meaning off or every item.
            if (!v.isDouble() || v.toDouble() < 0)
                return fail(k);
            (k == QLatin1String("holdItem") ? f.holdItem : f.breakOrder) = v.toInt();
        } else if (k == QLatin1String("uploadDropChance")) {
            // A probability: 0 and 1 are both allowed, and 1 drops every upload.
            if (!v.isDouble() || v.toDouble() < 0 || v.toDouble() > 1)
                return fail(k);
            f.uploadDropChance = v.toDouble();
        } else if (k == QLatin1String("loginsLeft")) {
            // -1 means no limit; 0 refuses the next right login.
            if (!v.isDouble() || v.toDouble() < -1)
                return fail(k);
            f.loginsLeft = v.toInt();
        } else if (k == QLatin1String("streamShort")) {
            if (!v.isDouble() || v.toDouble() < 0)
                return fail(k);
            f.streamShort = qint64(v.toDouble());
        } else if (k == QLatin1String("uploadLimit")) {
            // Any number is accepted here, negative ones included; it is truncated to a whole byte
            // count.
            if (!v.isDouble())
                return fail(k);
            f.uploadLimit = qint64(v.toDouble());
        } else if (k == QLatin1String("uploadMode")) {
            // toString() of a non-string value is empty, so numbers, booleans and other words all
            // fall through to fail.
            if (v.toString() == QLatin1String("refuse"))
                f.uploadMode = UploadMode::Refuse;
            else if (v.toString() == QLatin1String("drop"))
                f.uploadMode = UploadMode::Drop;
            else
                return fail(k);
        } else if (k == QLatin1String("arquivosOkFalse") || k == QLatin1String("refuseConnections")
                   || k == QLatin1String("holdUploads") || k == QLatin1String("failSync")
                   || k == QLatin1String("holdRegistrations")) {
            if (!v.isBool())
                return fail(k);
            // One check serves all five boolean keys; the last arm catches holdUploads.
            bool &target = k == QLatin1String("arquivosOkFalse")     ? f.arquivosOkFalse
                           : k == QLatin1String("refuseConnections") ? f.refuseConnections
                           : k == QLatin1String("failSync")          ? f.failSync
                           : k == QLatin1String("holdRegistrations") ? f.holdRegistrations
                                                                     : f.holdUploads;
            target = v.toBool();
        } else {
            // An unknown key rejects the whole object, so a misspelt fault is never silently
            // ignored.
            if (error)
                *error = QStringLiteral("unknown fault %1").arg(k);
            return false;
        }
    }
    *this = f;
    return true;
}
