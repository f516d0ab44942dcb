// A stand-in program for the single-instance tests: copied under a chosen file name, it prints
// what isUniqueInstance answers for it, or (with "wait") sleeps until it is killed.
#include "SingleInstance.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        pause();
        return 0;
    }
    std::printf("%s\n", isUniqueInstance() ? "unique" : "running");
    return 0;
}
