#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away PostgreSQL cluster for tests: initdb and pg_ctl in a temporary folder, listening on
// a free port of 127.0.0.1 only (trust logins, no fsync), stopped and removed with the object.
// PostgreSQL refuses to run as root: as root it runs as the unprivileged `postgres` user that the
// Debian package creates, in a folder that user owns.
//
//   if (const QString why = PostgresCluster::unavailable(); !why.isEmpty()) GTEST_SKIP() << why;
//   PostgresCluster pg;
//   pg.start();                          // throws std::runtime_error with the server's log
//   const QString url = pg.createDatabase("lab");   // postgresql://lab@127.0.0.1:PORT/lab
class PostgresCluster
{
public:
    // Why no cluster can be started here (the packages postgresql and libqt6sql6-psql, which
    // scripts/install-deps installs, are missing); empty when one can.
    static QString unavailable();

    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    void start();
    void stop();
    int port() const { return m_port; }
    // Creates the database; answers its URL for labserver --database.
    QString createDatabase(const QString &name);

private:
    QString run(const QString &program, const QStringList &args, int timeoutMs = 120000);

    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    bool m_running = false;
};
