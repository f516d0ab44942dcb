/*
 * Implements the factory's three states in isConnected (no connection, closed, open), each of
 * which answers false on failure rather than raising.
 */
#include "uDSConnFactory.h"

#include "Clock.h"
#include "uTools.h"

#include <exception>

TDSConnFactory::TDSConnFactory(const QString &user, const QString &password)
    : FUser(user), FPassword(password)
{
}

TDSConnFactory::~TDSConnFactory()
{
    close();
}

TDBXConnectionParams TDSConnFactory::params(const QString &user, const QString &password)
{
    TDBXConnectionParams p;
    p.hostName = getServerHost();
    p.port = getServerPort();
    p.scheme = getServerScheme();
    p.caFile = getServerCaFile();
    // The setting is in seconds: 30 becomes 30000 ms.
    p.callTimeoutMs = getServerCallTimeout() * 1000;
    p.user = user;
    p.password = password;
    p.binVersion = getVersion();
    p.connectTimeoutMs = 5000;
    return p;
}

bool TDSConnFactory::tooSoon(const QDateTime &now) const
{
    if (!FLastTry.isValid())
        return false;
    // Whole seconds in either direction: 20.9 s since the last try still counts as too soon, and
    // 21.0 s does not.
    const qint64 wholeSeconds = qAbs(FLastTry.msecsTo(now)) / 1000;
    return wholeSeconds <= 20;
}

bool TDSConnFactory::isConnected()
{
    const QDateTime now = clockNow();
    if (!FConnection) {
        if (tooSoon(now))
            return false;
        // Stamped before the attempt, so a failed set-up also waits out the 20 seconds.
        FLastTry = now;
        try {
            FConnection = std::make_unique<TDBXConnection>(params(FUser, FPassword));
            // Cleared before each attempt, so only this attempt's refusal is remembered.
            FRefused = false;
            FConnection->open();
            return true;
        } catch (const ECredenciaisRecusadas &) {
            FConnection.reset();
            FRefused = true;
            return false;
        } catch (const std::exception &) {
            FConnection.reset();
            return false;
        }
    }
    if (!FConnection->connected()) {
        if (tooSoon(now))
            return false;
        try {
            FRefused = false;
            FConnection->open();
            // Stamped only once open returns without raising.
            FLastTry = clockNow();
            return FConnection->connected();
        } catch (const ECredenciaisRecusadas &) {
            FRefused = true;
            return false;
        } catch (const std::exception &) {
            return false;
        }
    }
    try {
        TDSServerMethodCommand ping(*FConnection, QStringLiteral("Ping"));
        ping.execute({});
        return true;
    } catch (const std::exception &) {
        // A failed Ping closes the connection but keeps it, so the next call takes the reopening
        // path.
        FConnection->close();
        return false;
    }
}

TDBXConnection *TDSConnFactory::getDBXConn()
{
    return isConnected() ? FConnection.get() : nullptr;
}

void TDSConnFactory::close()
{
    if (FConnection)
        FConnection->close();
    FConnection.reset();
}
