/*
 * Reads local orders through dbRead and turns them into the texts, rows and card data the tracking
 * windows display. listar feeds the order list, and porIdRemoto with textoConfirmados and
 * textoEmissao fills a detail header. itensDoPedido gives the item cards, and posicoesCartoes
 * gives where they sit. The status functions translate single-letter codes after upper-casing and
 * return unknown codes unchanged.
 */
#include "LocalOrders.h"

#include "Database.h"
#include "uDMClient.h"

#include <QTime>

namespace LocalOrders {

QString statusLista(const QString &code)
{
    const QString c = code.toUpper();
    // Both cancellation codes share one text here; statusInfo keeps them apart.
    if (c == QLatin1String("A") || c == QLatin1String("C"))
        return QStringLiteral("Cancelado");
    if (c == QLatin1String("E"))
        return QStringLiteral("Enviado");
    if (c == QLatin1String("N"))
        return QStringLiteral("Aguardando");
    if (c == QLatin1String("X"))
        return QStringLiteral("Erro");
    if (c == QLatin1String("F"))
        return QStringLiteral("Finalizado");
    return code;
}

QString statusInfo(const QString &code)
{
    const QString c = code.toUpper();
    if (c == QLatin1String("E"))
        return QStringLiteral("Enviado");
    if (c == QLatin1String("N"))
        return QStringLiteral("Aguardando Envio");
    if (c == QLatin1String("X"))
        return QStringLiteral("Erro");
    if (c == QLatin1String("C"))
        return QStringLiteral("Cancelado Local");
    if (c == QLatin1String("A"))
        return QStringLiteral("Cancelado Servidor");
    if (c == QLatin1String("F"))
        return QStringLiteral("Finalizado");
    return code;
}

const std::vector<Coluna> &colunasLista()
{
    // Built once on the first call. Its order matches the row fields listar produces, so index
    // kColIdLocal (9) is the local id.
    static const std::vector<Coluna> colunas{
        {QStringLiteral("Emissão"), 75},  {QStringLiteral("Envio"), 75},
        {QStringLiteral("Cliente"), 100}, {QStringLiteral("Telefone"), 80},
        {QStringLiteral("Status"), 80},   {QStringLiteral("Nr.Pedido"), 70},
        {QStringLiteral("Observações"), 150}, {QStringLiteral("Arqs."), 45},
        {QStringLiteral("Cópia"), 45},    {QStringLiteral("Id Local"), 60},
    };
    return colunas;
}

std::vector<QStringList> listar(const QDate &inicio, const QDate &fim)
{
    // The range is half-open at the day after the end, so an order stamped within the last second
    // of the end day (the engine keeps milliseconds) is listed too.
    const QDateTime de(inicio, QTime(0, 0));
    // Example: inicio = fim = 1 March gives 1 March 00:00 <= DATA_EMISSAO < 2 March 00:00. When
    // fim is before inicio, ate is not after de and no row matches.
    const QDateTime ate(fim.addDays(1), QTime(0, 0));
    return dbRead([&](DbConnection &db) {
        // The inner join drops orders without items. ARQS and COPIAS are per-order aggregates over
        // the grouped columns, and COPIAS is read as a variant and converted to a 64-bit integer
        // before formatting.
        DbQuery q = db.query(QStringLiteral(
            "select P.ID, P.IDREMOTO, P.DATA_EMISSAO, P.DATA_ENVIO, P.NOME_CLIENTE, P.OBSERVACOES, "
            "P.STATUS, P.TELEFONE, count(I.ITEM) ARQS, SUM(I.QUANTIDADE) COPIAS "
            "from PEDIDOS P INNER JOIN PEDIDOS_ITENS I ON P.ID = I.ID "
            "where P.DATA_EMISSAO >= ? and P.DATA_EMISSAO < ? "
            "group by P.ID, P.IDREMOTO, P.DATA_EMISSAO, P.DATA_ENVIO, P.NOME_CLIENTE, "
            "P.OBSERVACOES, P.STATUS, P.TELEFONE "
            "order by P.DATA_EMISSAO, P.ID"),
            {de, ate});
        std::vector<QStringList> rows;
        const QString dia = QStringLiteral("dd/MM/yyyy");
        while (q.next()) {
            rows.push_back(QStringList{
                q.timestamp("DATA_EMISSAO").toString(dia),
                q.timestamp("DATA_ENVIO").toString(dia),
                q.text("NOME_CLIENTE"),
                q.text("TELEFONE"),
                statusLista(q.text("STATUS")),
                QString::number(q.integer("IDREMOTO")),
                q.text("OBSERVACOES"),
                QString::number(q.integer("ARQS")),
                QString::number(q.value("COPIAS").toLongLong()),
                QString::number(q.integer("ID")),
            });
        }
        return rows;
    });
}

std::optional<PedidoLocal> porIdRemoto(int idRemoto)
{
    return dbRead([&](DbConnection &db) -> std::optional<PedidoLocal> {
        // Several local orders may carry the same IDREMOTO. Ordering by ID makes the lowest one
        // the order described, with its item rows in ITEM order.
        DbQuery q = db.query(QStringLiteral(
            "select P.ID, P.IDREMOTO, P.DATA_EMISSAO, P.NOME_CLIENTE, P.STATUS, P.OBSERVACOES, I.TIPO, I.RECIBO "
            "from PEDIDOS P INNER JOIN PEDIDOS_ITENS I ON P.ID = I.ID "
            "where P.IDREMOTO = ? order by P.ID, I.ITEM"),
            {idRemoto});
        if (!q.next())
            return std::nullopt;
        const int first = q.integer("ID");
        PedidoLocal p;
        p.id = q.integer("ID");
        p.idRemoto = q.integer("IDREMOTO");
        p.emissao = q.timestamp("DATA_EMISSAO");
        p.nomeCliente = q.text("NOME_CLIENTE");
        p.status = q.text("STATUS");
        p.observacoes = q.text("OBSERVACOES");
        // The kind comes from the first item row only.
        p.tipo = q.text("TIPO").trimmed();
        do {
            // Stops at the first row of another local order, so the counts cover only the first
            // order's items. Example: items with receipts "R1", "" and "R2" give arquivos 3 and
            // confirmados 2.
            if (q.integer("ID") != first)
                break;
            ++p.arquivos;
            p.confirmados += q.text("RECIBO").isEmpty() ? 0 : 1;
        } while (q.next());
        return p;
    });
}

QString textoConfirmados(const PedidoLocal &p)
{
    return QStringLiteral("%1 de %2 arquivos confirmados pelo laboratório").arg(p.confirmados).arg(p.arquivos);
}

QString textoEmissao(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

std::vector<ItemCartao> itensDoPedido(int idLocal, TdmClient &catalogo)
{
    struct Linha
    {
        QString nome, path;
        int tamanho, quantidade;
    };
    // All rows are collected inside dbRead and returned before any catalog lookup, so
    // GetNomeTamanhoByID runs only after the query's lambda has finished.
    std::vector<Linha> linhas = dbRead([&](DbConnection &db) {
        DbQuery q = db.query(QStringLiteral("select I.NOME_ARQ, I.PATH_ARQ, I.TAMANHO, I.QUANTIDADE, I.TIPO "
                                            "from PEDIDOS_ITENS I where I.ID = ? order by I.ITEM"),
                             {idLocal});
        std::vector<Linha> out;
        while (q.next())
            out.push_back({q.text("NOME_ARQ"), q.text("PATH_ARQ"), q.integer("TAMANHO"), q.integer("QUANTIDADE")});
        return out;
    });
    std::vector<ItemCartao> itens;
    itens.reserve(linhas.size());
    for (const Linha &l : linhas) {
        QString arquivo = l.path;
        // Adds '/' only when the path is non-empty and lacks a trailing separator. Example:
        // "C:\fotos" and "a.jpg" give "C:\fotos/a.jpg", and an empty path gives just "a.jpg".
        if (!arquivo.isEmpty() && !arquivo.endsWith(QLatin1Char('/')) && !arquivo.endsWith(QLatin1Char('\\')))
            arquivo += QLatin1Char('/');
        arquivo += l.nome;
        itens.push_back({l.nome, arquivo,
                         QStringLiteral("Qtd: ") + QString::number(l.quantidade) + QStringLiteral(" Tamanho: ")
                             + catalogo.GetNomeTamanhoByID(l.tamanho)});
    }
    return itens;
}

std::vector<QPoint> posicoesCartoes(int count, int boxWidth, int rightMargin)
{
    std::vector<QPoint> pos;
    // A negative count reserves nothing and places no card.
    pos.reserve(size_t(std::max(count, 0)));
    int x = kCardGap;
    int y = kCardGap;
    for (int i = 0; i < count; ++i) {
        pos.emplace_back(x, y);
        x += kCardWidth + kCardGap;
        // The test runs after a card is placed and checks whether the next one would still fit.
        // Example with boxWidth 500 and rightMargin 0: the limit is 495, and cards go to x 5, 160
        // and 315. Then 470 + 155 = 625 passes 495, so the fourth card starts at (5, 200).
        if (x + kCardWidth + kCardGap > boxWidth - rightMargin - kCardGap) {
            x = kCardGap;
            y += kCardHeight + kCardGap;
        }
    }
    return pos;
}

} // namespace LocalOrders
