#pragma once

#include <QPalette>
#include <QString>

// Applies a style to every window of the program at once:
//  - "native": no style sheet, the platform's own widget style and palette;
//  - any other name: the built-in style sheet "style_" + name (found without regard to case) over
//    the Fusion widget style, with the style's own palette; a name without a built-in style sheet
//    falls back to the native look;
//  - an empty name changes nothing.
// Afterwards TStyleNotifier announces the change, so open windows reload their icons.
void applyStyle(const QString &name);

// Applies the style named in the settings (getStyleName); called once at start-up.
void loadStyle();

// Connects setStyleName (settings) to applyStyle, so a style stored by the configuration window is
// applied at once. Called once at start-up, before loadStyle.
void installStyleHooks();

// The text of the built-in style sheet for a style name (empty when there is none) and the palette
// that goes with it.
QString builtInStyleSheet(const QString &name);
QPalette stylePalette(const QString &name);

// The style applied last ("native" before any).
QString appliedStyleName();
