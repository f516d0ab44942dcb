#pragma once

#include <QString>

// Placeholder until the server is written: the version of the reference server.
QString labServerVersion();
