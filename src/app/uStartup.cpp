/*
 * Runs the program's start-up as a fixed sequence of injected steps, so the entry point supplies
 * the real actions and each stage can be skipped, timed or replaced. Each stage goes through
 * timed(), which calls the step when present and then marks the stage on a single process-wide
 * StageTimes. That object prints nothing unless LUMIVISTA_STARTUP_TIMES is set. Errors raised by
 * stages before the event loop are caught and become a shown message and exit code 1, while the
 * temp-folder housekeeping swallows its own standard exceptions.
 */
#include "uStartup.h"

#include "LvError.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <exception>

bool bolupdBin = false;

namespace {

// Milliseconds since this process started (Linux: its start time in clock ticks since boot).
double sinceProcessStartMs()
{
    std::FILE *f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return 0;
    char buffer[1024] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // Field 22 (starttime) follows the command name, which ends at the last ')'.
    const char *p = std::strrchr(buffer, ')');
    if (!p || n == 0)
        return 0;
    unsigned long long start = 0;
    // p + 2 skips ") " to reach field 3 (the state); the nineteen suppressed conversions skip
    // fields 3 to 21, so the only stored value is field 22, the start time in clock ticks.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &start) != 1)
        return 0;
    timespec now{};
    // The start time is counted from boot, so the boot clock (which includes suspended time) gives
    // the matching base.
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    // Converts ticks to milliseconds: a start of 12345 ticks at 100 ticks per second is 123450 ms
    // after boot, subtracted from now.
    return nowMs - double(start) * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// With LUMIVISTA_STARTUP_TIMES set, each stage's time goes to the standard error output
// ("startup: login 12.3 ms"), so bench/run can show where start-up spends its time.
class StageTimes
{
public:
    StageTimes() : m_on(qEnvironmentVariableIsSet("LUMIVISTA_STARTUP_TIMES"))
    {
        m_clock.start();
        if (m_on)
            std::fprintf(stderr, "startup: process start to here %.1f ms\n", sinceProcessStartMs());
    }
    void mark(const char *stage)
    {
        if (!m_on)
            return;
        const qint64 now = m_clock.nsecsElapsed();
        // Prints the time since the previous mark, not since start-up, so each line is that
        // stage's own share.
        std::fprintf(stderr, "startup: %s %.1f ms\n", stage, double(now - m_last) / 1e6);
        m_last = now;
    }

private:
    bool m_on;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

StageTimes &stageTimes()
{
    // Built on the first call, which is the "application" mark in runStartup, so the "process
    // start to here" line comes first.
    static StageTimes times;
    return times;
}

template<typename F, typename... Args>
void runIf(const F &f, Args &&...args)
{
    if (f)
        f(std::forward<Args>(args)...);
}

template<typename F, typename... Args>
void timed(const char *stage, const F &f, Args &&...args)
{
    // The stage is marked even when its step is empty, printing the time since the previous mark.
    runIf(f, std::forward<Args>(args)...);
    stageTimes().mark(stage);
}

} // namespace

void startupMark(const char *stage)
{
    stageTimes().mark(stage);
}

TStartupResult runStartup(const TStartupSteps &steps)
{
    bolupdBin = false;
    stageTimes().mark("application");

    // An absent uniqueness check counts as unique; a second copy returns before anything is
    // loaded.
    if (steps.isUniqueInstance && !steps.isUniqueInstance()) {
        runIf(steps.showMessage, QStringLiteral("O Lumivista já está em execução."));
        return {TStartupOutcome::soAlreadyRunning, 0};
    }

    try {
        timed("direct2d", steps.loadDirect2D);
        timed("style", steps.loadStyle);
        timed("database", steps.prepareDatabase);

        runIf(steps.showSplash);
        timed("splash", steps.setSplashStatus, QStringLiteral("Conectando-se ao servidor ..."));
        // An absent login step counts as a refusal.
        const bool loggedIn = steps.login && steps.login();
        stageTimes().mark("login");
        if (!loggedIn) {
            runIf(steps.closeSplash);
            return {TStartupOutcome::soLoginRefused, 0};
        }

        runIf(steps.showSplash);
        timed("splash", steps.setSplashStatus, QStringLiteral("Verificando atualizações ..."));
        // The flag is passed by reference, so the update step can set it and the check on the next
        // line sees it.
        timed("updates", steps.updateNow, bolupdBin);
        if (bolupdBin)
            return {TStartupOutcome::soUpdated, 0};

        try {
            // Only standard exceptions are ignored here; anything else reaches the outer handlers
            // and ends start-up.
            timed("temp", steps.cleanTempFolder);
        } catch (const std::exception &) {
            // What could not be cleaned now is looked at again at the next start.
        }

        timed("catalog", steps.createCatalog);
        timed("main window", steps.createMainWindow);
        timed("send manager", steps.createSendManager);
        timed("sheet form", steps.createSheetForm);
    } catch (const ELumivista &e) {
        runIf(steps.closeSplash);
        runIf(steps.showMessage, e.message());
        return {TStartupOutcome::soFailed, 1};
    } catch (const std::exception &e) {
        runIf(steps.closeSplash);
        runIf(steps.showMessage, QString::fromLocal8Bit(e.what()));
        return {TStartupOutcome::soFailed, 1};
    }

    timed("close splash", steps.closeSplash);
    // Without an event-loop step the outcome is still soFinished, with exit code 0.
    const int code = steps.runEventLoop ? steps.runEventLoop() : 0;
    return {TStartupOutcome::soFinished, code};
}
