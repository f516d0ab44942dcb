/*
 * Maps a style name to one of three looks and, for each look, answers the frame colours, the tab
 * accent and the icon suffix; the get… forms take the name in force from getStyleName. Built-in
 * pictures are indexed once, on first use, from ":/icons" and then ":/images" into a map from
 * lower-case name to resource path, with a device pixel ratio per name. Every picture lookup goes
 * through that index. The notifier is one object, created on the first call to instance().
 */
#include "uStyle.h"

#include "uTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {

enum class Look { Jet, Diamond, Native };

// Case-insensitive, so "Jet" and "JET" both give Look::Jet; any other name, including an empty
// one, falls to Native.
Look lookOf(const QString &styleName)
{
    if (styleName.compare(QLatin1String("jet"), Qt::CaseInsensitive) == 0)
        return Look::Jet;
    if (styleName.compare(QLatin1String("diamond"), Qt::CaseInsensitive) == 0)
        return Look::Diamond;
    return Look::Native;
}

// Folders of the built-in pictures and the device pixel ratio they are drawn at.
struct PictureFolder
{
    const char *path;
    qreal ratio;
};
const PictureFolder kFolders[] = {{":/icons", 2.0}, {":/images", 1.0}};

struct PictureIndex
{
    QHash<QString, QString> paths; // lower-case name without ".png" -> resource path
    QHash<QString, qreal> ratios;
};

const PictureIndex &pictureIndex()
{
    // Built by a static initialiser, which C++ runs only once even when several threads call at
    // the same moment.
    static const PictureIndex index = [] {
        PictureIndex idx;
        for (const PictureFolder &f : kFolders) {
            const QDir dir(QString::fromLatin1(f.path));
            const QStringList files = dir.entryList(QDir::Files, QDir::Name);
            for (const QString &file : files) {
                // completeBaseName drops only the last suffix: "frame.big.png" gives the key
                // "frame.big".
                const QString key = QFileInfo(file).completeBaseName().toLower();
                if (idx.paths.contains(key))
                    continue; // icons win over images of the same name
                idx.paths.insert(key, dir.filePath(file));
                idx.ratios.insert(key, f.ratio);
            }
        }
        return idx;
    }();
    return index;
}

QString pictureKey(const QString &name)
{
    // Trimmed and lower-cased before ".png" is chopped, so " Folder.PNG " gives "folder".
    QString key = name.trimmed().toLower();
    if (key.endsWith(QLatin1String(".png")))
        key.chop(4);
    return key;
}

} // namespace

QColor styleColorFor(const QString &styleName, int role)
{
    // Colours as alpha, red, green, blue.
    static const QRgb jet[] = {0xFF505050, 0xFFAFD1E8, 0xFF303030};
    static const QRgb light[] = {0xFFBABABA, 0xFFDD4E4E, 0xFFAEAEAE};
    // Roles outside 0..2 are clamped to 2, so role 7 or -1 reads jet[2] or light[2]; "diamond"
    // shares the light table with "native".
    const int r = (role >= 0 && role <= 2) ? role : 2;
    return QColor::fromRgba(lookOf(styleName) == Look::Jet ? jet[r] : light[r]);
}

QColor getStyleColor(int role)
{
    return styleColorFor(getStyleName(), role);
}

QColor tabColorFor(const QString &styleName)
{
    switch (lookOf(styleName)) {
    case Look::Jet:
        return QColor::fromRgba(0xFF87CEEB);
    case Look::Diamond:
        return QColor::fromRgba(0xFF808080);
    case Look::Native:
        break;
    }
    return QColor::fromRgba(0x00000000);
}

QColor getTabColor()
{
    return tabColorFor(getStyleName());
}

QString iconSuffixFor(const QString &styleName)
{
    return lookOf(styleName) == Look::Jet ? QStringLiteral("_white") : QStringLiteral("_black");
}

QString getIconSuffix()
{
    return iconSuffixFor(getStyleName());
}

QString styledIconName(const QString &baseName)
{
    return baseName + getIconSuffix();
}

QString resourcePicturePath(const QString &name)
{
    return pictureIndex().paths.value(pictureKey(name));
}

QStringList resourcePictureNames()
{
    QStringList names = pictureIndex().paths.keys();
    names.sort();
    return names;
}

bool loadResourceBitmap(QPixmap &bitmap, const QString &name)
{
    const QString key = pictureKey(name);
    const QString path = pictureIndex().paths.value(key);
    if (path.isEmpty())
        return false;
    QPixmap pm(path);
    if (pm.isNull())
        return false;
    // Looked up under the same key as the path; 1.0 is only a fallback, since the index stores a
    // ratio for every name it stores a path for.
    pm.setDevicePixelRatio(pictureIndex().ratios.value(key, 1.0));
    bitmap = pm;
    return true;
}

QPixmap loadResourceBitmap(const QString &name)
{
    QPixmap pm;
    // The bool answer is dropped; on failure pm stays a default-constructed, null pixmap.
    loadResourceBitmap(pm, name);
    return pm;
}

TStyleNotifier *TStyleNotifier::instance()
{
    static TStyleNotifier *notifier = [] {
        auto *n = new TStyleNotifier;
        // Lives as long as the application object; without one (a tool) it simply stays.
        if (QCoreApplication::instance())
            n->setParent(QCoreApplication::instance());
        return n;
    }();
    return notifier;
}
