#pragma once

#include <QLocale>

// Qt's own texts (the folder and file dialogs' "Look in", "Choose", "Files of type", the standard
// buttons, the context menus of entry fields) in the program's language: installs Qt's translation
// files for the locale on the application, looked for first in "translations/" beside the program
// and then where Qt keeps them (Debian: qt6-translations-l10n). Answers whether Qt's base texts
// were found; without them the dialogs stay in English and nothing else changes. Calling it again
// replaces the translations it installed before.
bool loadQtTranslations(const QLocale &locale = QLocale(QLocale::Portuguese, QLocale::Brazil));
