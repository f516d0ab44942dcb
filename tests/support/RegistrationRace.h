#pragma once

#include "LabServerProcess.h"

#include <QJsonObject>
#include <QString>
#include <utility>

// Two servers of one laboratory (one store) take the same new order key at the same moment: a
// customer's registration went to one, the program gave up waiting and sent it again to the
// other. Both registrations are held right after looking the key up (holdRegistrations), so both
// have found it new, then let go together. Answers what each server answered: the order number,
// or minus the HTTP status when the call failed (−500 for a server error).
std::pair<int, int> registerSameKeyAtOnce(LabServerProcess &a, LabServerProcess &b, const QString &key);

// A marshalled print order of `items` items (files "f1.jpg", …) under `key` (none when empty).
QJsonObject marshalledOrder(const QString &nome, int items, const QString &key = {});
