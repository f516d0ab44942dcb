#pragma once

#include "TestSupport.h"

#include <QString>
#include <QStringList>

// Copies the shipped connection definition ("dbconnections.ini" from data/) into a test's program
// folder, as scripts/make-portable does for an installation.
void installDatabaseDefinition(const TempProgramFolder &folder);

// A program folder of its own with the connection definition and a freshly created local database
// (the program's schema, no catalog rows).
class TempDatabase : public TempProgramFolder
{
public:
    TempDatabase();
    QString databaseFile() const;
};

// The rows a query answers, each as its columns joined by '|'.
QStringList dbRows(const QString &sql);
// Runs one statement in a transaction of its own.
void dbExec(const QString &sql);
