#pragma once

// Storing a composed binding order: its albums, box, binding row, order row and one item row per
// binding file, all in one transaction of the local database.

class DbTransaction;
class TAlbum;
class TEncadernacao;
class TEstojo;
class TPedido;
class TPedidoEncad;

// Item kinds (PEDIDOS_ITENS.TIPO) of binding files.
namespace TipoItemEncad {
inline constexpr const char *Tradicional = "E"; // traditional, double, album-only and box-only
inline constexpr const char *Nembrano = "J";
inline constexpr const char *NembranoPrime = "K";
} // namespace TipoItemEncad

// Stores a new binding order (IdPedido -1) with its composed binding in one transaction: the
// binding (gravarEncadernacao), then one item per binding file in the order album 1, album 2, box
// (numbered on from the order's existing items), then the order and its items
// (gravarPedidoItens). Afterwards the binding, its albums and box carry their stored ids, the
// order its new number and IdEncadernacao the binding's id. On any error nothing is written, the
// order and binding are as they were before the call (ids, items), and ELumivista carries the
// message. Raises when the order has no binding or was already stored.
void gravarPedidoEncad(TPedidoEncad &pedido);

// The steps, each on the caller's transaction.
// Writes the binding's albums and box (by kind) and then its binding row; answers the binding id.
int gravarEncadernacao(TEncadernacao &encad, DbTransaction &tx);
// Writes one album row; answers its id (also set as the album's IdAlbum). A traditional album
// whose paper choice id is not a whole number raises.
int gravarAlbum(TAlbum &album, DbTransaction &tx);
// Writes one box row; answers its id (also set as the box's IdEstojo).
int gravarEstojo(TEstojo &estojo, DbTransaction &tx);
// Adds one order item per file of the binding (album 1, album 2, box), numbered on from the
// order's items. A traditional album whose paper choice id is not a whole number raises.
void adicionarItensEncad(TPedidoEncad &pedido);
// Writes the order row (status "N", no server number, the binding's id) and its items.
void gravarPedidoItens(TPedido &pedido, DbTransaction &tx);
