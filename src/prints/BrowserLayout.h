#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <vector>

// Geometry of the picture browser of the digital-print wizard: folder headers and slide tiles in
// rows inside the scroll list, and the pictures a folder offers. No widgets here.
namespace BrowserLayout {

inline constexpr double kGap = 10;          // between tiles and around headers
inline constexpr double kRightMargin = 15;  // kept free on the right of the list
inline constexpr double kHeaderHeight = 35;

struct Columns
{
    int n = 0;       // trunc((Wl - 15) / (SW + 10))
    double R = 0;    // row width: n x rounded(SW + 10) - rounded(10)
    double x0 = 0;   // left edge: rounded((Wl - 15 - R) / 2)
};
Columns columns(double listWidth, double slideWidth);

enum class Item { Header, Slide };

// The top-left corner of every item, in order. A header that follows a partly filled row starts
// one row lower; headers sit at (x0, y + 10) and are R wide; slides run from x0 and start a new
// row when x + 2 x SW + 10 > Wl.
std::vector<QPointF> place(double listWidth, double slideWidth, double slideHeight,
                           const std::vector<Item> &items);

// The height the list's content needs for the items placed.
double contentHeight(double listWidth, double slideWidth, double slideHeight,
                     const std::vector<Item> &items);

// The pictures of one folder (not its subfolders): extension ".jpg" or ".jpeg" in any case,
// neither hidden nor system files, by name. A folder that cannot be read gives none.
QStringList pictureFiles(const QString &folder);

} // namespace BrowserLayout
