/*
 * Computes where the picture browser puts folder headers and slide tiles, and lists a folder's
 * JPEG pictures. columns fixes the column count and the centred left edge; walk replays the
 * row-filling rules once to collect positions (place) and once for the total height
 * (contentHeight), so both always agree.
 */
#include "BrowserLayout.h"

#include "uSlide.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace BrowserLayout {

Columns columns(double listWidth, double slideWidth)
{
    Columns c;
    // Example: list 515 and slide 100 give trunc(500 / 110) = 4 columns, a row 430 wide and x0 =
    // 35; a list narrower than the margin gives 0, never a negative count.
    c.n = std::max(0, int(std::trunc((listWidth - kRightMargin) / (slideWidth + kGap))));
    c.R = double(c.n) * double(roundEven(slideWidth + kGap)) - double(roundEven(kGap));
    c.x0 = double(roundEven((listWidth - kRightMargin - c.R) / 2));
    return c;
}

namespace {

template <class F>
double walk(double Wl, double SW, double SH, const std::vector<Item> &items, F &&at)
{
    const Columns c = columns(Wl, SW);
    double x = c.x0, y = kGap;
    bool any = false;
    for (Item it : items) {
        if (it == Item::Header) {
            if (x != c.x0)
                y += SH + kGap;
            at(QPointF(c.x0, y + kGap));
            y += kHeaderHeight + 2 * kGap;
            x = c.x0;
            any = false;
        } else {
            at(QPointF(x, y));
            any = true;
            // With x0 = 35, SW = 100 and Wl = 515, tiles land at 35, 145, 255 and 365; at 365 the
            // test 365 + 210 > 515 wraps the row.
            if (x + 2 * SW + kGap > Wl) {
                y += SH + kGap;
                x = c.x0;
                any = false;
            } else {
                x += SW + kGap;
            }
        }
    }
    // A partly filled last row still needs its own height below it.
    return any ? y + SH + kGap : y + kGap;
}

} // namespace

std::vector<QPointF> place(double listWidth, double slideWidth, double slideHeight,
                           const std::vector<Item> &items)
{
    std::vector<QPointF> out;
    walk(listWidth, slideWidth, slideHeight, items, [&](QPointF p) { out.push_back(p); });
    return out;
}

double contentHeight(double listWidth, double slideWidth, double slideHeight,
                     const std::vector<Item> &items)
{
    return walk(listWidth, slideWidth, slideHeight, items, [](QPointF) {});
}

QStringList pictureFiles(const QString &folder)
{
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList out;
    for (const QFileInfo &fi : entries) {
        const QString suffix = fi.suffix().toLower();
        if ((suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) && !fi.isHidden())
            out << fi.absoluteFilePath();
    }
    // Case-insensitive order, with names that differ only in case kept in a fixed order.
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

} // namespace BrowserLayout
