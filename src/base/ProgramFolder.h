#pragma once

#include <QString>

// The folder that holds the executable, its settings, session file, database and working folders.
// It is fixed once at start-up (from the executable's path) and read everywhere else; tests point it
// at a temporary folder of their own. The value always ends with a path separator.
namespace ProgramFolder {

void set(const QString &folder);
QString path();
// path() + name; name may hold sub-folders ("temp/0101…").
QString file(const QString &name);

} // namespace ProgramFolder
