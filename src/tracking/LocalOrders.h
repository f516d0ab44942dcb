#pragma once

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TdmClient;

// The orders stored in the local database, as the tracking windows show them ("Meus Pedidos" >
// "Local", and the detail tab of an order on the server). No widgets here.
namespace LocalOrders {

// The local status as the local order list shows it: "A" and "C" "Cancelado", "E" "Enviado",
// "N" "Aguardando", "X" "Erro", "F" "Finalizado" (after upper-casing); any other code as stored.
QString statusLista(const QString &code);
// The local status as the detail tab's "Status Local:" shows it: "E" "Enviado", "N" "Aguardando
// Envio", "X" "Erro", "C" "Cancelado Local", "A" "Cancelado Servidor", "F" "Finalizado"; any other
// code as stored.
QString statusInfo(const QString &code);

// The ten columns of the local order list: header and width.
struct Coluna
{
    QString titulo;
    int largura;
};
const std::vector<Coluna> &colunasLista();
inline constexpr int kColIdLocal = 9;

// The orders emitted on the days inicio..fim (from 00:00:00 of the first to the end of the last,
// every moment of the last day included), in emission order, one row of ten texts each:
// emission and sending dates "dd/mm/yyyy", customer, telephone, translated status, the server's
// number, remarks, file count, copy count and the local id. Orders without items are not listed.
// A start after the end gives no row. Database errors raise ELumivista.
std::vector<QStringList> listar(const QDate &inicio, const QDate &fim);

// The local order that the server numbered idRemoto, with the kind (TIPO, trimmed) of its first
// item; none when no local order with items has that number.
struct PedidoLocal
{
    int id = 0;
    int idRemoto = 0;
    QDateTime emissao;
    QString nomeCliente;
    QString status;
    QString observacoes;
    QString tipo;
    int arquivos = 0;     // the order's files
    int confirmados = 0;  // files the laboratory confirmed with a receipt
};
std::optional<PedidoLocal> porIdRemoto(int idRemoto);
// "3 de 12 arquivos confirmados pelo laboratório".
QString textoConfirmados(const PedidoLocal &p);
// "DD/MM/YYYY HH:NN", as the detail tab writes the emission moment.
QString textoEmissao(const QDateTime &t);

// One item card: the file's name, where it is, and the bottom line "Qtd: N Tamanho: size name".
struct ItemCartao
{
    QString nomeArq;
    QString arquivo; // PATH_ARQ + NOME_ARQ
    QString legenda;
};
// The items of local order idLocal in item order. Size names come from `catalogo` (the run's
// catalog module, or a module of the caller's when there is none).
std::vector<ItemCartao> itensDoPedido(int idLocal, TdmClient &catalogo);

// Item card geometry and the placement rule: the first card at (5, 5), each next card 5 pixels to
// the right of the previous one; a card whose right edge plus 5 would pass the box's width minus
// its right margin minus 5 starts a new row (x back to 5, y down by the card height plus 5).
inline constexpr int kCardWidth = 150;
inline constexpr int kCardHeight = 190;
inline constexpr int kCardGap = 5;
std::vector<QPoint> posicoesCartoes(int count, int boxWidth, int rightMargin = 0);

} // namespace LocalOrders
