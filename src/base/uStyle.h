#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The three looks of the program ("jet", "diamond", "native"): which icons go with each, the
// accent colour of the tab strip and the colours the picture views draw with. Applying a look to
// the windows is the window layer's business (uAppearance.h); this part only answers questions.

// Colour roles of getStyleColor.
enum TStyleColorRole : int {
    scCardBackground = 0, // thumbnail cards and their caption bars
    scSelectedFrame = 1,  // frame of the selected picture
    scFrame = 2,          // frame of unselected pictures and cards, fill of print-size tabs
};

// The colour of a role in the style in force (getStyleName). A role outside 0..2 gives the
// role 2 colour.
QColor getStyleColor(int role);
// The same for a named style; any name but "jet" and "diamond" answers as "native".
QColor styleColorFor(const QString &styleName, int role);

// The tab strip's accent: #FF87CEEB for "jet", #FF808080 for "diamond", fully transparent for
// "native".
QColor getTabColor();
QColor tabColorFor(const QString &styleName);

// "_white" for "jet", "_black" for "diamond" and "native".
QString iconSuffixFor(const QString &styleName);
QString getIconSuffix();
// An icon's resource name for the style in force: base + getIconSuffix().
QString styledIconName(const QString &baseName);

// Built-in pictures, found by name without regard to case, with or without the ".png" ending
// ("Folder_White" finds "folder_white.png"). The pictures are drawn at twice their display size;
// the pixmap carries a device pixel ratio of 2 for the icons, so its logical size is the display
// size. Answers false (and leaves the bitmap unchanged) when no picture has that name.
bool loadResourceBitmap(QPixmap &bitmap, const QString &name);
QPixmap loadResourceBitmap(const QString &name); // a null pixmap when there is none
// The resource path of a named built-in picture, or an empty string.
QString resourcePicturePath(const QString &name);
// Every built-in picture's name (lower case, without ".png").
QStringList resourcePictureNames();

// Announces that a style was applied, so every open window can reload what depends on it
// (icons, colours taken from getStyleColor). Lives on the user-interface thread.
class TStyleNotifier : public QObject
{
    Q_OBJECT
public:
    static TStyleNotifier *instance();

signals:
    void styleChanged(const QString &styleName);
};
