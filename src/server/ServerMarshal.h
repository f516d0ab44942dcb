#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>

class TPedido;
class TItemPedido;
class TDadosCliente;

// Objects as they cross the server methods: the remote-method platform's marshalled form,
//   {"type":"<unit>.<class>","id":N,"fields":{"F...":value, ...}}
// class names qualified by their unit, members by field name, ids numbered 1, 2, ... in the order
// the objects are written (depth first). docs/protocol.md lists every class and field.
namespace ServerMarshal {

// Hands out the object ids of one marshalled tree.
class Ids
{
public:
    int take() { return m_next++; }

private:
    int m_next = 1;
};

// {"type":..., "id":..., "fields":...}
QJsonObject object(const QString &type, int id, const QJsonObject &fields);

QJsonObject itemPedido(const TItemPedido &item, Ids &ids);
// The members of TPedido (FItens included). A binding order adds "FEncad" to these fields and
// wraps them as "uTypes.TPedidoEncad" with object(); its own id is taken before calling this.
QJsonObject pedidoFields(const TPedido &pedido, Ids &ids);
// "uTypes.TPedido", or null for no order.
QJsonValue pedido(const TPedido *pedido);

// A "TDadosCliente" answer: null gives nullptr; anything but a TDadosCliente object raises
// ELumivista.
std::unique_ptr<TDadosCliente> dadosCliente(const QJsonValue &value);

} // namespace ServerMarshal
