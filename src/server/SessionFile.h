#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The remembered session, "lumivista.cfg" beside the executable.
//
// Before ciphering it is one line of tagged values, without separators:
//   <user>CODE</user><password>PASSWORD</password><lastlogin>DAYS</lastlogin>
//   <codigo>CUSTOMER CODE</codigo><nome>CUSTOMER NAME</nome>
// DAYS is the last successful login as days since 30 December 1899 with the time as the fraction,
// in the shortest form that keeps its value. It is always written with a '.' and read with a '.'
// or a ',', so that a file survives a change of the user's locale.
//
// The line is enciphered with AES-256-GCM (random 96-bit nonce, 128-bit tag) under a key made once
// per installation and kept in "lumivista.key" beside the executable, readable by its owner only.
// The file holds one base64 line: nonce, ciphertext, tag. It is replaced atomically. A file that
// is missing, was enciphered under another key, was altered, or does not parse reads as no session.
struct SessionRecord
{
    QString user;
    QString password;
    double lastLogin = 0;
    QString codigo;
    QString nome;
};

namespace SessionFile {

inline const QString kKeyFile = QStringLiteral("lumivista.key");

QString formatLine(const SessionRecord &r);
std::optional<SessionRecord> parseLine(const QString &line);

// The base64 line for `plain`, under the installation's key (made when missing or unusable).
// Raises ELumivista when no key can be made.
QString encipher(const QString &plain);
// The plain line, or nothing when the key is missing or the text was not made with it.
std::optional<QString> decipher(const QString &line);

// Writes the record to `path` (enciphered, atomically). Raises ELumivista on failure.
void write(const QString &path, const SessionRecord &r);
std::optional<SessionRecord> read(const QString &path);

} // namespace SessionFile
