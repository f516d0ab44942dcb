/*
 * Helpers for tests against the local database. TempDatabase gives each test a program folder with
 * the shipped connection definition copied in and a database created from it. dbRows and dbExec
 * run SQL through the program's own read and write paths.
 */
#include "DbTestSupport.h"

#include "Database.h"
#include "DatabaseSetup.h"

#include <QFile>
#include <QSqlRecord>

#include <stdexcept>

void installDatabaseDefinition(const TempProgramFolder &folder)
{
    const QString target = folder.file(LocalDatabase::kDefinitionFile);
    // QFile::copy does not overwrite an existing file, so a definition left from an earlier run is
    // removed first.
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(LV_SOURCE_DIR "/data/") + LocalDatabase::kDefinitionFile, target))
        throw std::runtime_error("cannot copy the connection definition into the test folder");
}

TempDatabase::TempDatabase()
{
    installDatabaseDefinition(*this);
    LocalDatabase::createIfMissing();
}

QString TempDatabase::databaseFile() const
{
    return LocalDatabase::definition().databaseFile;
}

QStringList dbRows(const QString &sql)
{
    return dbRead([&](DbConnection &c) {
        auto q = c.query(sql);
        QStringList out;
        while (q.next()) {
            QStringList cols;
            // Each column is turned into text and the columns are joined by '|'. A NULL becomes an
            // empty string, so a row (1, NULL, x) reads "1||x".
            for (int i = 0; i < q.sqlQuery().record().count(); ++i)
                cols << q.value(i).toString();
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    });
}

void dbExec(const QString &sql)
{
    dbWrite([&](DbTransaction &tx) { tx.exec(sql); });
}
