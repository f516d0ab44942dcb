// The header readers, the EXIF orientation and the picture loader on arbitrary file contents.
// The first byte picks the extension, so every reader sees every kind of input.
#include "FuzzSupport.h"
#include "ImageProbe.h"
#include "PictureLoader.h"

#include <QLoggingCategory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::app();
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    if (size < 1)
        return 0;
    static const char *const kExt[] = {"jpg", "png", "bmp", "gif", "jpeg"};
    const QString path = FuzzSupport::writeScratch(
        QStringLiteral("probe.%1").arg(QLatin1String(kExt[data[0] % 5])), data + 1, size - 1);
    int32_t w = 0, h = 0;
    const bool ok = getImageSize(path, w, h);
    if (!ok && (w != 0 || h != 0))
        __builtin_trap(); // a failed probe must answer 0 by 0
    const int angle = getImageRotation(path);
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        __builtin_trap();
    // Decoding is only worth the time for pictures a customer could have.
    if (ok && qint64(w) * h <= 4'000'000) {
        const QImage t = PictureLoader::uprightThumbnail(path, QSize(64, 64));
        if (!t.isNull() && (t.width() > 64 || t.height() > 64))
            __builtin_trap();
    }
    return 0;
}
