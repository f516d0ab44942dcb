#pragma once

#include <QString>
#include <functional>

// What the order store needs from the server link and the session. By default they ask the active
// session (uSession.h) and the order server; tests replace them with setters. Both may be called
// from any thread.

// The logged-in customer's code; empty when nobody is logged in.
QString loggedInUserCode();
// Replaces loggedInUserCode() (nullptr restores the built-in answer).
void setLoggedInUserCodeProvider(std::function<QString()> provider);

enum class ServerCancelResult {
    Unreachable, // no connection to the server
    Accepted,    // the server cancelled its copy of the order
    Refused      // the server answered but did not cancel it
};

// Asks the server to cancel its order number idRemoto (status "X" on the server), with the
// logged-in customer's credentials. A server-side failure raises ELumivista.
ServerCancelResult cancelOrderOnServer(int idRemoto);
// Replaces cancelOrderOnServer() (nullptr restores the built-in answer).
void setCancelOrderOnServerHandler(std::function<ServerCancelResult(int)> handler);
