/*
 * Installs Qt's base translation for a locale. Each call first removes and deletes every
 * translator an earlier call installed. It then tries the folder beside the program before Qt's
 * own, and keeps only the first one that loads.
 */
#include "uTraducoes.h"

#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QTranslator>

namespace {
QList<QTranslator *> g_installed;
} // namespace

bool loadQtTranslations(const QLocale &locale)
{
    for (QTranslator *t : std::as_const(g_installed)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    g_installed.clear();

    const QStringList folders = {QDir(ProgramFolder::path()).filePath(QStringLiteral("translations")),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    // "qtbase" holds the texts of the widgets and the standard dialogs.
    for (const QString &folder : folders) {
        // Parented to the application object when there is one; a translator that fails to load is
        // deleted at once, so g_installed holds only installed ones.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            g_installed.append(translator);
            return true;
        }
        delete translator;
    }
    return false;
}
