#pragma once

#include <functional>

// The composers call ExiteUmNovoPedido after they have stored a new order, so that the send
// queue reloads itself. The send manager installs the handler when it is created; before that
// (and in tests that have no queue) the call does nothing.
void ExiteUmNovoPedido();
void setNewOrderHandler(std::function<void()> handler);
