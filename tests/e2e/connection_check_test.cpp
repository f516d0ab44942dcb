// The connection check against real faults on the way to a labserver on 127.0.0.1: a name that
// does not resolve, a closed port, a wrong password, a server that accepts and never answers, a
// TLS certificate made for another name. Each fault is reported at its own step, with advice,
// and the steps after it are not run; the command-line form answers the exit code.
#include "ConnectionCheck.h"
#include "DbTestSupport.h"
#include "IniFile.h"
#include "LabServerProcess.h"
#include "NetFaults.h"
#include "ProgramFolder.h"
#include "QueueConnectionCheck.h"
#include "SendQueueTestSupport.h"
#include "SessionFile.h"
#include "uDSConnFactory.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using R = TPassoVerificacao::Resultado;

// Starts a labserver for each test and points the program's settings at it. Cases then change the
// settings to inject faults.
class ConnectionCheckE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        srv.start();
        srv.pointProgramAt();
    }
    // Server list and program settings files in the program folder, edited by the cases.
    static QString servers() { return ProgramFolder::file(QStringLiteral("servidores.ini")); }
    static QString settings() { return ProgramFolder::file(QStringLiteral("lumivista.ini")); }

    TResultadoVerificacao check(const QString &password)
    {
        TVerificacaoConexao v;
        // Test values: a 2 MiB test upload and a queue of one order with 50 MiB. The report must
        // show that queue as "1 pedido com 50,0 MB".
        v.params = TDSConnFactory::params(srv.user(), password);
        v.bytesTeste = 2 * 1024 * 1024;
        v.pedidosFila = 1;
        v.bytesFila = 50 * 1024 * 1024;
        return verificarConexao(v);
    }
    // The first failing step; every step after it is left unchecked.
    static QString failedStep(const TResultadoVerificacao &r)
    {
        QString failed;
        for (const TPassoVerificacao &p : r.passos) {
            // Once a failure is found, every later step must be NaoVerificado. So the returned
            // name is both the first failure and proof that nothing ran after it.
            if (!failed.isEmpty()) {
                EXPECT_EQ(p.resultado, R::NaoVerificado) << p.nome.toStdString() << " ran after " << failed.toStdString();
            } else if (p.resultado == R::Falha) {
                failed = p.nome;
                EXPECT_FALSE(p.conselho.isEmpty()) << "a failure says what to do";
            }
        }
        return failed;
    }

    TempDatabase db;
    LabServerProcess srv;
};

TEST_F(ConnectionCheckE2E, EachFaultIsReportedAtItsOwnStep)
{
    // Accepts connections but never answers; used by the timeout case.
    SilentServer silent;
    int closedPort = 0;
    { // a port that was free a moment ago, its listener closed again
        // Binds a socket to port 0 on loopback, so the system picks a free port. getsockname reads
        // which one, and the socket is closed without listening, so connecting to it is refused.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        closedPort = ntohs(a.sin_port);
        ::close(fd);
    }
    struct Case
    {
        const char *name;
        std::function<void()> setUp;
        QString password; // empty: the right one
        QString failed;   // the step that fails, empty when none
        QString detail;   // a piece of its detail
    } cases[] = {
        {"everything in order", [] {}, {}, {}, {}},
        {"a name that does not resolve",
         [] { IniFile::writeString(servers(), "Servidores", "server01", "servidor-inexistente.invalid"); }, {},
         "Nome do servidor", "servidor-inexistente.invalid"},
        {"a closed port", [&] { IniFile::writeInteger(settings(), "Servidor", "Porta", closedPort); }, {},
         QStringLiteral("Conexão à porta %1").arg(closedPort), "recusada"},
        {"a wrong password", [] {}, "errada", "Código e senha", "recusou"},
        {"a server that never answers",
         [&] {
             IniFile::writeInteger(settings(), "Servidor", "Porta", silent.port());
             IniFile::writeInteger(settings(), "Servidor", "TempoLimite", 1);
         },
         {}, "Código e senha", "não respondeu em 1 s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the server settings and a 30 s timeout before each case, undoing what the
        // previous case's setUp wrote.
        srv.pointProgramAt();
        IniFile::writeInteger(settings(), "Servidor", "TempoLimite", 30);
        c.setUp();
        // An empty case password means the server's real password.
        const TResultadoVerificacao r = check(c.password.isEmpty() ? srv.password() : c.password);
        EXPECT_EQ(failedStep(r), c.failed);
        // The overall result is ok exactly when no step failed.
        EXPECT_EQ(r.ok(), c.failed.isEmpty());
        for (const TPassoVerificacao &p : r.passos)
            if (p.nome == c.failed)
                EXPECT_TRUE(p.detalhe.contains(c.detail)) << p.detalhe.toStdString();
        const QString report = textoRelatorio(r);
        // Checked for every case, including failures.
        EXPECT_FALSE(report.contains(srv.password())) << "the password never appears in the report";
        if (c.failed.isEmpty()) {
            EXPECT_GT(r.bytesPorSegundo, 0);
            EXPECT_TRUE(report.contains("[OK] Velocidade de envio")) << report.toStdString();
            EXPECT_TRUE(report.contains("[OK] Tempo estimado da fila: 1 pedido com 50,0 MB a enviar")) << report.toStdString();
        } else {
            EXPECT_TRUE(report.contains("[FALHA] " + c.failed)) << report.toStdString();
            EXPECT_TRUE(report.contains("O que fazer: ")) << report.toStdString();
        }
    }
    // Only the first case gets past authentication to the upload test, so the server sees one
    // TesteEnvio in all.
    EXPECT_EQ(srv.calls().value("TesteEnvio").toInt(), 1) << "only the check that got that far uploads";
}

TEST_F(ConnectionCheckE2E, AQueueThatCannotBeReadIsNotReportedAsEmpty)
{
    // Stores an order so the database file exists. Its full bytes are then read, so one case can
    // write back a prefix of them.
    storePrintOrder(db, QStringLiteral("13122026100000"), {300000});
    QFile file(db.databaseFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    struct Case
    {
        const char *name;
        QByteArray contents;
    } cases[] = {
        {"a file that is no database", QByteArray(64 * 1024, 'x')},
        {"a database cut short by an interrupted copy", whole.left(4096)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites the database with each case's contents before the check runs.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.contents), c.contents.size());
        file.close();
        const TRelatorioConexao r = verificarConexaoAtual(srv.user(), srv.password());
        const QString report = r.texto;
        // The report must not call the queue empty, and must say that it could not be read.
        EXPECT_FALSE(report.contains("vazia")) << report.toStdString();
        EXPECT_TRUE(report.contains("[--] Tempo estimado da fila: A fila de envio não pôde ser lida")) << report.toStdString();
        EXPECT_TRUE(report.contains("[OK] Velocidade de envio")) << "the connection itself was checked";
        // An unreadable queue leaves only the estimate blank; the overall result still passes.
        EXPECT_TRUE(r.ok) << "the connection is in order; only the estimate is missing";
        EXPECT_FALSE(report.contains(srv.password()));
    }
}

TEST_F(ConnectionCheckE2E, ACertificateForAnotherNameFailsTheSecureStep)
{
    QTemporaryDir certs;
    const QString cert = certs.filePath("lab.pem"), key = certs.filePath("lab.key");
    QProcess openssl;
    // A self-signed certificate whose only name is outro.exemplo, so it cannot match the address
    // the program connects to.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                              "/CN=outro.exemplo", "-addext", "subjectAltName=DNS:outro.exemplo", "-keyout", key,
                              "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    // A second labserver serving TLS with that certificate.
    LabServerProcess tls({"--cert", cert, "--key", key});
    tls.start();
    tls.pointProgramAt();
    IniFile::writeString(servers(), "Servidores", "Protocolo", "https");
    // The same certificate is given as the CA, so the only mismatch is the name.
    IniFile::writeString(servers(), "Servidores", "CertificadoCA", cert);

    TVerificacaoConexao v;
    v.params = TDSConnFactory::params(tls.user(), tls.password());
    const TResultadoVerificacao r = verificarConexao(v);
    EXPECT_EQ(failedStep(r), "Conexão segura (TLS)");
    ASSERT_GE(r.passos.size(), 3u);
    // Step 1, the port, must pass, and step 2 must fail with "não foi aceito".
    EXPECT_EQ(r.passos[1].resultado, R::Ok) << "the port answers; only the certificate is wrong";
    EXPECT_TRUE(r.passos[2].detalhe.contains("não foi aceito")) << r.passos[2].detalhe.toStdString();
}

TEST_F(ConnectionCheckE2E, TheCommandLineReportsEachStepAndAnswersTheExitCode)
{
    // The program itself, run from this program folder (it finds its settings beside itself).
    const QString exe = db.file("lumivista");
    // A hard link places the program in the temporary folder, where it finds the settings and
    // session files written beside it.
    ASSERT_EQ(::link(LV_PROGRAM_EXE, QFile::encodeName(exe).constData()), 0) << "hard link of the program";
    SessionFile::write(db.file("lumivista.cfg"), SessionRecord{srv.user(), srv.password(), 0, srv.user(), "Maria"});
    // An order of 300000 bytes, which the report must show as "0,3 MB".
    storePrintOrder(db, QStringLiteral("13122026100000"), {300000});
    struct Case
    {
        const char *name;
        int port;
        int exitCode;
        const char *expected;
    } cases[] = {
        {"a server in order", srv.port(), 0, "Conexão com o servidor em ordem."},
        {"a closed port", 1, 1, "[FALHA] Conexão à porta 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IniFile::writeInteger(settings(), "Servidor", "Porta", c.port);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(exe, {"--check-connection"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), c.exitCode) << out.toStdString();
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.expected))) << out.toStdString();
        EXPECT_FALSE(out.contains(srv.password()));
        if (c.exitCode == 0)
            EXPECT_TRUE(out.contains("[OK] Tempo estimado da fila: 1 pedido com 0,3 MB a enviar")) << out.toStdString();
    }
}

} // namespace
