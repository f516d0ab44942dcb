#include "LabServer.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("labserver %s\n", qPrintable(labServerVersion()));
    return 0;
}
