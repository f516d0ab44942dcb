// Start-up runs its stages in a fixed order and stops at the right one: a second copy, a refused
// login, a self-update or a failing stage never leaves a main window behind.
#include "LvError.h"
#include "TestSupport.h"
#include "uMain.h"
#include "uStartup.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

// This records one start-up run: the fake steps in the order they were called, the main window the
// fake createMainWindow made, and whether TfMain::instance() was set while the loop ran.
struct Started
{
    QStringList calls;
    std::unique_ptr<TfMain> main;
    bool mainExistedDuringLoop = false;
};

// The four flags each drive one fake step. The other fields are the outcome, exit code and call
// list expected from runStartup.
struct Case
{
    const char *name;
    bool unique;
    bool loginAccepted;
    bool updateSetsRestart;
    bool catalogFails;
    TStartupOutcome outcome;
    int exitCode;
    QStringList calls;
    // This defaults to false, so only the last case of the table gives it.
    bool cleaningFails = false;
};

TStartupSteps fakeSteps(Started &run, const Case &c)
{
    TStartupSteps s;
    // Each lambda takes the case by value and the run by reference, so the steps return the case's
    // answers and log into the same record.
    s.isUniqueInstance = [&run, c] { run.calls << "unique"; return c.unique; };
    s.showMessage = [&run](const QString &m) { run.calls << "message:" + m; };
    s.loadDirect2D = [&run] { run.calls << "direct2d"; };
    s.loadStyle = [&run] { run.calls << "style"; };
    s.showSplash = [&run] { run.calls << "splash"; };
    s.setSplashStatus = [&run](const QString &t) { run.calls << "status:" + t; };
    s.closeSplash = [&run] { run.calls << "closeSplash"; };
    s.login = [&run, c] { run.calls << "login"; return c.loginAccepted; };
    // The restart flag is passed by reference. Setting it models a self-update, after which
    // runStartup stops with soUpdated and calls no later step.
    s.updateNow = [&run, c](bool &restart) {
        run.calls << "update";
        EXPECT_FALSE(restart) << "the restart flag starts false";
        if (c.updateSetsRestart)
            restart = true;
    };
    // In the "cleaning fails" case this throws ELumivista. The expected calls show start-up
    // carrying on to the catalog with no message.
    s.cleanTempFolder = [&run, c] {
        run.calls << "cleanTemp";
        if (c.cleaningFails)
            throw ELumivista(QStringLiteral("Não foi possível ler os pedidos."));
    };
    s.createCatalog = [&run, c] {
        run.calls << "catalog";
        if (c.catalogFails)
            throw ELumivista(QStringLiteral("Ocorreu um erro ao abrir o banco de dados."));
    };
    // The window is held in run, so it lives until the case ends and TfMain::instance() is set
    // while the loop runs.
    s.createMainWindow = [&run] {
        run.calls << "main";
        run.main = std::make_unique<TfMain>();
    };
    s.createSendManager = [&run] { run.calls << "sendManager"; };
    s.createSheetForm = [&run] { run.calls << "sheetForm"; };
    s.runEventLoop = [&run] {
        run.calls << "loop";
        run.mainExistedDuringLoop = TfMain::instance() != nullptr;
        // The loop's 7 is what a normal start reports as its exit code.
        return 7;
    };
    return s;
}

// This is the prefix shared by every case that passes the uniqueness check.
const QStringList kBeforeLogin{"unique", "direct2d", "style", "splash", "status:Conectando-se ao servidor ...",
                               "login"};
// The splash is shown a second time, with a new status, right before the update.
const QStringList kUpdate{"splash", "status:Verificando atualizações ...", "update"};

} // namespace

TEST(Startup, RunsItsStagesInOrderAndStopsWhereItMust)
{
    const Case cases[] = {
        {"second copy", false, true, false, false, TStartupOutcome::soAlreadyRunning, 0,
         {"unique", "message:O Lumivista já está em execução."}},
        {"login refused", true, false, false, false, TStartupOutcome::soLoginRefused, 0,
         kBeforeLogin + QStringList{"closeSplash"}},
        {"self-update", true, true, true, false, TStartupOutcome::soUpdated, 0, kBeforeLogin + kUpdate},
        {"catalog fails", true, true, false, true, TStartupOutcome::soFailed, 1,
         kBeforeLogin + kUpdate
             + QStringList{"cleanTemp", "catalog", "closeSplash", "message:Ocorreu um erro ao abrir o banco de dados."}},
        {"normal start", true, true, false, false, TStartupOutcome::soFinished, 7,
         kBeforeLogin + kUpdate
             + QStringList{"cleanTemp", "catalog", "main", "sendManager", "sheetForm", "closeSplash", "loop"}},
        // The housekeeping of temp/ never stops a start, nor says anything.
        {"cleaning fails", true, true, false, false, TStartupOutcome::soFinished, 7,
         kBeforeLogin + kUpdate
             + QStringList{"cleanTemp", "catalog", "main", "sendManager", "sheetForm", "closeSplash", "loop"},
         true},
    };
    TempProgramFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bolupdBin = true; // left over from nothing: start-up clears it first
        Started run;
        const TStartupResult r = runStartup(fakeSteps(run, c));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(run.calls, c.calls);
        // A main window exists after the run exactly when "main" is among the expected calls.
        const bool windowsMade = c.calls.contains("main");
        EXPECT_EQ(run.main != nullptr, windowsMade);
        // Only a normal finish runs the loop, so only that case sees TfMain::instance() set during
        // it.
        EXPECT_EQ(run.mainExistedDuringLoop, c.outcome == TStartupOutcome::soFinished);
    }
}

TEST(Startup, StagesThatDoNotExistYetAreSkipped)
{
    TempProgramFolder folder;
    Started run;
    const Case c{"bare", true, true, false, false, TStartupOutcome::soFinished, 7, {}};
    TStartupSteps s = fakeSteps(run, c);
    // Steps set to null are left out of the call order. The second splash and the update status
    // are still shown even though updateNow is null.
    s.updateNow = nullptr;
    s.cleanTempFolder = nullptr;
    s.createCatalog = nullptr;
    s.createSendManager = nullptr;
    s.createSheetForm = nullptr;
    const TStartupResult r = runStartup(s);
    EXPECT_EQ(r.outcome, TStartupOutcome::soFinished);
    const QStringList expected =
        kBeforeLogin + QStringList{"splash", "status:Verificando atualizações ...", "main", "closeSplash", "loop"};
    EXPECT_EQ(run.calls, expected);
    EXPECT_TRUE(run.mainExistedDuringLoop);
}
