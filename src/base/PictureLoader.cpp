#include "PictureLoader.h"

#include "ImageProbe.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <turbojpeg.h>

namespace {

bool isJpegName(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
}

QImage decodeJpeg(const QString &path, QSize atLeast)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0)
        return {};
    const qint64 size = f.size();
    const uchar *data = f.map(0, size);
    QByteArray whole;
    if (!data) {
        whole = f.readAll();
        data = reinterpret_cast<const uchar *>(whole.constData());
    }
    tjhandle tj = tjInitDecompress();
    if (!tj)
        return {};
    QImage out;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &w, &h, &subsamp, &colorspace) == 0
        && w > 0 && h > 0) {
        int sw = w, sh = h;
        if (atLeast.isValid() && !atLeast.isEmpty()) {
            int count = 0;
            const tjscalingfactor *factors = tjGetScalingFactors(&count);
            for (int i = 0; factors && i < count; ++i) {
                const tjscalingfactor sf = factors[i];
                if (sf.num > sf.denom)
                    continue; // never enlarge while decoding
                const int cw = TJSCALED(w, sf), ch = TJSCALED(h, sf);
                if (cw >= atLeast.width() && ch >= atLeast.height() && cw * qint64(ch) < sw * qint64(sh)) {
                    sw = cw;
                    sh = ch;
                }
            }
        }
        QImage img(sw, sh, QImage::Format_RGB32);
        if (!img.isNull()
            && tjDecompress2(tj, data, static_cast<unsigned long>(size), img.bits(), sw,
                             static_cast<int>(img.bytesPerLine()), sh, TJPF_BGRX, 0) == 0)
            out = img;
        else if (!img.isNull() && tjGetErrorCode(tj) == TJERR_WARNING)
            out = img; // a recoverable problem (a truncated tail, say): keep what was decoded
    }
    tjDestroy(tj);
    return out;
}

} // namespace

namespace PictureLoader {

QImage decode(const QString &path, QSize atLeast)
{
    if (isJpegName(path)) {
        QImage img = decodeJpeg(path, atLeast);
        if (!img.isNull())
            return img;
        // A JPEG libjpeg-turbo refuses (CMYK, arithmetic coding...) may still suit Qt's reader.
    }
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage img = reader.read();
    if (img.isNull())
        return {};
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return img;
}

QImage uprightThumbnail(const QString &path, QSize box)
{
    if (box.isEmpty())
        return {};
    const int angle = getImageRotation(path);
    const bool sideways = angle == 90 || angle == 270;
    const QSize storedBox = sideways ? box.transposed() : box;
    int32_t w = 0, h = 0;
    QSize need;
    if (getImageSize(path, w, h) && w > 0 && h > 0)
        need = QSize(w, h).scaled(storedBox, Qt::KeepAspectRatio);
    QImage img = decode(path, need);
    if (img.isNull())
        return {};
    img = img.scaled(storedBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (angle != 0)
        img = img.transformed(QTransform().rotate(angle));
    return img;
}

} // namespace PictureLoader
