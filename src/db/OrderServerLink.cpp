/*
 * Keeps the server link's installed answers and any test replacements behind one mutex. Each query
 * picks the replacement when one is set, else the installed member, and answers an empty code, an
 * empty customer or Unreachable when neither is set.
 */
#include "OrderServerLink.h"

#include <QMutex>

namespace {

QMutex g_mutex;
TOrderServerLink g_link;                        // installed by the server link
std::function<QString()> g_userCode;            // a test's replacement
std::function<ServerCancelResult(int)> g_cancel; // a test's replacement

// Copies the chosen function while the lock is held and returns the copy, so the caller runs it
// after the lock is released. A provider that calls back into these functions therefore does not
// block on the mutex.
template <typename F>
F pick(const F &replacement, const F &installed)
{
    QMutexLocker lock(&g_mutex);
    return replacement ? replacement : installed;
}

} // namespace

void setOrderServerLink(TOrderServerLink link)
{
    QMutexLocker lock(&g_mutex);
    g_link = std::move(link);
}

QString loggedInUserCode()
{
    const auto provider = pick(g_userCode, g_link.loggedInUserCode);
    return provider ? provider() : QString();
}

void setLoggedInUserCodeProvider(std::function<QString()> provider)
{
    QMutexLocker lock(&g_mutex);
    g_userCode = std::move(provider);
}

TDadosCliente loggedInCustomer()
{
    // There is no test replacement for the customer, so an empty function makes pick answer the
    // installed member.
    const auto provider = pick(std::function<TDadosCliente()>(), g_link.loggedInCustomer);
    return provider ? provider() : TDadosCliente();
}

ServerCancelResult cancelOrderOnServer(int idRemoto)
{
    const auto handler = pick(g_cancel, g_link.cancelOrderOnServer);
    return handler ? handler(idRemoto) : ServerCancelResult::Unreachable;
}

void setCancelOrderOnServerHandler(std::function<ServerCancelResult(int)> handler)
{
    QMutexLocker lock(&g_mutex);
    g_cancel = std::move(handler);
}
