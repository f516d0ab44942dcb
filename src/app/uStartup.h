#pragma once

#include <QString>
#include <functional>

// The restart flag: false at start; the program update sets it when it has replaced the
// program's own files, and start-up then ends before any window exists.
extern bool bolupdBin;

// The stages of start-up, each a step the entry point fills in. A step left empty is skipped
// (a stage whose module does not exist yet); `login` and `runEventLoop` must be present.
struct TStartupSteps
{
    std::function<bool()> isUniqueInstance;
    std::function<void(const QString &)> showMessage; // the standard notice (msgLumivista)
    std::function<void()> loadDirect2D;
    std::function<void()> loadStyle;
    std::function<void()> showSplash;
    std::function<void(const QString &)> setSplashStatus;
    std::function<void()> closeSplash;
    std::function<void()> prepareDatabase;        // the local database, created when missing
    std::function<bool()> login;                  // true when the customer is authenticated
    std::function<void(bool &restart)> updateNow; // may set the restart flag
    std::function<void()> cleanTempFolder;        // the housekeeping of temp/; its errors are ignored
    std::function<void()> createCatalog;          // the catalog module
    std::function<void()> createMainWindow;       // the main window
    std::function<void()> createSendManager;      // the send queue's window, hidden
    std::function<void()> createSheetForm;        // the hidden binding sheet form
    std::function<int()> runEventLoop;            // until the application terminates
};

enum class TStartupOutcome {
    soAlreadyRunning, // another copy runs: the message was shown
    soLoginRefused,   // the customer left the login window
    soUpdated,        // the program replaced its files: the customer starts it again
    soFailed,         // a stage raised an error: its message was shown
    soFinished,       // the event loop ran and ended
};

struct TStartupResult
{
    TStartupOutcome outcome;
    int exitCode;
};

// Runs start-up in its fixed order:
//  1. the restart flag is cleared;
//  2. a second copy shows "O Lumivista já está em execução." and ends, touching nothing else;
//  3. the Direct2D switch, the style, then the local database (created when the installation
//     has none);
//  4. the splash with "Conectando-se ao servidor ...", then the login (refused: the splash closes
//     and the program ends without a message);
//  5. the splash with "Verificando atualizações ...", then the update check (restart flag set:
//     the program ends at once, no window is made);
//  6. the housekeeping of temp/ (before the send queue and any composer exist; whatever it
//     raises is ignored: a folder left for the next start never stops this one);
//  7. the catalog module, the main window, the send manager and the binding sheet form, in this
//     order;
//  8. the splash closes and the event loop runs.
// An error raised by a stage before the event loop is shown with its message and ends the
// program (exit code 1) instead of leaving it half started.
TStartupResult runStartup(const TStartupSteps &steps);

// With the environment variable LUMIVISTA_STARTUP_TIMES set, start-up writes the time of each stage
// to the standard error output; the entry point marks the stages it runs itself.
void startupMark(const char *stage);
