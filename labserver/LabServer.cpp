#include "LabServer.h"

QString labServerVersion()
{
    return QStringLiteral("1.0.0");
}
