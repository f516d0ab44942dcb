#pragma once

#include <QString>

// Profile files ("lumivista.ini", "servidores.ini"): "[Section]" headers and "key=value" lines.
// Section and key names are compared without regard to case. Every call opens the file, does its
// work and closes it again: nothing is cached, so a reader always sees the last completed write.
// A missing file, section or key gives the default; a value that is not a decimal integer gives
// the integer reader's default. Writes replace the file through a temporary file and a rename, so
// a crash never leaves a half-written file; a write that fails raises ELumivista.
namespace IniFile {

QString readString(const QString &file, const QString &section, const QString &key,
                   const QString &def);
int readInteger(const QString &file, const QString &section, const QString &key, int def);
// Any integer other than 0 reads as true.
bool readBool(const QString &file, const QString &section, const QString &key, bool def);

void writeString(const QString &file, const QString &section, const QString &key,
                 const QString &value);
void writeInteger(const QString &file, const QString &section, const QString &key, int value);
void writeBool(const QString &file, const QString &section, const QString &key, bool value);

} // namespace IniFile
