#include "uStartup.h"

#include "LvError.h"

#include <exception>

bool bolupdBin = false;

namespace {

template<typename F, typename... Args>
void runIf(const F &f, Args &&...args)
{
    if (f)
        f(std::forward<Args>(args)...);
}

} // namespace

TStartupResult runStartup(const TStartupSteps &steps)
{
    bolupdBin = false;

    if (steps.isUniqueInstance && !steps.isUniqueInstance()) {
        runIf(steps.showMessage, QStringLiteral("O Lumivista já está em execução."));
        return {TStartupOutcome::soAlreadyRunning, 0};
    }

    try {
        runIf(steps.loadDirect2D);
        runIf(steps.loadStyle);
        runIf(steps.prepareDatabase);

        runIf(steps.showSplash);
        runIf(steps.setSplashStatus, QStringLiteral("Conectando-se ao servidor ..."));
        if (!steps.login || !steps.login()) {
            runIf(steps.closeSplash);
            return {TStartupOutcome::soLoginRefused, 0};
        }

        runIf(steps.showSplash);
        runIf(steps.setSplashStatus, QStringLiteral("Verificando atualizações ..."));
        runIf(steps.updateNow, bolupdBin);
        if (bolupdBin)
            return {TStartupOutcome::soUpdated, 0};

        runIf(steps.createCatalog);
        runIf(steps.createMainWindow);
        runIf(steps.createSendManager);
        runIf(steps.createSheetForm);
    } catch (const ELumivista &e) {
        runIf(steps.closeSplash);
        runIf(steps.showMessage, e.message());
        return {TStartupOutcome::soFailed, 1};
    } catch (const std::exception &e) {
        runIf(steps.closeSplash);
        runIf(steps.showMessage, QString::fromLocal8Bit(e.what()));
        return {TStartupOutcome::soFailed, 1};
    }

    runIf(steps.closeSplash);
    const int code = steps.runEventLoop ? steps.runEventLoop() : 0;
    return {TStartupOutcome::soFinished, code};
}
