#pragma once

#include "uSendTypes.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <utility>

// The credentials every server connection of the send queue uses: by default the active
// session's code and password (empty without a session). Tests may replace them.
using TSendCredentials = std::function<std::pair<QString, QString>()>;
std::pair<QString, QString> sendCredentials();
void setSendCredentialsProvider(TSendCredentials provider); // nullptr restores the default

// The file going out now, as the sender sees it: one place for the window (and any later pacing)
// to read bytes, rate and time left from.
struct TProgressoArquivo
{
    int arquivo = 0;        // k of "Enviando imagem k de n" (0: no file going out)
    int arquivos = 0;       // n
    qint64 enviados = 0;    // bytes of this file the server holds (resumed bytes included)
    qint64 total = 0;       // the file's size
    double bytesPorSegundo = 0; // over this upload so far
    int segundosRestantes = -1; // -1 while unknown
    qint64 restantesPedido = -1; // bytes of the order still to go, the rest of this file included
    qint64 limiteBps = 0;       // the rate cap this file goes out under (0: none)
};

// One attempt to bring one stored order to the server, on a thread of its own that starts when the
// object is made: connect, register the order when it has no server number yet (with the order's
// key, so a registration repeated after a lost answer or a crash finds the same order; the number
// is stored at once), upload every item still "N" and mark it "E" with the server's receipt (the
// SHA-256 the server verified, which must match the file's), ask the server to confirm the files
// and record the result ("E", or "X").
//
// An upload broken off continues from the bytes the server already holds (UploadOffset) in the
// next attempt: a break after the server took more of the file, or with the server gone, is a lost
// connection (seSemConexao). A break that gains nothing while the server answers is tried again at
// once, a few times per file; then, as any other failure with the server answering, it is the
// order's own (seComErro: the queue sets it aside with a back-off).
//
// Stop requests take effect before a file, never during one. Every way out of the attempt (also
// an unexpected error) marks it ended (Done) and calls the end notice given at creation, from the
// sender's thread. State, message, server number and file progress may be read from any thread.
class TEnviarPedido final : public QThread
{
    Q_OBJECT
public:
    TEnviarPedido(int Row, int IdPedido, bool Encadernacao, std::function<void()> onEnd = {});
    // Asks the attempt to stop and waits for its thread.
    ~TEnviarPedido() override;

    TStatusEnviar Status() const { return FStatus.load(); }
    QString getLastMessage() const;
    int getRow() const { return FRow; }
    int getIdRemoto() const { return FIdRemoto.load(); }
    int IdPedido() const { return FIdPedido; }
    TProgressoArquivo progresso() const;
    // Items the server has confirmed with a receipt (known once the order is loaded).
    int confirmados() const { return FConfirmados.load(); }
    // Bytes of the order still to go (−1 until the order is loaded); follows every upload.
    qint64 restantes() const { return FRestantes.load(); }
    // The upload rate last measured (bytes per second, 0 before any): during a file, then over
    // each whole file sent.
    double taxa() const { return FTaxa.load(); }

    // How often one file's upload is tried within an attempt while the server stays reachable.
    static constexpr int kTentativasPorArquivo = 3;

    // The stop request (taken before the next file).
    void Terminate() { FStopRequested.store(true); }
    bool StopRequested() const { return FStopRequested.load(); }
    // True once the attempt is over, whichever way it ended.
    bool Done() const { return FDone.load(); }

protected:
    void run() override;

private:
    void attempt();
    void setStatus(TStatusEnviar s) { FStatus.store(s); }
    void setLastMessage(const QString &m);
    void setProgresso(const TProgressoArquivo &p);
    // After a failure: whether the server still answers (a fresh connection, at once).
    bool servidorAlcancavel() const;

    const int FRow;
    const int FIdPedido;
    const bool FIsEncad;
    std::function<void()> FOnEnd;
    std::atomic<TStatusEnviar> FStatus{seEmPausa};
    std::atomic<int> FIdRemoto{0};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FDone{false};
    std::atomic<int> FConfirmados{0};
    std::atomic<qint64> FRestantes{-1};
    std::atomic<double> FTaxa{0};
    mutable QMutex FMsgLock;
    QString FLastMsg;
    TProgressoArquivo FProgresso;
};
