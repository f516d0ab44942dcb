#pragma once

#include "TDadosCliente.h"

#include <QString>
#include <memory>
#include <mutex>

// The user's session: the code and password every server connection authenticates with, the
// moment of the last successful login and the customer's data. A successful login is written to
// the session file "lumivista.cfg" (see SessionFile.h) and, when the user asked to be remembered
// ("Lembrar" = "S"), restores itself at the next start; without the server a remembered session
// stays usable for fewer than 15 whole days after its last successful login (by clockNow()).
//
// Created, logged in and logged off on the user-interface thread; User() and Password() may be
// read from any thread.
class TSession
{
public:
    TSession();

    QString User() const;
    QString Password() const;
    double LastLogin() const;  // days since 30 December 1899; 0 when never
    bool isAuth() const;
    TDadosCliente DadosCliente() const;
    bool isOffline() const;    // authenticated from the session file, without the server

    // True when the server accepted the user: then the customer data is fetched, the session file
    // written and "Lembrar" set to "S" or "N".
    bool doLogin(const QString &User, const QString &Password, bool Lembrar);
    // Forgets the user and writes a session file with empty values ("Lembrar" is left alone).
    void doLogoff();

    // The remembered login made when the session is created (TActiveSession::Session()).
    void restoreRemembered();

    QString configFile() const { return FConfigFile; }

private:
    void writeConfigFile();

    mutable std::mutex FMutex;
    QString FUser;
    QString FPassword;
    double FLastLogin = 0;
    QString FConfigFile;
    bool FAuth = false;
    bool FOffline = false;
    TDadosCliente FDadosCliente;
};

// The one session of the process.
class TActiveSession
{
public:
    // Creates the session on first use (which may log in by itself from the session file).
    static TSession &Session();
    // The session when one exists, without making it (nullptr otherwise): for code deep in the
    // core that must not start a login as a side effect.
    static TSession *Current();
    // Frees the session; the next Session() makes a new one, as a new start would.
    static void Close();
};
