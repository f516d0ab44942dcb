/*
 * Copies one file in fixed-size blocks into a QSaveFile, checking reads, writes, cancellation and
 * the final size before the copy replaces the destination. TCopiaArquivo runs that same copy on a
 * QThread. It reports percentages and the final message through signals, and it shares only atomic
 * flags with the worker. iniciar sets m_ativo, and only the delivery of concluida on the owner's
 * thread clears it. The destructor cancels the running copy and waits for the worker to end.
 */
#include "CopiaArquivo.h"

#include "LvError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVarLengthArray>
#include <memory>

namespace {

QString nativo(const QString &path)
{
    // Messages show the absolute form of the path, whatever form the caller passed.
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

void copiarArquivo(const QString &origem, const QString &destino,
                   const std::function<bool(qint64, qint64)> &progresso, qint64 blockSize)
{
    if (blockSize <= 0)
        blockSize = 4 << 20;
    QFile in(origem);
    if (!in.exists())
        throw ELumivista(QStringLiteral("O arquivo %1 não foi encontrado.").arg(nativo(origem)));
    if (!in.open(QIODevice::ReadOnly))
        throw ELumivista(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                             .arg(nativo(origem), in.errorString()));
    const qint64 total = in.size();

    // QSaveFile writes to a temporary file beside the destination and renames it in commit();
    // destroyed without commit, it removes the temporary file.
    QSaveFile out(destino);
    if (!out.open(QIODevice::WriteOnly))
        throw ELumivista(QStringLiteral("Não foi possível criar o arquivo %1: %2")
                             .arg(nativo(destino), out.errorString()));

    std::unique_ptr<char[]> buffer(new char[size_t(blockSize)]);
    qint64 done = 0;
    for (;;) {
        const qint64 n = in.read(buffer.get(), blockSize);
        if (n < 0) {
            out.cancelWriting();
            throw ELumivista(QStringLiteral("Erro ao ler o arquivo %1: %2")
                                 .arg(nativo(origem), in.errorString()));
        }
        if (n == 0)
            break;
        if (out.write(buffer.get(), n) != n) {
            // The message is read before cancelWriting, so it reports the failed write.
            const QString why = out.errorString();
            out.cancelWriting();
            throw ELumivista(QStringLiteral("Erro ao gravar o arquivo %1: %2")
                                 .arg(nativo(destino), why));
        }
        done += n;
        // After each block the callback gets bytes copied so far and the size found at open.
        // Answering false stops the copy.
        if (progresso && !progresso(done, total)) {
            out.cancelWriting();
            throw ELumivista(QStringLiteral("A cópia do arquivo %1 foi cancelada.").arg(nativo(origem)));
        }
    }
    // The source grew or shrank while being copied: either the bytes read differ from the size at
    // open, or the size has changed since.
    if (done != total || in.size() != total) {
        out.cancelWriting();
        throw ELumivista(QStringLiteral("O arquivo %1 foi alterado durante a cópia.").arg(nativo(origem)));
    }
    // Only commit puts the copy under the destination name; a failed commit throws with the save
    // file's error.
    if (!out.commit())
        throw ELumivista(QStringLiteral("Erro ao gravar o arquivo %1: %2")
                             .arg(nativo(destino), out.errorString()));
}

TCopiaArquivo::TCopiaArquivo(QObject *parent) : QObject(parent)
{
    // Connected first, so the copy counts as finished before any other receiver hears of it.
    connect(this, &TCopiaArquivo::concluida, this, [this] { m_ativo = false; }, Qt::QueuedConnection);
}

TCopiaArquivo::~TCopiaArquivo()
{
    // Setting the flag makes the next progress callback answer false, so the worker stops after
    // its current block.
    if (m_thread) {
        m_cancelar = true;
        m_thread->wait();
        delete m_thread;
    }
}

bool TCopiaArquivo::executando() const
{
    // Still true after the worker ends, until the queued concluida reaches this object's thread.
    return m_ativo;
}

void TCopiaArquivo::iniciar(const QString &origem, const QString &destino)
{
    // A second start while a copy is active is dropped silently.
    if (executando())
        return;
    // A finished worker from an earlier copy is joined and freed before the new one is made.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_cancelar = false;
    m_ultimo = -1;
    m_ativo = true;
    // The worker only reads the two paths and the flags; it reports through queued signals.
    m_thread = QThread::create([this, origem, destino] {
        QString erro;
        try {
            copiarArquivo(origem, destino, [this](qint64 done, qint64 total) {
                // Whole percent, rounded down. For example, 50 MB of 200 MB gives 25, and an empty
                // source reports 100.
                const int pct = total > 0 ? int(done * 100 / total) : 100;
                // The percentage is swapped in atomically, and a signal goes out only when the
                // value differs from the last one.
                if (m_ultimo.exchange(pct) != pct)
                    emit progresso(pct);
                return !m_cancelar.load();
            });
        } catch (const ELumivista &e) {
            // A cancel also lands here, as the cancel message from copiarArquivo.
            erro = e.message();
        } catch (const std::exception &e) {
            erro = QString::fromLocal8Bit(e.what());
        }
        emit concluida(erro);
    });
    m_thread->start();
}
