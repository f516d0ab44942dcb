#include "PictureFixtures.h"

#include "ExifData.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

QString writeJpeg(const QString &path, int width, int height, int orientation, QColor top,
                  QColor bottom, int dpi)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(bottom);
    {
        QPainter p(&img);
        p.fillRect(0, 0, width, height / 2, top);
    }
    img.save(path, "JPG", 90);
    if (orientation != 0 || dpi != 0) {
        ExifData exif;
        if (orientation != 0)
            exif.setOrientation(orientation);
        if (dpi != 0)
            exif.setResolution(dpi);
        exif.saveTo(path);
    }
    return path;
}
