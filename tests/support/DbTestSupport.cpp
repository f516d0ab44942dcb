#include "DbTestSupport.h"

#include "Database.h"
#include "DatabaseSetup.h"

#include <QFile>

#include <stdexcept>

void installDatabaseDefinition(const TempProgramFolder &folder)
{
    const QString target = folder.file(LocalDatabase::kDefinitionFile);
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
