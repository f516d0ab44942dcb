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

// One attempt to bring one stored order to the server, on a thread of its own that starts when the
// object is made: connect, register the order when it has no server number yet (the number is
// stored at once), upload every item still "N" (each marked "E" as soon as the server holds it
// whole), ask the server to confirm the files and record the result ("E", or "X").
//
// Stop requests take effect before a file, never during one. Every way out of the attempt (also
// an unexpected error) marks it ended (Done) and calls the end notice given at creation, from the
// sender's thread. State, message and server number may be read from any thread meanwhile.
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

    const int FRow;
    const int FIdPedido;
    const bool FIsEncad;
    std::function<void()> FOnEnd;
    std::atomic<TStatusEnviar> FStatus{seEmPausa};
    std::atomic<int> FIdRemoto{0};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FDone{false};
    mutable QMutex FMsgLock;
    QString FLastMsg;
};
