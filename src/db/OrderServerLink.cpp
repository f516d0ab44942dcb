#include "OrderServerLink.h"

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
    return QString();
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
    return ServerCancelResult::Unreachable;
}

void setCancelOrderOnServerHandler(std::function<ServerCancelResult(int)> handler)
{
    QMutexLocker lock(&g_mutex);
    g_cancel = std::move(handler);
}
