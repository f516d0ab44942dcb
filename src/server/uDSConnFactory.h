#pragma once

#include "DBXConnection.h"

#include <QDateTime>
#include <QString>
#include <memory>

// Every conversation with the order server goes through a factory made for one user. It opens at
// most one connection on demand, says whether that connection is usable now, and hands it to the
// server-method proxy. Three states: without a connection, connection closed, connection open.
//
//   - Without a connection, a new set-up (settings read at that moment: "server01" of
//     "servidores.ini", "Porta" of "lumivista.ini") is tried only when more than 20 whole seconds
//     have passed since the last one began; a failed set-up leaves the factory without one.
//   - A closed connection is reopened under the same rule; a failed reopening leaves the time of
//     the last try alone, so the next call tries again.
//   - An open connection is checked with a Ping; a failed Ping closes it.
//
// Time comes from clockNow(). A failed set-up answers false, never an exception; credentialsRefused()
// then tells a server that refused the user and password (it answered 401) from one that did not
// answer. A factory and its connection belong to the thread that made them.
class TDSConnFactory
{
public:
    TDSConnFactory(const QString &user, const QString &password);
    ~TDSConnFactory();
    TDSConnFactory(const TDSConnFactory &) = delete;
    TDSConnFactory &operator=(const TDSConnFactory &) = delete;

    bool isConnected();
    // The open connection's channel, for the proxy; nullptr when isConnected() answers false.
    TDBXConnection *getDBXConn();
    // Closes and frees the connection.
    void close();

    TDBXConnection *Connection() const { return FConnection.get(); }

    // True when the last set-up or reopening failed because the server refused the credentials.
    bool credentialsRefused() const { return FRefused; }

    // How a connection of this user reaches the server, from the settings as they are now.
    static TDBXConnectionParams params(const QString &user, const QString &password);

private:
    bool tooSoon(const QDateTime &now) const;

    QDateTime FLastTry; // invalid until the first set-up
    QString FUser;
    QString FPassword;
    std::unique_ptr<TDBXConnection> FConnection;
    bool FRefused = false;
};
