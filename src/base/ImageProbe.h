#pragma once

#include <QString>
#include <cstdint>

// Reads a picture's pixel size from its file header, without decoding any pixels. The reader is
// chosen by the extension (".bmp", ".gif", ".jpg"/".jpeg", ".png", any case). On any failure -
// unknown extension, unreadable or short file, wrong signature - the answer is false with 0 by 0.
bool getImageSize(const QString &path, int32_t &width, int32_t &height);

// The clockwise angle (0, 90, 180 or 270) that turns the picture upright, from the orientation
// tag of its EXIF data: 3 -> 180; 5, 8 -> 270; 6, 7 -> 90; anything else, no EXIF data or EXIF
// data that cannot be read -> 0.
int getImageRotation(const QString &path);
