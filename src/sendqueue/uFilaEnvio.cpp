/*
 * Keeps the send queue's rows for the send manager's table and turns byte counts and rates into
 * the Portuguese texts it shows. Rows live in one vector behind a read-write lock. Every read
 * takes the read lock and returns a copy, so callers never hold the lock. Every change takes the
 * write lock only around the change and emits the model's signals after releasing it. A row's
 * status is kept as a one-digit text in colStatus, written by StatusEnviarToString and read back
 * by StringToStatusEnviar.
 */
#include "uFilaEnvio.h"

#include "LvError.h"

#include <QLocale>

QString StatusEnviarToString(TStatusEnviar s)
{
    // The status is stored as its numeric value, e.g. "3", which StringToStatusEnviar reads back.
    return QString::number(static_cast<int>(s));
}

TStatusEnviar StringToStatusEnviar(const QString &s)
{
    // Only a single character '0' to '6' is accepted; "7", "10" or an empty text throw ELumivista,
    // which is why status() handles the empty text before calling here.
    if (s.size() == 1 && s[0] >= u'0' && s[0] <= u'6')
        return static_cast<TStatusEnviar>(s[0].unicode() - u'0');
    throw ELumivista(QStringLiteral("Situação de envio desconhecida: ") + s);
}

namespace {
struct Coluna
{
    const char *cabecalho;
    int largura;
};
// Indexed by TColunaFila, so the order must follow the enum; colIdRemoto and colIdPedido both
// carry the header "Pedido".
constexpr Coluna kColunas[kColunasFila] = {
    {"Pedido", 100}, {"Tipo", 100},  {"Nome Cliente", 204},  {"Arqs.", 48},  {"Mensagem", 357},
    {"Encad.", 56},  {"Status", 100}, {"UltTentativa", 100}, {"Pedido", 57},
};
} // namespace

TFilaEnvioModel::TFilaEnvioModel(QObject *parent) : QAbstractTableModel(parent) {}

QString TFilaEnvioModel::cabecalho(int column)
{
    return column >= 0 && column < kColunasFila ? QString::fromUtf8(kColunas[column].cabecalho) : QString();
}

int TFilaEnvioModel::largura(int column)
{
    return column >= 0 && column < kColunasFila ? kColunas[column].largura : 0;
}

int TFilaEnvioModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : linhas();
}

int TFilaEnvioModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColunasFila;
}

QVariant TFilaEnvioModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Tooltip of "Arqs.", e.g. "2 de 5 arquivos confirmados pelo laboratório".
    if (role == Qt::ToolTipRole && index.column() == colArquivos) {
        const TLinhaFila l = linha(index.row());
        return QStringLiteral("%1 de %2 arquivos confirmados pelo laboratório").arg(l.confirmados).arg(l.arquivos);
    }
    if (role == Qt::ToolTipRole && index.column() == colMensagem) {
        const TLinhaFila l = linha(index.row());
        // The time left uses the queue-wide rate from setTaxa, not a rate of this row; without a
        // file going out the tooltip is the order's remainder alone.
        const QString restante = textoRestantePedido(l.bytesRestantes, taxa());
        return l.progresso.isEmpty() ? restante : l.progresso + QStringLiteral("; pedido: ") + restante;
    }
    // Every other role is empty; the displayed text is the stored column text as it stands.
    if (role != Qt::DisplayRole)
        return {};
    return texto(index.row(), index.column());
}

QVariant TFilaEnvioModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    return cabecalho(section);
}

int TFilaEnvioModel::linhas() const
{
    QReadLocker lock(&m_lock);
    return static_cast<int>(m_rows.size());
}

QString TFilaEnvioModel::texto(int row, int column) const
{
    QReadLocker lock(&m_lock);
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= kColunasFila)
        return {};
    return m_rows[row].col[column];
}

TStatusEnviar TFilaEnvioModel::status(int row) const
{
    const QString s = texto(row, colStatus);
    // A row out of range gives an empty text and so reads as seEmPausa.
    return s.isEmpty() ? seEmPausa : StringToStatusEnviar(s);
}

QDateTime TFilaEnvioModel::ultTentativa(int row) const
{
    QReadLocker lock(&m_lock);
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return m_rows[row].ultTentativa;
}

TLinhaFila TFilaEnvioModel::linha(int row) const
{
    QReadLocker lock(&m_lock);
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    // Returned by value, so the caller keeps a snapshot after the lock is released.
    return m_rows[row];
}

std::vector<TLinhaFila> TFilaEnvioModel::copia() const
{
    QReadLocker lock(&m_lock);
    return m_rows;
}

void TFilaEnvioModel::limpar()
{
    // The reset signals sit outside the write lock so views reading back during the reset do not
    // wait on a lock held by this thread.
    beginResetModel();
    {
        QWriteLocker lock(&m_lock);
        m_rows.clear();
    }
    endResetModel();
}

void TFilaEnvioModel::adicionar(const TLinhaFila &linha)
{
    // The count is read under its own read lock, released before beginInsertRows; n is the index
    // the new row gets, which stays right because rows change only on the user-interface thread.
    const int n = linhas();
    beginInsertRows({}, n, n);
    {
        QWriteLocker lock(&m_lock);
        m_rows.push_back(linha);
    }
    endInsertRows();
}

void TFilaEnvioModel::setTexto(int row, int column, const QString &text)
{
    if (column < 0 || column >= kColunasFila)
        return;
    {
        QWriteLocker lock(&m_lock);
        // An unchanged text returns without dataChanged, so the progress copied every 250 ms
        // repaints only what differs.
        if (row < 0 || row >= static_cast<int>(m_rows.size()) || m_rows[row].col[column] == text)
            return;
        m_rows[row].col[column] = text;
    }
    emit dataChanged(index(row, column), index(row, column));
}

void TFilaEnvioModel::setUltTentativa(int row, const QDateTime &t)
{
    {
        QWriteLocker lock(&m_lock);
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return;
        m_rows[row].ultTentativa = t;
    }
    // The exact moment is stored first, then its text goes through setTexto, which emits the
    // change.
    setTexto(row, colUltTentativa, textoData(t));
}

void TFilaEnvioModel::setTentativa(int row, const QDateTime &t, qint64 monotonicMs)
{
    {
        QWriteLocker lock(&m_lock);
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return;
        m_rows[row].inicioMs = monotonicMs;
    }
    setUltTentativa(row, t);
}

// No signal: the failure count and the next allowed time are not shown in any column.
void TFilaEnvioModel::setEspera(int row, int falhas, qint64 proximaMs)
{
    QWriteLocker lock(&m_lock);
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    m_rows[row].falhas = falhas;
    m_rows[row].proximaMs = proximaMs;
}

void TFilaEnvioModel::setConfirmados(int row, int confirmados)
{
    {
        QWriteLocker lock(&m_lock);
        if (row < 0 || row >= static_cast<int>(m_rows.size()) || m_rows[row].confirmados == confirmados)
            return;
        m_rows[row].confirmados = confirmados;
    }
    // Only the tooltip of "Arqs." depends on confirmados, so only that role is announced.
    emit dataChanged(index(row, colArquivos), index(row, colArquivos), {Qt::ToolTipRole});
}

void TFilaEnvioModel::setProgresso(int row, const QString &progresso)
{
    {
        QWriteLocker lock(&m_lock);
        if (row < 0 || row >= static_cast<int>(m_rows.size()) || m_rows[row].progresso == progresso)
            return;
        m_rows[row].progresso = progresso;
    }
    emit dataChanged(index(row, colMensagem), index(row, colMensagem), {Qt::ToolTipRole});
}

void TFilaEnvioModel::setRestantes(int row, qint64 bytes)
{
    {
        QWriteLocker lock(&m_lock);
        if (row < 0 || row >= static_cast<int>(m_rows.size()) || m_rows[row].bytesRestantes == bytes)
            return;
        m_rows[row].bytesRestantes = bytes;
    }
    emit dataChanged(index(row, colMensagem), index(row, colMensagem), {Qt::ToolTipRole});
}

void TFilaEnvioModel::setTaxa(double bytesPorSegundo)
{
    QWriteLocker lock(&m_lock);
    m_taxa = bytesPorSegundo;
}

double TFilaEnvioModel::taxa() const
{
    QReadLocker lock(&m_lock);
    return m_taxa;
}

qint64 TFilaEnvioModel::bytesRestantesFila() const
{
    QReadLocker lock(&m_lock);
    qint64 total = 0;
    // Sums the remaining bytes of every row, including rows on hold or with errors.
    for (const TLinhaFila &l : m_rows)
        total += l.bytesRestantes;
    return total;
}

namespace {
QString megabytes(double bytes)
{
    // Mebibytes with one decimal and a decimal comma: 13107200 bytes gives "12,5".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(bytes / (1024.0 * 1024.0), 'f', 1);
}
} // namespace

QString textoDuracao(qint64 bytes, double bytesPorSegundo)
{
    // No bytes left gives "cerca de 0 s" even when no rate is known.
    if (bytes <= 0)
        return QStringLiteral("cerca de 0 s");
    if (bytesPorSegundo <= 0)
        return QStringLiteral("tempo desconhecido");
    // Rounded to the nearest second: 5000000 bytes at 2000000 B/s is 2.5 s, which gives 3.
    const qint64 s = qint64(bytes / bytesPorSegundo + 0.5);
    if (s < 60)
        return QStringLiteral("cerca de %1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("cerca de %1 min").arg((s + 30) / 60);
    // 7475 s gives m = 125, shown as "cerca de 2 h 05 min" with the minutes padded to two digits.
    const qint64 m = (s + 30) / 60;
    return QStringLiteral("cerca de %1 h %2 min").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString textoRestantePedido(qint64 bytes, double bytesPorSegundo)
{
    // The MB text clamps a negative count (−1 while unknown) to 0, so it reads "0,0 MB restantes,
    // cerca de 0 s".
    return QStringLiteral("%1 MB restantes, %2").arg(megabytes(double(qMax<qint64>(0, bytes))),
                                                    textoDuracao(bytes, bytesPorSegundo));
}

QString textoRestanteFila(int pedidos, qint64 bytes, double bytesPorSegundo)
{
    if (pedidos <= 0)
        return {};
    QString t = QStringLiteral("Fila: %1 %2, %3 MB restantes")
                    .arg(pedidos)
                    .arg(pedidos == 1 ? QStringLiteral("pedido") : QStringLiteral("pedidos"))
                    .arg(megabytes(double(qMax<qint64>(0, bytes))));
    // The rate is left out until one has been measured; the time then reads "tempo desconhecido".
    if (bytesPorSegundo > 0)
        t += QStringLiteral(" a %1 MB/s").arg(megabytes(bytesPorSegundo));
    return t + QStringLiteral(", ") + textoDuracao(bytes, bytesPorSegundo);
}

void TFilaEnvioModel::remover(int row)
{
    // Out-of-range rows are checked before beginRemoveRows, so no removal is announced for them.
    if (row < 0 || row >= linhas())
        return;
    beginRemoveRows({}, row, row);
    {
        QWriteLocker lock(&m_lock);
        m_rows.erase(m_rows.begin() + row);
    }
    endRemoveRows();
}

// The new rows are moved in under the lock, and the view is told to reload them all.
void TFilaEnvioModel::substituir(std::vector<TLinhaFila> linhas)
{
    beginResetModel();
    {
        QWriteLocker lock(&m_lock);
        m_rows = std::move(linhas);
    }
    endResetModel();
}

QString TFilaEnvioModel::textoData(const QDateTime &t)
{
    const QLocale l = QLocale::system();
    // The long time format keeps the seconds but no milliseconds, which is why the exact moment is
    // kept in ultTentativa.
    return l.toString(t.date(), QLocale::ShortFormat) + u' ' + l.toString(t.time(), QLocale::LongFormat);
}
