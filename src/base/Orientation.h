#pragma once

#include <QImage>
#include <QSize>

// The program's one model of how a picture is stored against how it is seen: the eight values of
// the EXIF orientation tag. A picture file's pixels are "stored"; turned by its tag they are
// "upright", what the customer sees and what every print file holds.
//
//   1  as stored                       5  mirrored left-right, then turned 270° clockwise
//   2  mirrored left-right             6  turned 90° clockwise
//   3  turned 180°                     7  mirrored left-right, then turned 90° clockwise
//   4  mirrored top-bottom             8  turned 270° clockwise
//
// (5 swaps rows and columns, 7 swaps them across the other diagonal.) Any other value, and a
// missing tag, counts as 1.
namespace Orientation {

// The tag as one of 1..8; anything else gives 1.
int normalized(int tag);
// Whether the tag mirrors the picture left-right (2, 5, 7) or top-bottom (4).
bool mirrorsLeftRight(int tag);
bool mirrorsTopBottom(int tag);
// The clockwise turn after the mirror: 3 -> 180; 6, 7 -> 90; 5, 8 -> 270; others 0.
int angle(int tag);
// Whether width and height trade places (5, 6, 7, 8).
bool swapsSides(int tag);
// The upright size of a picture stored at `stored`.
QSize upright(QSize stored, int tag);
// The stored pixels turned upright.
QImage toUpright(const QImage &stored, int tag);
// The inverse: the upright pixels as a file with this tag stores them.
QImage toStored(const QImage &upright, int tag);

} // namespace Orientation
