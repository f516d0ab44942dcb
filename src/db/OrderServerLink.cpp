#include "OrderServerLink.h"

#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uSession.h"

#include <QMutex>

namespace {

QMutex g_mutex;
std::function<QString()> g_userCode;
std::function<ServerCancelResult(int)> g_cancel;

} // namespace

QString loggedInUserCode()
{
    std::function<QString()> provider;
    {
        QMutexLocker lock(&g_mutex);
        provider = g_userCode;
    }
    if (provider)
        return provider();
    // The active session's user, once authenticated (online or from the remembered session).
    // The session is not made here: loading an order must never start a login.
    const TSession *session = TActiveSession::Current();
    return session && session->isAuth() ? session->User() : QString();
}

void setLoggedInUserCodeProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&g_mutex);
    g_userCode = std::move(provider);
}

ServerCancelResult cancelOrderOnServer(int idRemoto)
{
    std::function<ServerCancelResult(int)> handler;
    {
        QMutexLocker lock(&g_mutex);
        handler = g_cancel;
    }
    if (handler)
        return handler(idRemoto);
    // A connection of its own with the session's credentials; without a session there is no one
    // to cancel for. UpdateStatus failing on the server raises ELumivista to the caller.
    const TSession *session = TActiveSession::Current();
    if (!session || session->User().isEmpty())
        return ServerCancelResult::Unreachable;
    TDSConnFactory factory(session->User(), session->Password());
    TDBXConnection *conn = factory.getDBXConn();
    if (!conn)
        return ServerCancelResult::Unreachable;
    TfrmServerMethodsClient proxy(conn, false);
    return proxy.UpdateStatus(idRemoto, QStringLiteral("X")) ? ServerCancelResult::Accepted
                                                             : ServerCancelResult::Refused;
}

void setCancelOrderOnServerHandler(std::function<ServerCancelResult(int)> handler)
{
    QMutexLocker lock(&g_mutex);
    g_cancel = std::move(handler);
}
