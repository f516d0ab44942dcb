/*
 * Switches the whole application's look between the platform's native widget style and built-in
 * themes, each made of a style sheet found under :/styles, the Fusion widget style and a matching
 * palette. Three file-level strings hold the state: the native style name captured before any
 * change, the name of the look applied last, and the widget style set last, which lets repeated
 * setStyle calls be skipped. applyStyle chooses native or a theme, sets style, palette and sheet,
 * records the name in lower case and emits TStyleNotifier's styleChanged. installStyleHooks routes
 * the settings module's hooks to applyStyle.
 */
#include "uAppearance.h"

#include "uStyle.h"
#include "uTools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Set only once, the first time rememberNativeStyle finds a style, so the name survives later
// switches to Fusion.
QString g_nativeStyle; // the widget style Qt chose before any style was applied
QString g_applied = QStringLiteral("native");
QString g_baseStyle;   // the widget style set last (a style sheet hides its name)

void rememberNativeStyle()
{
    if (g_nativeStyle.isEmpty() && QApplication::style())
        g_nativeStyle = QApplication::style()->name();
}

QString styleSheetPath(const QString &name)
{
    if (name.isEmpty())
        return {};
    // Both sides are lower-cased, so "Jet" finds a file named "Style_Jet.qss"; the path returned
    // keeps the file's own case.
    const QString wanted = QStringLiteral("style_%1.qss").arg(name).toLower();
    const QDir dir(QStringLiteral(":/styles"));
    // The listing is scanned so that the name's case need not match the file's; the first match
    // wins.
    for (const QString &file : dir.entryList(QDir::Files))
        if (file.toLower() == wanted)
            return dir.filePath(file);
    return {};
}

void setWidgetStyle(const QString &styleName)
{
    // Replacing the style object rebuilds every widget's look; skip it when nothing changes.
    if (g_baseStyle.isEmpty() && QApplication::style())
        g_baseStyle = QApplication::style()->name();
    if (g_baseStyle.compare(styleName, Qt::CaseInsensitive) == 0)
        return;
    // An unknown style name makes create return null; nothing changes and g_baseStyle keeps the
    // previous name.
    if (QStyle *s = QStyleFactory::create(styleName)) {
        QApplication::setStyle(s);
        g_baseStyle = styleName;
    }
}

void applyNative()
{
    rememberNativeStyle();
    // The theme's sheet is removed before the style change, and the palette is then reset to the
    // current style's standard one, replacing the theme palette.
    qApp->setStyleSheet(QString());
    setWidgetStyle(g_nativeStyle);
    qApp->setPalette(QApplication::style()->standardPalette());
    g_applied = QStringLiteral("native");
    emit TStyleNotifier::instance()->styleChanged(g_applied);
}

QPalette makePalette(const QColor &window, const QColor &windowText, const QColor &base,
                     const QColor &alternate, const QColor &button, const QColor &highlight,
                     const QColor &highlightedText, const QColor &disabledText, bool dark)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, windowText);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    // Tooltip background and link colours are fixed per light or dark palette, not taken from the
    // arguments.
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0x1b, 0x1c, 0x1e) : QColor(0xff, 0xff, 0xf2));
    p.setColor(QPalette::ToolTipText, windowText);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, windowText);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, windowText);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, highlightedText);
    p.setColor(QPalette::Link, dark ? QColor(0x87, 0xce, 0xeb) : QColor(0x1f, 0x5f, 0x99));
    // The 3D shades come from the button colour: lighter(110) is 10% brighter, darker(125) is 25%
    // darker; dark palettes use stronger factors.
    p.setColor(QPalette::Light, button.lighter(dark ? 135 : 110));
    p.setColor(QPalette::Midlight, button.lighter(dark ? 115 : 105));
    p.setColor(QPalette::Mid, button.darker(dark ? 115 : 125));
    p.setColor(QPalette::Dark, button.darker(dark ? 160 : 170));
    p.setColor(QPalette::Shadow, Qt::black);
    // Disabled text in all three text roles uses disabledText.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, button.darker(dark ? 90 : 110));
    return p;
}

} // namespace

QString builtInStyleSheet(const QString &name)
{
    const QString path = styleSheetPath(name);
    if (path.isEmpty())
        return {};
    QFile f(path);
    // An unreadable resource gives an empty sheet, which applyStyle treats as having no theme.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QPalette stylePalette(const QString &name)
{
    // Names are compared without regard to case, so the combo box's "Jet" and the stored "jet"
    // both match.
    if (name.compare(QLatin1String("jet"), Qt::CaseInsensitive) == 0)
        return makePalette(QColor(0x2b, 0x2d, 0x31), QColor(0xe8, 0xea, 0xed), QColor(0x1e, 0x1f, 0x22),
                           QColor(0x26, 0x28, 0x2b), QColor(0x3a, 0x3d, 0x42), QColor(0x87, 0xce, 0xeb),
                           QColor(0x10, 0x20, 0x28), QColor(0x7d, 0x82, 0x88), true);
    if (name.compare(QLatin1String("diamond"), Qt::CaseInsensitive) == 0)
        return makePalette(QColor(0xec, 0xed, 0xef), QColor(0x22, 0x24, 0x27), QColor(0xff, 0xff, 0xff),
                           QColor(0xf4, 0xf5, 0xf6), QColor(0xf7, 0xf7, 0xf8), QColor(0x80, 0x80, 0x80),
                           QColor(0xff, 0xff, 0xff), QColor(0x9a, 0x9c, 0xa0), false);
    // Any other name gets the standard palette of the native style, or of Fusion when no native
    // name is known; the current application palette is the last resort.
    rememberNativeStyle();
    if (QStyle *s = QStyleFactory::create(g_nativeStyle.isEmpty() ? QStringLiteral("Fusion")
                                                                   : g_nativeStyle)) {
        const QPalette p = s->standardPalette();
        // The style object was made only to read its palette and was never handed to QApplication,
        // so it is deleted here.
        delete s;
        return p;
    }
    return QApplication::palette();
}

void applyStyle(const QString &name)
{
    // An empty name returns before anything is touched, so no signal is emitted.
    if (name.isEmpty())
        return;
    rememberNativeStyle();
    if (name == QLatin1String("native")) {
        applyNative();
        return;
    }
    const QString sheet = builtInStyleSheet(name);
    if (sheet.isEmpty()) { // no built-in theme of that name: the platform's own look
        applyNative();
        return;
    }
    // A theme always draws over Fusion; setWidgetStyle skips the change when Fusion is already
    // set.
    setWidgetStyle(QStringLiteral("Fusion"));
    qApp->setPalette(stylePalette(name));
    qApp->setStyleSheet(sheet);
    // The name is lower-cased, so "Jet" and "jet" are both reported as "jet".
    g_applied = name.toLower();
    emit TStyleNotifier::instance()->styleChanged(g_applied);
}

void loadStyle()
{
    applyStyle(getStyleName());
}

void installStyleHooks()
{
    rememberNativeStyle();
    StyleHooks hooks;
    hooks.applyStyle = [](const QString &name) { applyStyle(name); };
    // Going through applyStyle also captures the native style name before applying it.
    hooks.applyNative = [] { applyStyle(QStringLiteral("native")); };
    setStyleHooks(std::move(hooks));
}

QString appliedStyleName()
{
    // Reports "native" until the first applyStyle call.
    return g_applied;
}
