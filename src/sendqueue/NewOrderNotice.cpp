/*
 * Holds one replaceable callback behind a mutex; the notice copies it and calls it after
 * unlocking, so the handler may itself call setNewOrderHandler without deadlock.
 */
#include "NewOrderNotice.h"

#include <QMutex>

namespace {
QMutex g_mutex;
std::function<void()> g_handler;
} // namespace

void ExiteUmNovoPedido()
{
    std::function<void()> h;
    {
        QMutexLocker lock(&g_mutex);
        h = g_handler;
    }
    if (h)
        h();
}

void setNewOrderHandler(std::function<void()> handler)
{
    QMutexLocker lock(&g_mutex);
    g_handler = std::move(handler);
}
