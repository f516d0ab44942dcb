/*
 * Models each EXIF tag as an optional mirror followed by a clockwise quarter turn; every helper
 * normalizes first, so an out-of-range tag behaves as 1. toUpright mirrors and then turns, and
 * toStored undoes those steps in the reverse order.
 */
#include "Orientation.h"

#include <QTransform>

namespace Orientation {

int normalized(int tag)
{
    return tag >= 1 && tag <= 8 ? tag : 1;
}

bool mirrorsLeftRight(int tag)
{
    const int t = normalized(tag);
    return t == 2 || t == 5 || t == 7;
}

bool mirrorsTopBottom(int tag)
{
    return normalized(tag) == 4;
}

int angle(int tag)
{
    switch (normalized(tag)) {
    case 3:
        return 180;
    case 6: case 7:
        return 90;
    case 5: case 8:
        return 270;
    default:
        return 0;
    }
}

bool swapsSides(int tag)
{
    return normalized(tag) >= 5;
}

QSize upright(QSize stored, int tag)
{
    // A picture stored at 4000x3000 with tag 6 is 3000x4000 upright.
    return swapsSides(tag) ? stored.transposed() : stored;
}

QImage toUpright(const QImage &stored, int tag)
{
    if (stored.isNull() || normalized(tag) == 1)
        return stored;
    QImage img = stored;
    if (mirrorsLeftRight(tag) || mirrorsTopBottom(tag))
        img = img.mirrored(mirrorsLeftRight(tag), mirrorsTopBottom(tag));
    if (const int a = angle(tag))
        img = img.transformed(QTransform().rotate(a)); // quarter turns are exact pixel moves
    return img;
}

QImage toStored(const QImage &upright, int tag)
{
    if (upright.isNull() || normalized(tag) == 1)
        return upright;
    QImage img = upright;
    // The steps are undone in reverse: for tag 7 the picture turns 270° first, then is mirrored
    // left-right.
    if (const int a = angle(tag))
        img = img.transformed(QTransform().rotate(360 - a));
    if (mirrorsLeftRight(tag) || mirrorsTopBottom(tag))
        img = img.mirrored(mirrorsLeftRight(tag), mirrorsTopBottom(tag));
    return img;
}

} // namespace Orientation
