/*
 * Runs the connection check as a fixed sequence of steps: name lookup, TCP connect, TLS handshake,
 * an authenticated Ping, a measured upload and a queue-time estimate. Each step is recorded
 * through one local helper, which also passes it to the caller's callback as it ends. A failed
 * step clears a shared flag, and each later network step is then recorded as not verified instead
 * of being tried. Every branch records a step under each name, so the list always holds seven
 * entries in the same order. The Ping and the upload share one TDBXConnection, and textoRelatorio
 * turns the finished list into plain text.
 */
#include "ConnectionCheck.h"

#include "LvError.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrl>

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

using R = TPassoVerificacao::Resultado;

// Bytes as MiB with one decimal in Brazilian format: 4194304 bytes gives "4,0" and 1572864 gives
// "1,5".
QString mb(double bytes)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(bytes / (1024.0 * 1024.0), 'f', 1);
}

QString duracao(double segundos)
{
    const qint64 s = qint64(segundos + 0.5);
    if (s < 60)
        return QStringLiteral("cerca de %1 s").arg(s);
    // Whole seconds are rounded half-up to minutes. 59.4 s gives "cerca de 59 s"; 89.6 s rounds to
    // 90 and (90+30)/60 = 2 gives "cerca de 2 min"; 3725 s gives 62 min, shown as "cerca de 1 h 02
    // min" with the minutes zero-padded.
    const qint64 m = (s + 30) / 60;
    if (m < 60)
        return QStringLiteral("cerca de %1 min").arg(m);
    return QStringLiteral("cerca de %1 h %2 min").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// TCP connect, and the TLS handshake with certificate checks when `tls`: libcurl connects and
// stops there (nothing is sent).
CURLcode conectar(const TDBXConnectionParams &p, const QString &host, bool tls, QString *erro)
{
    // Each call uses its own handle and cleans it up before returning, so the port step and the
    // TLS step each open their own connection.
    CURL *c = curl_easy_init();
    if (!c)
        return CURLE_FAILED_INIT;
    // A host containing ':' is taken as an IPv6 address and bracketed so the port can follow it.
    // With tls false the http scheme makes libcurl stop after the TCP connect.
    const QByteArray url = QStringLiteral("%1://%2:%3/").arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                                             host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
                               .arg(p.port)
                               .toUtf8();
    const QByteArray ca = p.caFile.toLocal8Bit();
    // libcurl writes its detailed message here on failure. When it stays empty, the generic text
    // for the code is used instead.
    char buffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(p.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, buffer);
    // Peer and host-name verification stay on, so the TLS step fails when the certificate cannot
    // be verified or does not name the host.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a configured CA file, libcurl's default trust store applies.
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    const CURLcode rc = curl_easy_perform(c);
    if (erro)
        *erro = QString::fromUtf8(buffer[0] ? buffer : curl_easy_strerror(rc));
    curl_easy_cleanup(c);
    return rc;
}

} // namespace

bool TResultadoVerificacao::ok() const
{
    // True only when there is at least one step and none of them failed; steps that were not
    // verified do not count against it.
    for (const TPassoVerificacao &p : passos)
        if (p.resultado == R::Falha)
            return false;
    return !passos.empty();
}

TResultadoVerificacao verificarConexao(const TVerificacaoConexao &v)
{
    TResultadoVerificacao r;
    const TDBXConnectionParams &p = v.params;
    const QUrl url(p.methodsUrl());
    const QString host = url.host();
    // Only the https scheme of the methods URL turns on the TLS step.
    const bool tls = url.scheme() == QLatin1String("https");
    // Cleared by the first failed step. Each later network step checks it and is recorded as not
    // verified instead of being attempted.
    bool seguir = true;

    // Records one step. Advice is kept only for failures, a failure clears seguir, and the
    // callback sees the step after it is already in the list.
    auto passo = [&](const QString &nome, R resultado, const QString &detalhe, const QString &conselho = {}) {
        TPassoVerificacao s{nome, resultado, detalhe, resultado == R::Falha ? conselho : QString()};
        r.passos.push_back(s);
        if (resultado == R::Falha)
            seguir = false;
        if (v.aoConcluirPasso)
            v.aoConcluirPasso(s);
    };
    auto naoVerificado = [&](const QString &nome) {
        passo(nome, R::NaoVerificado, QStringLiteral("Não verificado: um passo anterior falhou."));
    };

    // 1. The server's name.
    const QString nomeDns = QStringLiteral("Nome do servidor");
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *res = nullptr;
        // An empty host fails as an unknown name without a lookup. Only whether the name resolves
        // matters, so the addresses are freed unused.
        const int rc = host.isEmpty() ? EAI_NONAME : getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &res);
        if (res)
            freeaddrinfo(res);
        if (rc == 0)
            passo(nomeDns, R::Ok, QStringLiteral("\"%1\" foi encontrado.").arg(host));
        else
            passo(nomeDns, R::Falha, QStringLiteral("O nome \"%1\" não foi encontrado.").arg(host),
                  QStringLiteral("Verifique se o computador está conectado à internet (abra um site no navegador). "
                                 "Se estiver, confira o endereço do servidor em \"servidores.ini\" (server01) com o "
                                 "suporte do laboratório."));
    }

    // 2. The port.
    const QString nomePorta = QStringLiteral("Conexão à porta %1").arg(p.port);
    if (!seguir) {
        naoVerificado(nomePorta);
    } else {
        QString erro;
        // Plain TCP even when the server uses https, so a blocked port is told apart from a TLS
        // problem in the next step.
        const CURLcode rc = conectar(p, host, false, &erro);
        // A timeout gets its own wording, with the connect limit in whole seconds (2500 ms shows
        // as 2 s). Any other failure shows libcurl's message.
        if (rc == CURLE_OK)
            passo(nomePorta, R::Ok, QStringLiteral("O servidor aceitou a conexão na porta %1.").arg(p.port));
        else
            passo(nomePorta, R::Falha,
                  rc == CURLE_OPERATION_TIMEDOUT
                      ? QStringLiteral("A porta %1 não respondeu em %2 s.").arg(p.port).arg(p.connectTimeoutMs / 1000)
                      : QStringLiteral("A conexão à porta %1 foi recusada (%2).").arg(p.port).arg(erro),
                  QStringLiteral("Um firewall, antivírus ou o roteador pode estar bloqueando a porta %1: libere o "
                                 "Lumivista no firewall. Se o bloqueio não for seu, confirme a porta (\"Porta\" em "
                                 "\"lumivista.ini\") e se o servidor está no ar com o suporte do laboratório.")
                      .arg(p.port));
    }

    // 3. The secure connection and its certificate.
    const QString nomeTls = QStringLiteral("Conexão segura (TLS)");
    // Not verified here does not clear seguir, so an http server still goes on to the Ping and the
    // upload.
    if (!tls) {
        passo(nomeTls, R::NaoVerificado, QStringLiteral("O servidor está configurado sem criptografia (http)."));
    } else if (!seguir) {
        naoVerificado(nomeTls);
    } else {
        QString erro;
        // A second, separate connection, this time with the handshake and the certificate checks.
        const CURLcode rc = conectar(p, host, true, &erro);
        if (rc == CURLE_OK)
            passo(nomeTls, R::Ok, QStringLiteral("O certificado do servidor é válido para \"%1\".").arg(host));
        else if (rc == CURLE_PEER_FAILED_VERIFICATION)
            passo(nomeTls, R::Falha, QStringLiteral("O certificado do servidor não foi aceito (%1).").arg(erro),
                  QStringLiteral("Confira a data e a hora do computador. O certificado precisa ser do endereço em "
                                 "\"servidores.ini\" e de uma autoridade confiável; se o laboratório usa certificado "
                                 "próprio, confira o arquivo indicado em \"CertificadoCA\". Um antivírus que inspeciona "
                                 "conexões seguras também causa isto."));
        else
            passo(nomeTls, R::Falha, QStringLiteral("A conexão segura não se completou (%1).").arg(erro),
                  QStringLiteral("Confira se o servidor usa https nesta porta (\"Protocolo\" em \"servidores.ini\") "
                                 "com o suporte do laboratório; um proxy ou antivírus também pode interromper a conexão."));
    }

    // 4. and 5. The credentials and the program's version: one authenticated Ping.
    const QString nomeLogin = QStringLiteral("Código e senha");
    const QString nomeVersao = QStringLiteral("Versão do programa");
    // Created before the branches so the upload step can reuse it. It is prepared only on the path
    // that sends the Ping, and seguir stays set only when that path succeeds.
    TDBXConnection conn(p);
    if (!seguir) {
        naoVerificado(nomeLogin);
        naoVerificado(nomeVersao);
    } else if (p.user.isEmpty()) {
        passo(nomeLogin, R::Falha, QStringLiteral("Nenhum cliente conectado neste computador."),
              QStringLiteral("Entre no Lumivista com o seu código e a sua senha, marcando \"Lembrar\", e repita o teste."));
        naoVerificado(nomeVersao);
    } else {
        TDBXConnection::Reply reply;
        QString falha;
        try {
            // prepare creates the handle without the Ping that open would send. The Ping below is
            // then the only request, and its status can be read directly instead of arriving as an
            // exception.
            conn.prepare();
            reply = conn.postJson((p.methodsUrl() + QStringLiteral("Ping")).toUtf8(), QByteArrayLiteral("{\"_parameters\":[]}"));
        } catch (const ELumivista &e) {
            falha = e.message();
        }
        // When the call threw, reply keeps an empty body and both texts come out empty. resposta
        // is the first result element as a string.
        const QString erroServidor =
            QJsonDocument::fromJson(reply.body).object().value(QLatin1String("error")).toString();
        const QString resposta =
            QJsonDocument::fromJson(reply.body).object().value(QLatin1String("result")).toArray().at(0).toString();
        // A transport failure is checked first, then 401 and 429. These three mean the credentials
        // were never accepted, so the version is left not verified.
        if (!falha.isEmpty()) {
            passo(nomeLogin, R::Falha,
                  conn.lastCallTimedOut()
                      ? QStringLiteral("O servidor aceitou a conexão mas não respondeu em %1 s.").arg(p.callTimeoutMs / 1000)
                      : falha,
                  QStringLiteral("O servidor pode estar sobrecarregado, ou um proxy ou firewall retém a conversa. "
                                 "Tente de novo em alguns minutos; se continuar, fale com o suporte do laboratório."));
            naoVerificado(nomeVersao);
        } else if (reply.status == 401) {
            passo(nomeLogin, R::Falha, QStringLiteral("O servidor recusou o código \"%1\" com esta senha.").arg(p.user),
                  QStringLiteral("Confira o código de cliente e a senha (maiúsculas e minúsculas contam) e entre "
                                 "de novo. Se esqueceu a senha, peça uma nova ao laboratório."));
            naoVerificado(nomeVersao);
        } else if (reply.status == 429) {
            // 429 uses the server's error text as the detail; the advice tells the user to wait
            // the time it gives.
            passo(nomeLogin, R::Falha, erroServidor,
                  QStringLiteral("Houve tentativas demais com a senha errada: aguarde o tempo indicado e tente de novo."));
            naoVerificado(nomeVersao);
        } else if (reply.status != 200 || resposta.isEmpty()) {
            // Any other non-200 status, or a 200 without a string result, passes the login and
            // fails the version. The detail shows the server's error text or else the status
            // number.
            passo(nomeLogin, R::Ok, QStringLiteral("O servidor aceitou o código \"%1\".").arg(p.user));
            passo(nomeVersao, R::Falha,
                  QStringLiteral("O servidor não aceitou a versão %1 do programa (%2).")
                      .arg(p.binVersion, erroServidor.isEmpty() ? QStringLiteral("erro %1").arg(reply.status) : erroServidor),
                  QStringLiteral("Atualize o Lumivista para a versão mais recente (feche e abra o programa) ou fale "
                                 "com o suporte do laboratório."));
        } else {
            passo(nomeLogin, R::Ok, QStringLiteral("O servidor aceitou o código \"%1\".").arg(p.user));
            passo(nomeVersao, R::Ok, QStringLiteral("O servidor (%1) atendeu a versão %2 do programa.").arg(resposta, p.binVersion));
        }
    }

    // 6. A measured upload of a few MB that the server throws away.
    const QString nomeEnvio = QStringLiteral("Velocidade de envio");
    if (!seguir) {
        naoVerificado(nomeEnvio);
    } else {
        // At least one byte, even when bytesTeste is zero or negative.
        QByteArray bytes(qMax<qint64>(1, v.bytesTeste), Qt::Uninitialized);
        // A fixed seed gives the same bytes on every run; the loop fills whole 4-byte words.
        QRandomGenerator gen(20240613); // not compressible by anything on the way
        for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
            const quint32 w = gen.generate();
            memcpy(bytes.data() + i, &w, 4);
        }
        // The buffer is read in place as the upload source, and its size is passed so the request
        // declares an exact length.
        QBuffer fonte(&bytes);
        fonte.open(QIODevice::ReadOnly);
        QString falha;
        TDBXConnection::Reply reply;
        QElapsedTimer relogio;
        relogio.start();
        try {
            // Reuses the connection the Ping prepared. The timer covers the request and the
            // server's answer, not only the bytes on the wire.
            reply = conn.postStream((p.methodsUrl() + QStringLiteral("TesteEnvio")).toUtf8(), fonte, bytes.size());
        } catch (const ELumivista &e) {
            // A timeout here is the connection's stall rule (no byte moved within the call limit),
            // so the message names that limit in whole seconds.
            falha = conn.lastCallTimedOut() ? QStringLiteral("O envio de teste parou: nenhum byte passou em %1 s.")
                                                  .arg(p.callTimeoutMs / 1000)
                                            : e.message();
        }
        // Elapsed microseconds, at least one, converted to seconds: 2.5 s elapsed gives 2500000 /
        // 1e6 = 2.5.
        const double segundos = qMax<qint64>(1, relogio.nsecsElapsed() / 1000) / 1e6;
        // The server's count of received bytes, taken from the first result element; it must equal
        // what was sent for the step to pass.
        const qint64 recebidos =
            qint64(QJsonDocument::fromJson(reply.body).object().value(QLatin1String("result")).toArray().at(0).toDouble());
        // A 404 means the server lacks the test method. It is recorded as not verified and blocks
        // nothing, but the estimate then has no rate.
        if (falha.isEmpty() && reply.status == 404) {
            passo(nomeEnvio, R::NaoVerificado, QStringLiteral("Este servidor não oferece o teste de velocidade."));
        } else if (falha.isEmpty() && reply.status == 200 && recebidos == bytes.size()) {
            // 4194304 bytes in 2.5 s gives 1677721.6 B/s, shown as "1,6 MB/s (13,4 Mbit/s)".
            r.bytesPorSegundo = bytes.size() / segundos;
            passo(nomeEnvio, R::Ok,
                  QStringLiteral("%1 MB enviados em %2 s: %3 MB/s (%4 Mbit/s).")
                      .arg(mb(bytes.size()), QLocale(QLocale::Portuguese, QLocale::Brazil).toString(segundos, 'f', 1),
                           mb(r.bytesPorSegundo),
                           QLocale(QLocale::Portuguese, QLocale::Brazil).toString(r.bytesPorSegundo * 8 / 1e6, 'f', 1)));
        } else {
            passo(nomeEnvio, R::Falha,
                  falha.isEmpty() ? QStringLiteral("O servidor não recebeu o envio de teste inteiro (erro %1).").arg(reply.status)
                                  : falha,
                  QStringLiteral("A conexão cai durante envios maiores: um proxy, firewall ou antivírus pode estar "
                                 "limitando os envios. Tente em outra rede, ou fale com o suporte do laboratório."));
        }
    }

    // 7. What the queue needs at that rate.
    const QString nomeFila = QStringLiteral("Tempo estimado da fila");
    // Runs regardless of seguir. It needs only a measured rate, which exists only when the upload
    // step passed.
    if (r.bytesPorSegundo <= 0) {
        naoVerificado(nomeFila);
    } else if (!v.erroFila.isEmpty()) {
        // An unreadable queue is not an empty one: say so, without failing the connection.
        passo(nomeFila, R::NaoVerificado,
              QStringLiteral("A fila de envio não pôde ser lida no banco de dados local, então o tempo não foi "
                             "estimado. O arquivo do banco de dados pode estar em uso por outro programa (outra cópia "
                             "do Lumivista aberta) ou danificado: feche os outros programas e repita o teste; se "
                             "continuar, fale com o suporte do laboratório. (%1)")
                  .arg(v.erroFila.simplified()));
    } else if (v.pedidosFila <= 0) {
        // A count of zero or less is reported as an empty queue before any rate is used.
        passo(nomeFila, R::Ok, QStringLiteral("A fila de envio está vazia."));
    } else {
        // The estimate uses the slower of the measured rate and the cap. 10000000 bytes with
        // 2000000 B/s measured and a 500000 B/s cap gives 20 s, "cerca de 20 s".
        const double taxa = v.limiteBps > 0 ? qMin(r.bytesPorSegundo, double(v.limiteBps)) : r.bytesPorSegundo;
        QString t = QStringLiteral("%1 %2 com %3 MB a enviar: %4")
                        .arg(v.pedidosFila)
                        .arg(v.pedidosFila == 1 ? QStringLiteral("pedido") : QStringLiteral("pedidos"))
                        .arg(mb(double(v.bytesFila)), duracao(v.bytesFila / taxa));
        // The note appears only when the cap is what limits the estimate, that is, when it is
        // below the measured rate.
        if (v.limiteBps > 0 && v.limiteBps < r.bytesPorSegundo)
            t += QStringLiteral(" (com o limite de envio de %1 MB/s)").arg(mb(double(v.limiteBps)));
        passo(nomeFila, R::Ok, t + QLatin1Char('.'));
    }
    return r;
}

QString textoRelatorio(const TResultadoVerificacao &r)
{
    QString t;
    for (const TPassoVerificacao &p : r.passos) {
        const QString marca = p.resultado == R::Ok      ? QStringLiteral("[OK]")
                              : p.resultado == R::Falha ? QStringLiteral("[FALHA]")
                                                        : QStringLiteral("[--]");
        t += QStringLiteral("%1 %2: %3\n").arg(marca, p.nome, p.detalhe);
        // Only failed steps carry advice, since passo drops it otherwise.
        if (!p.conselho.isEmpty())
            t += QStringLiteral("     O que fazer: %1\n").arg(p.conselho);
    }
    // The closing line follows ok(), so a report whose only non-OK steps are not-verified ones
    // still reads as in order.
    t += r.ok() ? QStringLiteral("Conexão com o servidor em ordem.\n")
                : QStringLiteral("A conexão com o servidor tem problemas: veja o que fazer acima.\n");
    return t;
}
