// Draws the program's built-in pictures into PNG files:
//   lv_iconforge <output folder>
// Every picture is drawn on a grid of display units and written at twice that size; the program
// loads them with a device pixel ratio of 2. Icons come in a "_white" (dark styles) and a
// "_black" (light styles) variant; the others carry their own colours.
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// Every picture is drawn in display units and written at this factor, so a 32-unit icon becomes a
// 64 by 64 pixel PNG.
constexpr qreal kScale = 2.0;
constexpr qreal kStroke = 2.1; // outline width in display units

// Output folder, set once in main from the first argument; save and contactSheet both read it.
QString g_out;

// The pair of colours one variant draws with.
struct Ink
{
    QColor line;
    QColor fill; // the light fill inside outlines
};

// The line and fill colours of each variant differ only in alpha (60 and 40 out of 255), so the
// fill is a faint wash of the line colour.
const Ink kWhite{QColor(0xF4, 0xF6, 0xF8), QColor(0xF4, 0xF6, 0xF8, 60)};
const Ink kBlack{QColor(0x22, 0x26, 0x2B), QColor(0x22, 0x26, 0x2B, 40)};

// Colours of the product mark (the banner's).
const QColor kBlueDark(0x1B, 0x5F, 0x99);
const QColor kBlue(0x2C, 0x86, 0xC4);
const QColor kSun(0xF7, 0xC6, 0x3E);
const QColor kDisc(0xEC, 0xF0, 0xF4);

// Makes a transparent image of w by h units times kScale and scales the painter, so that draw
// works in display units. It then writes name.png into g_out. A failed write is reported on stderr
// but does not stop the run.
void save(const QString &name, int w, int h, const std::function<void(QPainter &)> &draw)
{
    QImage img(qRound(w * kScale), qRound(h * kScale), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(kScale, kScale);
        draw(p);
    }
    const QString file = QDir(g_out).filePath(name + QStringLiteral(".png"));
    // Only reported: main still returns 0 after a failed write.
    if (!img.save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

QPen outlinePen(const QColor &c, qreal width = kStroke)
{
    // Round caps and joins give every stroke rounded ends and corners.
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A shape drawn the house way: a light fill and an outline.
void shape(QPainter &p, const QPainterPath &path, const Ink &ink, bool filled = true)
{
    // The fill goes first so that the outline is drawn over the fill's edge.
    if (filled)
        p.fillPath(path, ink.fill);
    p.strokePath(path, outlinePen(ink.line));
}

QPainterPath roundRect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// A bar of width `w` from a to b with round ends.
QPainterPath bar(QPointF a, QPointF b, qreal w)
{
    // Strokes the segment with a round-cap stroker and returns the stroke's outline as a filled
    // area. Unlike a pen line, the result can be united with other paths, as the wrench handle is;
    // simplified() merges the overlapping parts into one outline.
    QPainterPath line;
    line.moveTo(a);
    line.lineTo(b);
    QPainterPathStroker s;
    s.setWidth(w);
    s.setCapStyle(Qt::RoundCap);
    return s.createStroke(line).simplified();
}

// A landscape inside a frame: two hills and a sun.
void landscape(QPainter &p, const QRectF &r, const Ink &ink)
{
    QPainterPath hills;
    // Points are fractions of the frame, so the same scene fits any frame. The ends stay 1.5 units
    // in from the sides and 2 units above the bottom, inside the outline.
    hills.moveTo(r.left() + 1.5, r.bottom() - 2);
    hills.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.45);
    hills.lineTo(r.left() + r.width() * 0.58, r.top() + r.height() * 0.68);
    hills.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.55);
    hills.lineTo(r.right() - 1.5, r.bottom() - 2);
    p.setPen(outlinePen(ink.line, kStroke * 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hills);
    // The sun's radius is 13% of the frame height: for the 19-unit pic frame, about 2.47 units.
    const qreal sun = r.height() * 0.13;
    p.setBrush(ink.line);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(r.right() - r.width() * 0.24, r.top() + r.height() * 0.28), sun, sun);
}

void drawPic(QPainter &p, const Ink &ink)
{
    // A frame 24 wide in a 32-unit icon leaves 4 units on each side.
    const QRectF frame(4, 7, 24, 19);
    shape(p, roundRect(frame.x(), frame.y(), frame.width(), frame.height(), 2.5), ink);
    landscape(p, frame, ink);
}

void drawPics(QPainter &p, const Ink &ink)
{
    // The back picture shows only its upper and right edges.
    QPainterPath back;
    // An open path: its right end stops at x 25, the front picture's right edge, and its left end
    // stops 3 units above the front's top at 9.5.
    back.moveTo(8.5, 6.5);
    back.lineTo(8.5, 5.5);
    back.quadTo(8.5, 3.5, 10.5, 3.5);
    back.lineTo(26, 3.5);
    back.quadTo(28, 3.5, 28, 5.5);
    back.lineTo(28, 19);
    back.quadTo(28, 21, 26, 21);
    back.lineTo(25, 21);
    p.setPen(outlinePen(ink.line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(back);
    // Drawn after the back outline, so the front's fill lies over it.
    const QRectF front(4, 9.5, 21, 18);
    shape(p, roundRect(front.x(), front.y(), front.width(), front.height(), 2.5), ink);
    landscape(p, front, ink);
}

void drawFolder(QPainter &p, const Ink &ink)
{
    QPainterPath f;
    // The tab rises to y 6.5 between x 4 and 15, and the body runs down to y 26; the line at 13.5
    // marks the flap.
    f.moveTo(4, 9);
    f.quadTo(4, 6.5, 6.5, 6.5);
    f.lineTo(12.5, 6.5);
    f.lineTo(15, 9.5);
    f.lineTo(25.5, 9.5);
    f.quadTo(28, 9.5, 28, 12);
    f.lineTo(28, 23.5);
    f.quadTo(28, 26, 25.5, 26);
    f.lineTo(6.5, 26);
    f.quadTo(4, 26, 4, 23.5);
    f.closeSubpath();
    shape(p, f, ink);
    p.setPen(outlinePen(ink.line));
    p.drawLine(QPointF(4, 13.5), QPointF(28, 13.5));
}

void drawBook(QPainter &p, const Ink &ink)
{
    // A bound album: cover, spine and the page block showing at the foot.
    shape(p, roundRect(7, 3.5, 19, 21.5, 2.2), ink);
    // The spine line at x 11 runs the full height of the cover.
    p.setPen(outlinePen(ink.line));
    p.drawLine(QPointF(11, 3.5), QPointF(11, 25));
    // Open at the top, this path adds the page block below the cover, from y 25 to 28.5, with only
    // its lower-left corner rounded.
    QPainterPath pages;
    pages.moveTo(7, 25);
    pages.lineTo(7, 26.5);
    pages.quadTo(7, 28.5, 9, 28.5);
    pages.lineTo(26, 28.5);
    pages.lineTo(26, 25);
    p.setBrush(Qt::NoBrush);
    p.drawPath(pages);
    // a picture set into the cover
    const QRectF inset(14, 8, 9, 7.5);
    // Strokes at 80% width for the small inset picture.
    p.setPen(outlinePen(ink.line, kStroke * 0.8));
    p.drawRoundedRect(inset, 1, 1);
    QPainterPath hill;
    hill.moveTo(inset.left() + 1, inset.bottom() - 1);
    hill.lineTo(inset.left() + 4, inset.top() + 3);
    hill.lineTo(inset.right() - 1, inset.bottom() - 1);
    p.drawPath(hill);
}

void drawCloud(QPainter &p, const Ink &ink)
{
    // Three circles and a rounded base are united and simplified into one outline, so the edges
    // where they overlap are neither filled twice nor stroked.
    QPainterPath c;
    c.addEllipse(QPointF(11, 18.5), 6.5, 6.5);
    QPainterPath c2;
    c2.addEllipse(QPointF(17.5, 13.5), 8, 8);
    QPainterPath c3;
    c3.addEllipse(QPointF(23.5, 19), 5.5, 5.5);
    QPainterPath base = roundRect(5, 17, 23.5, 8, 4);
    const QPainterPath cloud = c.united(c2).united(c3).united(base).simplified();
    shape(p, cloud, ink);
    // the upload arrow
    p.setPen(outlinePen(ink.line));
    p.drawLine(QPointF(16.5, 22.5), QPointF(16.5, 13.5));
    QPainterPath head;
    head.moveTo(12.8, 17);
    head.lineTo(16.5, 13.2);
    head.lineTo(20.2, 17);
    p.setBrush(Qt::NoBrush);
    p.drawPath(head);
}

void drawTools(QPainter &p, const Ink &ink)
{
    // A wrench laid from lower left to upper right, its open jaw at the top.
    const QPointF head(20.5, 11.5);
    // The slot is a rectangle 5.2 wide reaching 10 units up from the origin. It is moved to the
    // jaw centre and turned 45 degrees clockwise (y grows downward), so it opens toward the upper
    // right, away from the handle.
    QPainterPath jaw;
    jaw.addEllipse(head, 7.2, 7.2);
    QPainterPath slot;
    slot.addRect(QRectF(-2.6, -10, 5.2, 10));
    QTransform t;
    t.translate(head.x(), head.y());
    t.rotate(45);
    slot = t.map(slot);
    // The slot is cut from the jaw circle, then the 5.6-wide handle bar to (6.5, 25.5) is added,
    // and the whole is simplified into one outline.
    QPainterPath wrench = jaw.subtracted(slot).united(bar(head, QPointF(6.5, 25.5), 5.6)).simplified();
    shape(p, wrench, ink);
    p.setBrush(ink.line);
    p.setPen(Qt::NoPen);
    // A small filled dot near the end of the handle.
    p.drawEllipse(QPointF(8.8, 23.2), 1.1, 1.1);
}

void drawClose(QPainter &p, const Ink &ink)
{
    // The two diagonals sit 4.5 units in from each edge of the 16-unit box.
    p.setPen(outlinePen(ink.line, 1.9));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
}

// Small marks the style sheets use for check boxes, radio buttons and arrows (12 by 12 units).
void drawTick(QPainter &p, const Ink &ink)
{
    QPainterPath tick;
    tick.moveTo(2.2, 6.4);
    tick.lineTo(4.9, 9.1);
    tick.lineTo(9.9, 3.2);
    // strokePath leaves the painter's own pen and brush unchanged.
    p.strokePath(tick, outlinePen(ink.line, 1.9));
}

void drawDot(QPainter &p, const Ink &ink)
{
    p.setPen(Qt::NoPen);
    p.setBrush(ink.line);
    p.drawEllipse(QPointF(6, 6), 3, 3);
}

void drawArrow(QPainter &p, const Ink &ink, bool up)
{
    QPainterPath a;
    // up swaps the two heights: the apex is at y 4.4 pointing up, or at 7.8 pointing down, with
    // the arms ending at x 2.8 and 9.2.
    const qreal y0 = up ? 7.8 : 4.4, y1 = up ? 4.4 : 7.8;
    a.moveTo(2.8, y0);
    a.lineTo(6, y1);
    a.lineTo(9.2, y0);
    p.strokePath(a, outlinePen(ink.line, 1.7));
}

// Ten points 36 degrees apart, starting at -90 degrees, so the first outer point is straight up in
// y-down coordinates.
QPainterPath starPath(QPointF c, qreal outer, qreal inner)
{
    QPainterPath s;
    for (int i = 0; i < 10; ++i) {
        // Even steps are the tips (outer radius) and odd steps the notches (inner radius).
        const qreal r = (i % 2) ? inner : outer;
        const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            s.moveTo(pt);
        else
            s.lineTo(pt);
    }
    s.closeSubpath();
    return s;
}

void drawStarOn(QPainter &p)
{
    // star_on and star_off share this geometry and differ only in colours and outline width.
    const QPainterPath s = starPath(QPointF(8, 8.6), 7.2, 3.1);
    p.fillPath(s, QColor(0xF5, 0xB7, 0x00));
    p.strokePath(s, outlinePen(QColor(0xA8, 0x6E, 0x00), 1.0));
}

void drawStarOff(QPainter &p)
{
    const QPainterPath s = starPath(QPointF(8, 8.6), 7.2, 3.1);
    p.fillPath(s, QColor(0xFF, 0xFF, 0xFF, 200));
    p.strokePath(s, outlinePen(QColor(0xC6, 0x3B, 0x3B), 1.3));
}

void drawCheckmark(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x9E, 0x4F));
    p.drawEllipse(QPointF(10, 10), 9, 9);
    QPainterPath tick;
    tick.moveTo(5.6, 10.4);
    tick.lineTo(8.6, 13.4);
    tick.lineTo(14.6, 6.9);
    p.strokePath(tick, outlinePen(Qt::white, 2.3));
}

void drawRotate(QPainter &p)
{
    // A turning arrow, white over a dark rim so that it reads on any picture.
    const QPointF c(8, 8.3);
    const qreal r = 5.0;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // The arc ends at 40 + 270 = 310 degrees.
    const qreal start = 40, sweep = 270; // degrees, counter-clockwise
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, sweep);
    const qreal end = qDegreesToRadians(start + sweep);
    // Qt's arc angles run counter-clockwise with y down, so the point at angle a is (cx + r cos a,
    // cy - r sin a).
    const QPointF tip0(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
    // This is the derivative of that point as the angle grows: (-sin a, -cos a).
    const QPointF dir(-std::sin(end), -std::cos(end)); // direction of travel at the end
    // Turns dir by 90 degrees to give the width direction of the arrow head.
    const QPointF perp(-dir.y(), dir.x());
    QPainterPath head;
    // The head's tip lies 3 units ahead of the arc's end, and its base is 5.8 wide and 0.6 behind
    // the end.
    head.moveTo(tip0 + dir * 3.0);
    head.lineTo(tip0 + perp * 2.9 - dir * 0.6);
    head.lineTo(tip0 - perp * 2.9 - dir * 0.6);
    head.closeSubpath();
    const QColor rim(0x20, 0x24, 0x28, 220);
    // The dark rim is stroked at 3.8 and the white at 1.8 over it, leaving (3.8 - 1.8) / 2 = 1
    // unit of rim on each side.
    p.strokePath(arc, outlinePen(rim, 3.8));
    p.strokePath(head, outlinePen(rim, 2.0));
    p.fillPath(head, rim);
    p.strokePath(arc, outlinePen(Qt::white, 1.8));
    p.fillPath(head, Qt::white);
}

void drawNoImage(QPainter &p)
{
    // A quiet grey card with a picture crossed out: 150 by 150 units.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xDD, 0xE0, 0xE4));
    p.drawRoundedRect(QRectF(0, 0, 150, 150), 6, 6);
    // Scaling by 80/32 = 2.5 maps the 32-unit pic to 80 units, and the offset of 35 centres it in
    // 150 (35 + 80 + 35).
    p.save();
    p.translate(35, 35);
    p.scale(80.0 / 32, 80.0 / 32);
    const Ink ink{QColor(0x8A, 0x90, 0x99), QColor(0x8A, 0x90, 0x99, 30)};
    drawPic(p, ink);
    // The slash is drawn first wide in the card colour, cutting a gap through the picture's lines,
    // then thin in ink on top.
    p.setPen(outlinePen(QColor(0xDD, 0xE0, 0xE4), 4.2));
    p.drawLine(QPointF(5, 4), QPointF(27, 28));
    p.setPen(outlinePen(ink.line));
    p.drawLine(QPointF(5, 4), QPointF(27, 28));
    p.restore();
}

// The product mark: a lens aperture of six blades around a sun, on a light disc.
void drawMark(QPainter &p, QPointF c, qreal r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kDisc);
    p.drawEllipse(c, r, r);
    const qreal ro = r * 0.80; // blades' outer radius
    const qreal ri = r * 0.30; // the opening
    for (int i = 0; i < 6; ++i) {
        // Each blade's outer edge spans 60 degrees, from a0 to a1. Its inner edge runs from 50 to
        // 110 degrees past a0, so the inner edge is turned against the outer one and the blades
        // slant.
        const qreal a0 = qDegreesToRadians(i * 60.0 - 90.0);
        const qreal a1 = qDegreesToRadians(i * 60.0 - 30.0);
        const qreal ai = qDegreesToRadians(i * 60.0 + 20.0);
        const QPointF o0(c.x() + ro * std::cos(a0), c.y() + ro * std::sin(a0));
        const QPointF o1(c.x() + ro * std::cos(a1), c.y() + ro * std::sin(a1));
        const QPointF in(c.x() + ri * std::cos(ai), c.y() + ri * std::sin(ai));
        const QPointF in0(c.x() + ri * std::cos(ai - qDegreesToRadians(60.0)),
                          c.y() + ri * std::sin(ai - qDegreesToRadians(60.0)));
        QPainterPath blade;
        blade.moveTo(o0);
        // The control point lies on the bisector at 1.12 times the outer radius, bowing the outer
        // edge outward.
        blade.quadTo(QPointF(c.x() + ro * 1.12 * std::cos((a0 + a1) / 2), c.y() + ro * 1.12 * std::sin((a0 + a1) / 2)), o1);
        blade.lineTo(in);
        blade.lineTo(in0);
        blade.closeSubpath();
        // Blades alternate between the two blues.
        p.setBrush(i % 2 ? kBlue : kBlueDark);
        p.drawPath(blade);
    }
    p.setBrush(kSun);
    // The sun is drawn last, at 0.95 of the opening's radius, over the blades' inner ends.
    p.drawEllipse(c, ri * 0.95, ri * 0.95);
}

void drawLogo(QPainter &p, const QColor &text, const QColor &tagline)
{
    // 190 by 50 units: the mark and the name with its line.
    drawMark(p, QPointF(24, 25), 22);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    int px = 30;
    // Pixel sizes are tried from 30 downward, and the loop stops at the first size whose width for
    // the name is at most 134 units.
    for (; px > 10; --px) { // as large as fits the 136 units beside the mark
        f.setPixelSize(px);
        if (QFontMetricsF(f).horizontalAdvance(QStringLiteral("Lumivista")) <= 134)
            break;
    }
    p.setFont(f);
    p.setPen(text);
    // Bottom-aligned in a box from y 2 to 34, so the name sits just above the tagline box that
    // starts at y 34.
    p.drawText(QRectF(52, 2, 138, 32), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Lumivista"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    p.setFont(small);
    p.setPen(tagline);
    p.drawText(QRectF(53, 34, 137, 14), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Impressão e encadernação"));
}

// A review sheet: every picture on a dark and a light ground, at display size and at twice it.
void contactSheet(const QString &file)
{
    const QDir dir(g_out);
    // Every PNG in the output folder is taken, sorted by name.
    const QStringList names = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    QImage sheet(1400, 80 + names.size() * 0, QImage::Format_ARGB32);
    const int rowH = 110;
    // Four cells to a row, and the row count rounds up: 30 images give (30 + 3) / 4 = 8 rows, so
    // the sheet is 8 × 110 + 20 = 900 high.
    sheet = QImage(1400, rowH * ((names.size() + 3) / 4) + 20, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < names.size(); ++i) {
        QImage img(dir.filePath(names[i]));
        // Divides the pixel size by kScale to get the image's display-unit size.
        const QSizeF logical = img.size() / kScale;
        const int col = i % 4, row = i / 4;
        const QRect cell(col * 350, 10 + row * rowH, 350, rowH);
        // The left half of each cell is dark and the right half light, each 175 wide, leaving 20
        // units below for the name.
        p.fillRect(QRect(cell.x(), cell.y(), 175, rowH - 20), QColor(0x2b, 0x2d, 0x31));
        p.fillRect(QRect(cell.x() + 175, cell.y(), 175, rowH - 20), QColor(0xec, 0xed, 0xef));
        for (int half = 0; half < 2; ++half) {
            QSizeF s1 = logical;
            // Wide pictures shrink to fit 80 by 60, and the double size is capped at 90 by 85.
            // Worked: the 190 by 50 logo becomes about 80 by 21, and its double 160 by 42 is
            // capped to about 90 by 24.
            if (s1.width() > 80) s1.scale(80, 60, Qt::KeepAspectRatio);
            QSizeF s2 = s1 * 2;
            if (s2.width() > 90 || s2.height() > 85) s2.scale(90, 85, Qt::KeepAspectRatio);
            // Each half shows the same pair of images: display size at x + 5 and double size at x
            // + 85.
            const int x = cell.x() + half * 175 + 5;
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(x, cell.y() + 5, s1.width(), s1.height()), img);
            p.drawImage(QRectF(x + 80, cell.y() + 2, s2.width(), s2.height()), img);
        }
        p.setPen(Qt::black);
        p.drawText(QRect(cell.x(), cell.bottom() - 18, 350, 16), Qt::AlignCenter, names[i]);
    }
    p.end();
    sheet.save(file);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is constructed, since the platform plugin is chosen at
    // construction; offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lv_iconforge <output folder>\n");
        return 2;
    }
    // The first argument is the output folder.
    g_out = QString::fromLocal8Bit(argv[1]);
    // Creates any missing parent folders. The result is not checked, so a failure shows up as
    // write errors from save.
    QDir().mkpath(g_out);

    // Each icon is written once per variant, with the suffix in its file name, for example
    // tools_white.png.
    const std::pair<const char *, Ink> variants[] = {{"_white", kWhite}, {"_black", kBlack}};
    for (const auto &[suffix, ink] : variants) {
        const QString s = QString::fromLatin1(suffix);
        // The lambdas capture inkCopy by reference; each runs inside save before this iteration
        // ends.
        const Ink inkCopy = ink;
        save(QStringLiteral("tools") + s, 32, 32, [&](QPainter &p) { drawTools(p, inkCopy); });
        save(QStringLiteral("book") + s, 32, 32, [&](QPainter &p) { drawBook(p, inkCopy); });
        save(QStringLiteral("pic") + s, 32, 32, [&](QPainter &p) { drawPic(p, inkCopy); });
        save(QStringLiteral("pics") + s, 32, 32, [&](QPainter &p) { drawPics(p, inkCopy); });
        save(QStringLiteral("folder") + s, 32, 32, [&](QPainter &p) { drawFolder(p, inkCopy); });
        save(QStringLiteral("cloud") + s, 32, 32, [&](QPainter &p) { drawCloud(p, inkCopy); });
        save(QStringLiteral("close") + s, 16, 16, [&](QPainter &p) { drawClose(p, inkCopy); });
        save(QStringLiteral("tick") + s, 12, 12, [&](QPainter &p) { drawTick(p, inkCopy); });
        save(QStringLiteral("dot") + s, 12, 12, [&](QPainter &p) { drawDot(p, inkCopy); });
        save(QStringLiteral("arrow_down") + s, 12, 12, [&](QPainter &p) { drawArrow(p, inkCopy, false); });
        save(QStringLiteral("arrow_up") + s, 12, 12, [&](QPainter &p) { drawArrow(p, inkCopy, true); });
    }
    // These pictures carry their own colours, so each is written once.
    save(QStringLiteral("checkmark"), 20, 20, drawCheckmark);
    save(QStringLiteral("star_on"), 16, 16, drawStarOn);
    save(QStringLiteral("star_off"), 16, 16, drawStarOff);
    save(QStringLiteral("rotate"), 16, 16, drawRotate);
    save(QStringLiteral("no_image"), 150, 150, drawNoImage);
    save(QStringLiteral("logo_white"), 190, 50, [](QPainter &p) {
        drawLogo(p, QColor(0xF4, 0xF6, 0xF8), QColor(0xB8, 0xC4, 0xD0));
    });
    save(QStringLiteral("logo_black"), 190, 50, [](QPainter &p) {
        drawLogo(p, QColor(0x1B, 0x2B, 0x3A), QColor(0x55, 0x62, 0x70));
    });
    save(QStringLiteral("logo_mark"), 64, 64, [](QPainter &p) { drawMark(p, QPointF(32, 32), 31); });

    // An optional second argument names the review sheet, which is drawn after every image has
    // been written.
    if (argc > 2)
        contactSheet(QString::fromLocal8Bit(argv[2]));
    return 0;
}
