/*
 * Talks to the laboratory server over a connection made from user and password, and turns its
 * answers into list rows and sheet images. buscarMeusPedidos sends dates as day counts from
 * diaDoServidor and hands the answer text to parseMeusPedidos. baixarFichas fetches one or two
 * pages through baixarFicha on the same proxy. An unreachable server is reported by conectado
 * staying false rather than by an exception.
 */
#include "ServerOrders.h"

#include "Clock.h"
#include "LvError.h"
#include "OrderedJson.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"

#include <QBuffer>
#include <QDateTime>
#include <QTime>
#include <memory>

namespace ServerOrders {

namespace {

// Every character outside ASCII becomes '?'.
QByteArray toAscii(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    // Works per code point, so a character outside the basic plane yields one '?', not two.
    for (const char32_t cp : text.toUcs4())
        out += cp < 0x80 ? static_cast<char>(cp) : '?';
    return out;
}

} // namespace

QString statusServidor(const QString &code)
{
    const QString c = code.toUpper();
    if (c == QLatin1String("E"))
        return QStringLiteral("Enviando");
    if (c == QLatin1String("I"))
        return QStringLiteral("Imprimindo");
    if (c == QLatin1String("X"))
        return QStringLiteral("Cancelado");
    if (c == QLatin1String("C"))
        return QStringLiteral("Enviado");
    if (c == QLatin1String("F"))
        return QStringLiteral("Finalizado");
    if (c == QLatin1String("R"))
        return QStringLiteral("Recebido");
    return code;
}

std::vector<QStringList> parseMeusPedidos(const QString &answer)
{
    const std::optional<JsonValue> doc = readOrderedJson(toAscii(answer));
    if (!doc || doc->kind != JsonValue::Object)
        throw ELumivista(kFormatoInvalido);
    const JsonValue *pedidos = nullptr;
    // There is no break, so when "pedidos" appears more than once the last one is used.
    for (const auto &[name, v] : doc->members)
        if (name == QLatin1String("pedidos"))
            pedidos = &v;
    if (!pedidos || pedidos->kind != JsonValue::Array)
        throw ELumivista(kFormatoInvalido);

    std::vector<QStringList> rows;
    rows.reserve(pedidos->items.size());
    for (const JsonValue &o : pedidos->items) {
        // Members after the seventh are ignored; fewer than seven rejects the whole answer.
        if (o.kind != JsonValue::Object || o.members.size() < size_t(kColunas))
            throw ELumivista(kFormatoInvalido);
        QStringList row;
        for (int i = 0; i < kColunas; ++i)
            row << o.members[size_t(i)].second.text;
        row[colStatus] = statusServidor(row[colStatus]);
        rows.push_back(std::move(row));
    }
    return rows;
}

double diaDoServidor(const QDate &day)
{
    // Gives midnight, in local time, of that day as a day count.
    return toDelphiDateTime(QDateTime(day, QTime(0, 0)));
}

Busca buscarMeusPedidos(const QString &user, const QString &password, const QDate &inicio, const QDate &fim)
{
    Busca busca;
    TDSConnFactory factory(user, password);
    TDBXConnection *conn = factory.getDBXConn();
    if (!conn)
        return busca;
    // From here on, failures throw instead of returning conectado false.
    busca.conectado = true;
    TfrmServerMethodsClient proxy(conn, false);
    busca.linhas = parseMeusPedidos(proxy.MeusPedidos(diaDoServidor(inicio), diaDoServidor(fim)));
    return busca;
}

int numeroEncadernacao(const QString &text)
{
    bool ok = false;
    // Examples: " 12 " gives 12, and "12.7" fails toInt and truncates to 12. "1e10" is outside the
    // int range and gives 0, and "abc" gives 0.
    const int n = text.trimmed().toInt(&ok);
    if (ok)
        return n;
    const double d = text.trimmed().toDouble(&ok);
    return ok && d >= -2147483648.0 && d <= 2147483647.0 ? int(d) : 0;
}

bool fichaDupla(const QString &tipoEncadernacao)
{
    return tipoEncadernacao.trimmed().toUpper() == QLatin1String("D");
}

QImage baixarFicha(TfrmServerMethodsClient &proxy, int pedido, int page,
                   const std::function<void(qint64)> &progress)
{
    qint64 size = 0;
    ProxyPtr<QIODevice> stream = proxy.DownloadFE(pedido, page, size);
    if (size <= 0 || !stream)
        return {};
    QByteArray bytes;
    QBuffer to(&bytes);
    to.open(QIODevice::WriteOnly);
    const qint64 copied = copyStreamBlocks(*stream, to, progress);
    // The copy must match the size the server announced exactly; any other byte count is
    // discarded.
    if (copied != size)
        return {};
    return QImage::fromData(bytes);
}

Fichas baixarFichas(const QString &user, const QString &password, int pedido, bool duas)
{
    Fichas fichas;
    TDSConnFactory factory(user, password);
    TDBXConnection *conn = factory.getDBXConn();
    if (!conn)
        return fichas;
    fichas.conectado = true;
    TfrmServerMethodsClient proxy(conn); // the proxy frees each returned stream
    // Page 1 is always requested; the second page uses the same proxy and connection.
    fichas.pagina1 = baixarFicha(proxy, pedido, 1);
    if (duas)
        fichas.pagina2 = baixarFicha(proxy, pedido, 2);
    return fichas;
}

} // namespace ServerOrders
