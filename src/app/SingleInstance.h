#pragma once

#include <QString>

// How many running processes have an executable whose file name (without folder) is exactly
// `name` (case-sensitive). -1 when the process list cannot be read.
int countProcessesNamed(const QString &name);

// True when no other process runs an executable of the same file name as this one: the count of
// processes with our executable's name is exactly 1. An unreadable process list answers false.
bool isUniqueInstance();
