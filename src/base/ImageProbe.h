#pragma once

#include <QString>
#include <cstdint>

// Reads a picture's pixel size from its file header, without decoding any pixels. The reader is
// chosen by the extension (".bmp", ".gif", ".jpg"/".jpeg", ".png", any case). On any failure -
// unknown extension, unreadable or short file, wrong signature, a size the format cannot hold
// (zero, negative, a JPEG side above 65500, a PNG side above 2^31 - 1) - the answer is false with
// 0 by 0. JPEG markers are found as libjpeg finds them: fill bytes (0xFF runs) before a marker
// and stray bytes between segments are passed over, and every frame kind libjpeg decodes counts
// (baseline, extended, progressive, arithmetic sequential and progressive). A top-down BMP
// (negative height in its header) answers its height as a positive number.
bool getImageSize(const QString &path, int32_t &width, int32_t &height);

// The EXIF orientation tag of a picture file as one of 1..8 (Orientation.h); 1 when the file has
// no EXIF data, no tag, a tag out of range or EXIF data that cannot be read.
int getImageOrientation(const QString &path);

// The clockwise angle (0, 90, 180 or 270) of the orientation tag: 3 -> 180; 5, 8 -> 270; 6, 7 ->
// 90; anything else, no EXIF data or EXIF data that cannot be read -> 0. Only the turn: the
// mirrored tags (2, 4, 5, 7) also need their mirror, so pictures are turned upright through
// getImageOrientation and Orientation::toUpright.
int getImageRotation(const QString &path);
