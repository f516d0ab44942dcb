#pragma once

#include "TDadosCliente.h"

#include <QString>
#include <functional>

// What the order store and the binding sheets need from the logged-in session and the order
// server, without knowing either: the server link installs its answers (setOrderServerLink) when
// the session is made; until then there is nobody logged in and no server to ask. Tests replace
// single answers with the setters below. Every function may be called from any thread.

enum class ServerCancelResult {
    Unreachable, // no connection to the server
    Accepted,    // the server cancelled its copy of the order
    Refused      // the server answered but did not cancel it
};

// The answers the server link gives; an empty member answers as if nobody were logged in.
struct TOrderServerLink
{
    std::function<QString()> loggedInUserCode;
    std::function<TDadosCliente()> loggedInCustomer;
    std::function<ServerCancelResult(int)> cancelOrderOnServer;
};
void setOrderServerLink(TOrderServerLink link);

// The logged-in customer's code; empty when nobody is logged in.
QString loggedInUserCode();
// Replaces loggedInUserCode() (nullptr restores the server link's answer).
void setLoggedInUserCodeProvider(std::function<QString()> provider);

// The logged-in customer's data (all empty when nobody is logged in).
TDadosCliente loggedInCustomer();

// Asks the server to cancel its order number idRemoto (status "X" on the server), with the
// logged-in customer's credentials. A server-side failure raises ELumivista.
ServerCancelResult cancelOrderOnServer(int idRemoto);
// Replaces cancelOrderOnServer() (nullptr restores the server link's answer).
void setCancelOrderOnServerHandler(std::function<ServerCancelResult(int)> handler);
