#pragma once

#include "uSendTypes.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// The queue's columns, in this order; the first five are shown, the other four hold the row's
// send state.
enum TColunaFila {
    colIdRemoto = 0, // "Pedido": the server's number, "0" before registration
    colTipo,         // "Tipo": "Encadernação" or "Impressão"
    colNome,         // "Nome Cliente"
    colArquivos,     // "Arqs.": the number of files
    colMensagem,     // "Mensagem": the last message of the order's sending
    colIdEncad,      // "Encad.": the binding id, "0" for a print order
    colStatus,       // "Status": TStatusEnviar as "0" … "6"
    colUltTentativa, // "UltTentativa": "0", then when the last attempt began (short date, long time)
    colIdPedido,     // "Pedido": the local order id
    kColunasFila
};

// One row of the queue: its nine texts, and the moment of the last attempt exactly (the text of
// colUltTentativa drops the milliseconds and depends on the locale; the 60-second hold counts from
// this value).
struct TLinhaFila
{
    std::array<QString, kColunasFila> col;
    QDateTime ultTentativa; // invalid until the first attempt
    qint64 inicioMs = -1;   // clockMonotonicMs() when the last attempt began; the 60-second hold
                            // counts from here, so setting the system clock back cannot stretch it
    int falhas = 0;         // attempts in a row that ended in an error of the order's own
    qint64 proximaMs = -1;  // a row set aside after such an error is not tried before this
    int arquivos = 0;       // files of the order
    int confirmados = 0;    // files the laboratory confirmed with a receipt
    QString progresso;      // the file going out: bytes, rate, time left (empty when none)
    qint64 bytesRestantes = 0; // bytes of the order still to go: the files not yet confirmed
};

// Time left, as the send manager shows it. "cerca de 45 s", "cerca de 3 min", "cerca de 2 h 05 min";
// "tempo desconhecido" without a measured rate.
QString textoDuracao(qint64 bytes, double bytesPorSegundo);
// "12,5 MB restantes, cerca de 5 s" for one order.
QString textoRestantePedido(qint64 bytes, double bytesPorSegundo);
// "Fila: 3 pedidos, 120,5 MB restantes a 2,3 MB/s, cerca de 52 s" (empty for an empty queue).
QString textoRestanteFila(int pedidos, qint64 bytes, double bytesPorSegundo);

// What a reload of the queue found, worked out away from the user-interface thread and then
// put in place on it.
struct TCargaFila
{
    std::vector<TLinhaFila> linhas;
    QStringList mensagens; // for the user (orders cancelled because files are missing)
    QString erro;          // a database failure: the program cannot go on
};

// The queue's rows behind the send manager's table. Rows change only on the user-interface
// thread; every read below may also come from the pool manager's thread while the table changes
// (the rows are guarded by a read-write lock, and signals are emitted outside it).
class TFilaEnvioModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TFilaEnvioModel(QObject *parent = nullptr);

    // Column headers and widths of the table.
    static QString cabecalho(int column);
    static int largura(int column);
    static bool visivel(int column) { return column < colIdEncad; }

    // QAbstractTableModel (the view's side).
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Reads, from any thread. Out-of-range rows answer an empty text / seEmPausa / invalid.
    int linhas() const;
    QString texto(int row, int column) const;
    TStatusEnviar status(int row) const;
    QDateTime ultTentativa(int row) const;
    TLinhaFila linha(int row) const;
    std::vector<TLinhaFila> copia() const;

    // Changes, on the user-interface thread only. Writes to rows that do not exist are ignored.
    void limpar();
    void adicionar(const TLinhaFila &linha);
    void setTexto(int row, int column, const QString &text);
    void setStatus(int row, TStatusEnviar s) { setTexto(row, colStatus, StatusEnviarToString(s)); }
    void setUltTentativa(int row, const QDateTime &t);
    // The attempt begins: colUltTentativa (the date and time) and the monotonic start.
    void setTentativa(int row, const QDateTime &t, qint64 monotonicMs);
    void setEspera(int row, int falhas, qint64 proximaMs);
    void setConfirmados(int row, int confirmados);
    void setProgresso(int row, const QString &progresso);
    void setRestantes(int row, qint64 bytes);
    // The rate last measured on the line (bytes per second; 0 before any upload), and the bytes
    // the whole queue still has to send.
    void setTaxa(double bytesPorSegundo);
    double taxa() const;
    qint64 bytesRestantesFila() const;
    void remover(int row);
    void substituir(std::vector<TLinhaFila> linhas);

    // colUltTentativa's text for a moment: the locale's short date and long time.
    static QString textoData(const QDateTime &t);

private:
    mutable QReadWriteLock m_lock;
    std::vector<TLinhaFila> m_rows;
    double m_taxa = 0;
};
