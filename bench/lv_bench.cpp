// The program's side of bench/run: each sub-command does one measured piece of work with the
// program's own code, so that bench/run can time it against a reference tool on the same input.
//
//   lv_bench pictures DIR COUNT WIDTH HEIGHT [previews]
//                                              writes camera-like JPEGs (some with orientation tags;
//                                              with "previews", each with a 320-pixel EXIF preview
//                                              of its own pixels, as cameras write them)
//   lv_bench thumbs DIR SIZE                   upright thumbnails of every JPEG in DIR (both cores)
//   lv_bench render DIR OUT                    10x15 prints at 300 dpi with the centred crop of the
//                                              digital-print slide, every JPEG in DIR (both cores)
//   lv_bench send FOLDER FILES_DIR USER        stores an order of every file in FILES_DIR in FOLDER's
//                                              database and sends it with the order sender (the
//                                              password comes on standard input; FOLDER's settings
//                                              name the server)
//   lv_bench remember FOLDER USER              logs in once with "Lembrar" so that the next start of
//                                              the program in FOLDER logs in by itself
//   lv_bench browse DIR                        the digital-print browser over DIR, paged down screen
//                                              by screen to the end as a customer would, each screen
//                                              waited for; prints the thumbnails' pixel bytes
//   lv_bench firstscreen DIR [decoded|list]    the browser over DIR until every tile of its first
//                                              screen shows a picture (with "decoded": its decoded
//                                              thumbnail); "list" prints those tiles' files instead
//   lv_bench window                            the reference start-up: one Qt Widgets window shown
//   lv_bench register FOLDER COUNT USER        registers an order of COUNT items on the server and
//                                              prints its number (for the curl side of the figure)
#include "ExifData.h"
#include "ImageProbe.h"
#include "Orientation.h"
#include "PictureLoader.h"
#include "ProgramFolder.h"
#include "OrderServerLink.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "SlideTile.h"
#include "uBrowser.h"
#include "uEnviarPedido.h"
#include "uSession.h"
#include "uTypes.h"
#include "uSlide.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent>
#include <atomic>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string_view>
#include <vector>

namespace {

int fail(const char *msg)
{
    std::fprintf(stderr, "lv_bench: %s\n", msg);
    return 2;
}

// Smooth gradients with fine noise compress like a photo (a few bytes per pixel at quality 92).
int pictures(const QString &dir, int count, int w, int h, bool previews)
{
    QDir().mkpath(dir);
    const int noise = previews ? 6 : 24; // the large folder: smaller files, the same decoding work
    QImage base(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(base.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(noise));
            line[x] = qRgb((x * 255 / w + n) & 0xff, (y * 255 / h + n) & 0xff, ((x + y) * 127 / (w + h) + 64 + n) & 0xff);
        }
    }
    const int orientations[] = {1, 6, 1, 8, 1, 3};
    std::vector<int> indexes(static_cast<size_t>(std::max(0, count)));
    std::iota(indexes.begin(), indexes.end(), 0);
    std::atomic<int> failed{0};
    QtConcurrent::blockingMap(indexes, [&](int i) {
        QImage img = base.copy();
        QPainter p(&img);
        p.setPen(QPen(QColor::fromHsv((i * 37) % 360, 200, 220), w / 100));
        p.drawEllipse(QPoint(w / 2 + (i * 13) % w, h / 2), w / 4, h / 4);
        p.end();
        const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i + 1, 4, 10, QLatin1Char('0'));
        if (!img.save(path, "JPEG", 92)) {
            ++failed;
            return;
        }
        const int o = orientations[i % 6];
        if (o != 1 || previews) {
            ExifData exif;
            exif.setOrientation(o);
            if (previews)
                exif.setThumbnail(img.scaledToWidth(320, Qt::SmoothTransformation));
            exif.saveTo(path);
        }
    });
    return failed ? fail("cannot write a picture") : 0;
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
        const int tag = getImageOrientation(path);
        // The slide's geometry as the browser gives it: a 300-pixel upright thumbnail space.
        const QSizeF upright = Orientation::upright(QSize(w, h), tag);
        TSlide s(size, paper, true);
        s.setFileName(path);
        s.setGeometry(upright.scaled(QSizeF(300, 300), Qt::KeepAspectRatio), w, h, tag);
        s.fitCropToSize();
        if (!s.cropToFile(0, out + QLatin1Char('/') + n, false))
            ++failed;
    });
    return failed ? fail("a print failed") : 0;
}

QString readPassword()
{
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    return QString::fromUtf8(in.readLine()).trimmed();
}

void addItem(TPedido &p, int item, const QString &folder, const QString &name)
{
    p.addItem(QStringLiteral("I"), QStringLiteral("I"), folder, name, p.IdPedido(), item, 1, 1, 1, 102, 152, 0,
              0, item, QString(), QStringLiteral("N"), QString(), name, QString(), QString(), 8);
}

int send(const QString &folder, const QString &files, const QString &user)
{
    ProgramFolder::set(folder);
    const QString password = readPassword();
    setLoggedInUserCodeProvider([user] { return user; });
    setSendCredentialsProvider([user, password] { return std::make_pair(user, password); });
    const QString dir = QDir(files).absolutePath() + QLatin1Char('/');
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    TPedido p;
    for (int i = 0; i < names.size(); ++i)
        addItem(p, i + 1, dir, names[i]);
    p.Save();
    TEnviarPedido sender(0, p.IdPedido(), false);
    sender.wait();
    if (sender.Status() != seConcluido) {
        std::fprintf(stderr, "lv_bench: %s\n", qPrintable(sender.getLastMessage()));
        return 1;
    }
    return 0;
}

int registerOrder(const QString &folder, int count, const QString &user)
{
    ProgramFolder::set(folder);
    TDSConnFactory factory(user, readPassword());
    if (!factory.isConnected())
        return fail("no connection to the server");
    TfrmServerMethodsClient client(factory.getDBXConn(), false);
    TPedido p;
    for (int i = 0; i < count; ++i)
        addItem(p, i + 1, QStringLiteral("/"), QStringLiteral("f%1.jpg").arg(i + 1));
    std::printf("%d\n", client.InserirPedido(&p));
    return 0;
}

int remember(const QString &folder, const QString &user)
{
    ProgramFolder::set(folder);
    return TActiveSession::Session().doLogin(user, readPassword(), true) ? 0 : fail("login refused");
}

// The digital-print browser over one folder, 10x15 on gloss, shown at 1280 x 800.
std::unique_ptr<TfBrowser> shownBrowser(const char *folder)
{
    const TTamanhos size(1, QStringLiteral("10x15"), 102, 152, 300, 8, 0, 0, 0, 0, QStringLiteral("I"),
                         QStringLiteral("I"));
    const TAcabamento paper(1, QStringLiteral("Brilho"), QStringLiteral("I"));
    auto browser = std::make_unique<TfBrowser>(nullptr, size, paper, QStringList{QString::fromLocal8Bit(folder)});
    browser->resize(1280, 800);
    browser->show();
    return browser;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && std::string_view(argv[1]) == "browse") {
        QApplication app(argc, argv);
        const auto shown = shownBrowser(argv[2]);
        TfBrowser &browser = *shown;
        // Each screen waited for, then the next one, to the end of the list.
        QObject::connect(&browser, &TfBrowser::loadingFinished, &app, [&browser] {
            QTimer::singleShot(0, &browser, [&browser] {
                const auto [first, last] = browser.lista()->visibleTiles();
                const int n = browser.lista()->tileCount();
                if (last < 0 || last >= n - 1) {
                    QCoreApplication::quit();
                    return;
                }
                browser.lista()->ensureTileVisible(std::min(n - 1, last + (last - first + 1)));
                browser.lista()->viewport()->repaint();
                browser.timerTimer();
            });
        });
        browser.Carregar(true);
        browser.timerTimer();
        QApplication::exec();
        qint64 bytes = 0;
        for (const TSlide *s : browser.slides())
            bytes += s->Thumbnail().sizeInBytes();
        std::printf("%lld\n", static_cast<long long>(bytes));
        return 0;
    }
    if (argc >= 3 && std::string_view(argv[1]) == "firstscreen") {
        QApplication app(argc, argv);
        const std::string_view mode = argc >= 4 ? std::string_view(argv[3]) : std::string_view();
        const auto shown = shownBrowser(argv[2]);
        TfBrowser &browser = *shown;
        browser.Carregar(true);
        browser.lista()->viewport()->repaint();
        const auto [first, last] = browser.lista()->visibleTiles();
        if (mode == "list") {
            for (int i = first; i <= last; ++i)
                std::printf("%s\n", qPrintable(browser.tiles()[size_t(i)]->FileName()));
            return 0;
        }
        const bool decoded = mode == "decoded";
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            for (int i = first; i <= last; ++i) {
                const TSlideTile *t = browser.tiles()[size_t(i)];
                if (!(decoded ? t->Decoded() : t->Loaded()))
                    return;
            }
            QCoreApplication::quit();
        });
        poll.start(2);
        QApplication::exec();
        std::printf("%d\n", last - first + 1);
        return 0;
    }
    if (argc >= 2 && std::string_view(argv[1]) == "window") {
        QApplication app(argc, argv);
        QWidget w;
        w.setWindowTitle(QStringLiteral("Lumivista"));
        w.showMaximized();
        QTimer::singleShot(0, &app, [] { QCoreApplication::quit(); });
        return QApplication::exec();
    }
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 6 && a[1] == QLatin1String("pictures"))
        return pictures(a[2], a[3].toInt(), a[4].toInt(), a[5].toInt(), a.size() >= 7 && a[6] == QLatin1String("previews"));
    if (a.size() >= 4 && a[1] == QLatin1String("thumbs"))
        return thumbs(a[2], a[3].toInt());
    if (a.size() >= 4 && a[1] == QLatin1String("render"))
        return render(a[2], a[3]);
    if (a.size() >= 5 && a[1] == QLatin1String("send"))
        return send(a[2], a[3], a[4]);
    if (a.size() >= 4 && a[1] == QLatin1String("remember"))
        return remember(a[2], a[3]);
    if (a.size() >= 5 && a[1] == QLatin1String("register"))
        return registerOrder(a[2], a[3].toInt(), a[4]);
    return fail("usage: lv_bench pictures DIR COUNT W H [previews] | thumbs DIR SIZE | render DIR OUT | "
                "send FOLDER FILES USER | register FOLDER COUNT USER");
}
