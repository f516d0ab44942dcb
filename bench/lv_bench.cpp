// The program's side of bench/run: each sub-command does one measured piece of work with the
// program's own code, so that bench/run can time it against a reference tool on the same input.
//
//   lv_bench pictures DIR COUNT WIDTH HEIGHT   writes camera-like JPEGs (some with orientation tags)
//   lv_bench thumbs DIR SIZE                   upright thumbnails of every JPEG in DIR (both cores)
//   lv_bench render DIR OUT                    10x15 prints at 300 dpi with the centred crop of the
//                                              digital-print slide, every JPEG in DIR (both cores)
//   lv_bench catalog FOLDER PACKAGE.json       applies a catalog package text to FOLDER's database
#include "CatalogPackage.h"
#include "Database.h"
#include "ExifData.h"
#include "ImageProbe.h"
#include "PictureLoader.h"
#include "ProgramFolder.h"
#include "uSlide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent>
#include <atomic>
#include <cstdio>

namespace {

int fail(const char *msg)
{
    std::fprintf(stderr, "lv_bench: %s\n", msg);
    return 2;
}

// Smooth gradients with fine noise compress like a photo (a few bytes per pixel at quality 92).
int pictures(const QString &dir, int count, int w, int h)
{
    QDir().mkpath(dir);
    QImage base(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(base.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x * 255 / w + n) & 0xff, (y * 255 / h + n) & 0xff, ((x + y) * 127 / (w + h) + 64 + n) & 0xff);
        }
    }
    const int orientations[] = {1, 6, 1, 8, 1, 3};
    for (int i = 0; i < count; ++i) {
        QImage img = base.copy();
        QPainter p(&img);
        p.setPen(QPen(QColor::fromHsv((i * 37) % 360, 200, 220), w / 100));
        p.drawEllipse(QPoint(w / 2 + i * 13, h / 2), w / 4, h / 4);
        p.end();
        const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i + 1, 4, 10, QLatin1Char('0'));
        if (!img.save(path, "JPEG", 92))
            return fail("cannot write a picture");
        const int o = orientations[i % 6];
        if (o != 1) {
            ExifData exif;
            exif.setOrientation(o);
            exif.saveTo(path);
        }
    }
    return 0;
}

int thumbs(const QString &dir, int size)
{
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    std::atomic<int> failed{0};
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    QtConcurrent::blockingMap(&pool, names, [&](const QString &n) {
        if (PictureLoader::uprightThumbnail(dir + QLatin1Char('/') + n, QSize(size, size)).isNull())
            ++failed;
    });
    return failed ? fail("a thumbnail failed") : 0;
}

int render(const QString &dir, const QString &out)
{
    QDir().mkpath(out);
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    const TTamanhos size(1, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0, QStringLiteral("I"),
                         QStringLiteral("I"));
    const TAcabamento paper(1, QStringLiteral("Brilho"), QStringLiteral("I"));
    std::atomic<int> failed{0};
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    QtConcurrent::blockingMap(&pool, names, [&](const QString &n) {
        const QString path = dir + QLatin1Char('/') + n;
        int32_t w = 0, h = 0;
        getImageSize(path, w, h);
        const int angle = getImageRotation(path);
        const bool sideways = angle == 90 || angle == 270;
        // The slide's geometry as the browser gives it: a 300-pixel upright thumbnail space.
        const QSizeF upright = sideways ? QSizeF(h, w) : QSizeF(w, h);
        TSlide s(size, paper, true);
        s.setFileName(path);
        s.setGeometry(upright.scaled(QSizeF(300, 300), Qt::KeepAspectRatio), w, h, angle);
        s.fitCropToSize();
        if (!s.cropToFile(0, out + QLatin1Char('/') + n, false))
            ++failed;
    });
    return failed ? fail("a print failed") : 0;
}

int catalog(const QString &folder, const QString &packageFile)
{
    ProgramFolder::set(folder);
    QFile f(packageFile);
    if (!f.open(QIODevice::ReadOnly))
        return fail("cannot read the package");
    const auto package = CatalogPackage::read(CatalogPackage::encode(QString::fromUtf8(f.readAll())));
    if (!package)
        return fail("the package does not parse");
    DbConnection db;
    return CatalogPackage::apply(db, *package, {}) == CatalogPackage::ApplyResult::Applied
               ? 0
               : fail("the package was not applied");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 6 && a[1] == QLatin1String("pictures"))
        return pictures(a[2], a[3].toInt(), a[4].toInt(), a[5].toInt());
    if (a.size() >= 4 && a[1] == QLatin1String("thumbs"))
        return thumbs(a[2], a[3].toInt());
    if (a.size() >= 4 && a[1] == QLatin1String("render"))
        return render(a[2], a[3]);
    if (a.size() >= 4 && a[1] == QLatin1String("catalog"))
        return catalog(a[2], a[3]);
    return fail("usage: lv_bench pictures DIR COUNT W H | thumbs DIR SIZE | render DIR OUT | "
                "catalog FOLDER PACKAGE");
}
