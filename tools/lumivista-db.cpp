// lumivista-db: the local database of an installation, from the command line.
//
//   lumivista-db create FOLDER [DATA.sql ...]
//       Creates the database that FOLDER/dbconnections.ini names, with the program's schema, when
//       the installation has none, and then loads each data file into it. An existing database is
//       left untouched (the data files are not loaded). When a data file fails, the database just
//       made is removed again, so that the next run starts over.
//   lumivista-db load FOLDER DATA.sql ...
//       Loads each data file into the existing database, one transaction per file.
//   lumivista-db apply FOLDER PACKAGE.json
//       Applies a catalog package (its JSON text, as labserver keeps it in catalog/) to the
//       existing database the way the start-up catalog update does, notices on standard error.
#include "CatalogPackage.h"
#include "Database.h"
#include "DatabaseSetup.h"
#include "LvError.h"
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

void say(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

int usage()
{
    std::fputs("uso: lumivista-db create PASTA [DADOS.sql ...]\n"
               "     lumivista-db load PASTA DADOS.sql ...\n"
               "     lumivista-db apply PASTA PACOTE.json\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args.at(0);
    const QStringList files = args.mid(2);
    if (command == QLatin1String("apply")) {
        if (files.size() != 1)
            return usage();
        ProgramFolder::set(args.at(1));
        QFile f(files.first());
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "lumivista-db: não foi possível ler %s\n", files.first().toUtf8().constData());
            return 1;
        }
        const auto package = CatalogPackage::read(CatalogPackage::encode(QString::fromUtf8(f.readAll())));
        if (!package) {
            std::fprintf(stderr, "lumivista-db: pacote de catálogo inválido\n");
            return 1;
        }
        try {
            DbConnection db;
            CatalogPackage::ApplyHooks hooks;
            hooks.message = [](const QString &m) { std::fprintf(stderr, "%s\n", m.toUtf8().constData()); };
            const auto result = CatalogPackage::apply(db, *package, hooks);
            return result == CatalogPackage::ApplyResult::Applied ? 0 : 1;
        } catch (const ELumivista &e) {
            std::fprintf(stderr, "lumivista-db: %s\n", e.message().toUtf8().constData());
            return 1;
        }
    }
    if (command != QLatin1String("create") && command != QLatin1String("load"))
        return usage();
    if (command == QLatin1String("load") && files.isEmpty())
        return usage();

    ProgramFolder::set(args.at(1));
    bool created = false;
    try {
        if (command == QLatin1String("create")) {
            created = LocalDatabase::createIfMissing();
            if (!created) {
                say(QStringLiteral("O banco de dados já existe; nada foi alterado."));
                return 0;
            }
            say(QStringLiteral("Banco de dados criado: ")
                + QDir::toNativeSeparators(LocalDatabase::definition().databaseFile));
        }
        for (const QString &file : files) {
            LocalDatabase::loadScriptFile(QDir::current().absoluteFilePath(file));
            say(QStringLiteral("Carregado: ") + file);
        }
    } catch (const ELumivista &e) {
        std::fprintf(stderr, "lumivista-db: %s\n", e.message().toUtf8().constData());
        if (created)
            QFile::remove(LocalDatabase::definition().databaseFile);
        return 1;
    }
    return 0;
}
