#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

// Copies `origem` byte for byte to `destino` in blocks of `blockSize` bytes, never holding the
// whole file in memory. The copy is written under a temporary name beside `destino` and renamed
// over it only when every byte is on disk, so `destino` is either the complete copy or untouched
// (a file of that name is replaced). After each block `progresso(done, total)` runs; answering
// false stops the copy. Any failure (source missing or changed while copying, disk full, cancel)
// removes the partial copy and raises ELumivista with a Portuguese message that ends with the
// system's own words.
void copiarArquivo(const QString &origem, const QString &destino,
                   const std::function<bool(qint64 done, qint64 total)> &progresso = {},
                   qint64 blockSize = 4 << 20);

// The same copy on a worker thread, for windows that must keep answering while a file of several
// hundred megabytes is copied. Signals arrive on the thread that owns the object.
class TCopiaArquivo : public QObject
{
    Q_OBJECT
public:
    explicit TCopiaArquivo(QObject *parent = nullptr);
    // Stops a running copy (its partial file is removed) and waits for the worker.
    ~TCopiaArquivo() override;

    // Starts copying; only one copy at a time (a second call while running is ignored).
    void iniciar(const QString &origem, const QString &destino);
    bool executando() const;
    // Asks the running copy to stop; `concluida` follows with a message.
    void cancelar() { m_cancelar = true; }

signals:
    void progresso(int percent);    // 0..100, only when the percentage changes
    void concluida(QString erro);   // empty on success, else the message for the user

private:
    QThread *m_thread = nullptr;
    bool m_ativo = false; // from iniciar until `concluida` is delivered
    std::atomic<bool> m_cancelar{false};
    std::atomic<int> m_ultimo{-1};
};
