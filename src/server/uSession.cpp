/*
 * Keeps the process's single session in g_active and each TSession's fields behind its own FMutex.
 * TActiveSession::Session() creates the session on first use, installs the order-server callbacks
 * once, then runs restoreRemembered. restoreRemembered tries doLogin with the saved credentials
 * and falls back to an offline session while the last login is recent enough. doLogin and doLogoff
 * update fields under FMutex, release it for the server and file work, and save through
 * writeConfigFile. The callbacks given to the order code read g_active only under g_activeMutex
 * and never create a session.
 */
#include "uSession.h"

#include "Clock.h"
#include "OrderServerLink.h"
#include "ProgramFolder.h"
#include "SessionFile.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uTools.h"

#include <cmath>
#include <exception>

namespace {

std::mutex g_activeMutex;
// Close() resets it and the next Session() rebuilds it; every access in this file holds
// g_activeMutex.
std::unique_ptr<TSession> g_active;

constexpr int kOfflineDays = 15;

// What the order store and the binding sheets ask of the session and the server (OrderServerLink.h).
// The session is never made here: loading an order must never start a login.
void installOrderServerLink()
{
    TOrderServerLink link;
    // The active session's user, once authenticated (online or from the remembered session).
    link.loggedInUserCode = [] {
        std::lock_guard lock(g_activeMutex);
        // A session restored offline counts too, because restoreRemembered also sets FAuth there.
        return g_active && g_active->isAuth() ? g_active->User() : QString();
    };
    link.loggedInCustomer = [] {
        std::lock_guard lock(g_activeMutex);
        return g_active ? g_active->DadosCliente() : TDadosCliente();
    };
    // A connection of its own with the session's credentials; without a session there is no one
    // to cancel for. UpdateStatus failing on the server raises ELumivista to the caller.
    link.cancelOrderOnServer = [](int idRemoto) {
        QString user, password;
        {
            std::lock_guard lock(g_activeMutex);
            if (!g_active || g_active->User().isEmpty())
                return ServerCancelResult::Unreachable;
            // The credentials are copied under the lock, so the connection below opens without
            // holding g_activeMutex.
            user = g_active->User();
            password = g_active->Password();
        }
        TDSConnFactory factory(user, password);
        TDBXConnection *conn = factory.getDBXConn();
        if (!conn)
            return ServerCancelResult::Unreachable;
        TfrmServerMethodsClient proxy(conn, false);
        return proxy.UpdateStatus(idRemoto, QStringLiteral("X")) ? ServerCancelResult::Accepted
                                                                 : ServerCancelResult::Refused;
    };
    setOrderServerLink(std::move(link));
}

// The customer data of the server, or an empty record when it cannot be had.
TDadosCliente fetchDadosCliente(const QString &user, const QString &password)
{
    // Any std::exception from the connection or the call is swallowed, so a login succeeds even
    // when the customer data cannot be read.
    try {
        TDSConnFactory factory(user, password);
        if (TDBXConnection *conn = factory.getDBXConn()) {
            TfrmServerMethodsClient proxy(conn, false);
            if (ProxyPtr<TDadosCliente> d = proxy.DadosCliente())
                return *d;
        }
    } catch (const std::exception &) {
    }
    return {};
}

} // namespace

TSession::TSession() : FConfigFile(ProgramFolder::file(LvFiles::kSession)) {}

QString TSession::User() const
{
    std::lock_guard lock(FMutex);
    return FUser;
}

QString TSession::Password() const
{
    std::lock_guard lock(FMutex);
    return FPassword;
}

double TSession::LastLogin() const
{
    std::lock_guard lock(FMutex);
    return FLastLogin;
}

bool TSession::isAuth() const
{
    std::lock_guard lock(FMutex);
    return FAuth;
}

bool TSession::isOffline() const
{
    std::lock_guard lock(FMutex);
    return FOffline;
}

TDadosCliente TSession::DadosCliente() const
{
    std::lock_guard lock(FMutex);
    return FDadosCliente;
}

bool TSession::doLogin(const QString &User, const QString &Password, bool Lembrar)
{
    TDSConnFactory factory(User, Password);
    {
        std::lock_guard lock(FMutex);
        // The credentials are stored before the connection check, so after a refused login User()
        // and Password() hold the tried values while isAuth() and isOffline() are false.
        FAuth = false;
        FOffline = false;
        FUser = User;
        FPassword = Password;
    }
    if (!factory.isConnected())
        return false;

    // Runs without FMutex held, so User() and Password() on other threads are not blocked by the
    // server call.
    const TDadosCliente dados = fetchDadosCliente(User, Password);
    {
        std::lock_guard lock(FMutex);
        FLastLogin = toDelphiDateTime(clockNow());
        FDadosCliente = dados;
    }
    // FAuth becomes true only after the file write has been attempted; a write failure is
    // swallowed inside writeConfigFile.
    writeConfigFile();
    {
        std::lock_guard lock(FMutex);
        FAuth = true;
    }
    setLembrar(Lembrar ? QStringLiteral("S") : QStringLiteral("N"));
    return true;
}

void TSession::doLogoff()
{
    {
        std::lock_guard lock(FMutex);
        FUser.clear();
        FPassword.clear();
        FLastLogin = 0;
        // Only the customer's code and name are cleared, not the whole record.
        FDadosCliente.setCodigo(QString());
        FDadosCliente.setNome(QString());
        FAuth = false;
        FOffline = false;
    }
    writeConfigFile();
}

void TSession::writeConfigFile()
{
    SessionRecord r;
    {
        std::lock_guard lock(FMutex);
        r = {FUser, FPassword, FLastLogin, FDadosCliente.Codigo(), FDadosCliente.Nome()};
    }
    try {
        SessionFile::write(FConfigFile, r);
    } catch (const std::exception &) {
        // The login stands; it is only not remembered for the next start.
    }
}

void TSession::restoreRemembered()
{
    // Only an explicit "S" restores anything; any other value leaves the session empty and not
    // authenticated.
    if (getLembrar() != QLatin1String("S"))
        return;
    const std::optional<SessionRecord> saved = SessionFile::read(FConfigFile);
    if (!saved)
        return;
    // A successful online login saves the file again and keeps Lembrar at "S".
    if (doLogin(saved->user, saved->password, true))
        return;
    // Counts whole days between now and the last login, in either direction. With a last login of
    // 10.75 and now 25.5, floor(14.75) = 14 is accepted; with now 25.75, the result is 15 and is
    // rejected.
    const double days = std::floor(std::fabs(toDelphiDateTime(clockNow()) - saved->lastLogin));
    if (days >= kOfflineDays)
        return;
    std::lock_guard lock(FMutex);
    FUser = saved->user;
    FPassword = saved->password;
    FLastLogin = saved->lastLogin;
    // This is a fresh record holding only the saved code and name, since the server's customer
    // data cannot be fetched.
    FDadosCliente = TDadosCliente();
    FDadosCliente.setCodigo(saved->codigo);
    FDadosCliente.setNome(saved->nome);
    FAuth = true;
    FOffline = true;
}

TSession &TActiveSession::Session()
{
    std::lock_guard lock(g_activeMutex);
    if (!g_active) {
        static std::once_flag linked;
        // installOrderServerLink runs only once per process, even when Close() and Session() build
        // several sessions.
        std::call_once(linked, installOrderServerLink);
        g_active = std::make_unique<TSession>();
        g_active->restoreRemembered();
    }
    return *g_active;
}

TSession *TActiveSession::Current()
{
    std::lock_guard lock(g_activeMutex);
    return g_active.get();
}

void TActiveSession::Close()
{
    std::lock_guard lock(g_activeMutex);
    g_active.reset();
}
