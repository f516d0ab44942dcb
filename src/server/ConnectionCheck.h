#pragma once

#include "DBXConnection.h"

#include <QString>
#include <functional>
#include <vector>

// The connection check ("Testar conexão", `lumivista --check-connection`): the way to the order
// server step by step, each with its result and, when it fails, a plain explanation of what to do.
// Runs on any thread but the interface thread (it waits on the network).
struct TPassoVerificacao
{
    enum class Resultado { Ok, Falha, NaoVerificado };
    QString nome;       // "Nome do servidor", "Porta 300", …
    Resultado resultado = Resultado::NaoVerificado;
    QString detalhe;    // what was found
    QString conselho;   // what to do (failures only)
};

struct TVerificacaoConexao
{
    TDBXConnectionParams params;     // host, port, scheme, CA file, credentials, time limits
    qint64 bytesTeste = 4 * 1024 * 1024; // the measured upload
    int pedidosFila = 0;             // what the queue still has to send, for the estimate
    qint64 bytesFila = 0;
    QString erroFila;                // why the queue could not be read (empty: it was read)
    qint64 limiteBps = 0;            // the upload cap in force (0: none): the estimate respects it
    std::function<void(const TPassoVerificacao &)> aoConcluirPasso; // each step as it ends
};

struct TResultadoVerificacao
{
    std::vector<TPassoVerificacao> passos;
    double bytesPorSegundo = 0; // the measured upload rate (0 when not measured)
    bool ok() const;
};

TResultadoVerificacao verificarConexao(const TVerificacaoConexao &v);

// The report as text, one block per step ("[OK] …", "[FALHA] …" with its advice), and a last line
// that says whether everything worked.
QString textoRelatorio(const TResultadoVerificacao &r);
