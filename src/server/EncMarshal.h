#pragma once

#include "ServerMarshal.h"

class TEncadernacao;
class TPedidoEncad;

// The binding order as it crosses InserirEncadernacao (docs/protocol.md): "uTypes.TPedidoEncad"
// with every TPedido field and "FEncad", the binding tree, whose classes belong to unit
// "uEncadernacao". Ids are numbered depth first in the order the fields are written: the order,
// its items, then the binding, its albums, box, files and records.
namespace ServerMarshal {

// Null for no order.
QJsonValue pedidoEncad(const TPedidoEncad *pedido);
// The binding subtree, or null for no binding.
QJsonValue encadernacao(const TEncadernacao *encad, Ids &ids);

} // namespace ServerMarshal
