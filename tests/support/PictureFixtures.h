#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// Writes real JPEG pictures for the tests: a given stored size, optionally split in two colours
// (the top half `top`, the bottom half `bottom`), an EXIF orientation tag (0: none) and a recorded
// resolution (0: none). Answers the file's path.
QString writeJpeg(const QString &path, int width, int height, int orientation = 0,
                  QColor top = QColor(200, 40, 40), QColor bottom = QColor(40, 40, 200),
                  int dpi = 0);
