#pragma once

#include <QString>

// The SHA-256 of a file's content as lower-case hex: what an upload carries and what the server's
// receipt must repeat. Empty when the file cannot be read whole.
QString sha256OfFile(const QString &path);
