/*
 * Builds the marshalled JSON for plain orders and their items, and reads the customer-data answer
 * back into a TDadosCliente. pedido starts a fresh Ids counter, takes the order's id and passes
 * the counter to pedidoFields, which hands it to itemPedido for each item. A binding order uses
 * pedidoFields too, and its caller wraps the fields itself. dadosCliente goes the other way and
 * checks the answer's shape before it reads any field.
 */
#include "ServerMarshal.h"

#include "LvError.h"
#include "TDadosCliente.h"
#include "uTypes.h"

#include <QJsonArray>

namespace ServerMarshal {

QJsonObject object(const QString &type, int id, const QJsonObject &fields)
{
    // The object always has these three keys; fields is nested as given, with its own keys.
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("id"), id}, {QStringLiteral("fields"), fields}};
}

QJsonObject itemPedido(const TItemPedido &i, Ids &ids)
{
    // The item takes its id first; its fields hold no nested objects, so it uses exactly one id.
    const int id = ids.take();
    return object(QStringLiteral("uTypes.TItemPedido"), id,
                  QJsonObject{
                      {QStringLiteral("FPedido"), i.Pedido()},
                      {QStringLiteral("FItem"), i.Item()},
                      {QStringLiteral("FNomeArq"), i.NomeArq()},
                      {QStringLiteral("FPathArq"), i.PathArq()},
                      {QStringLiteral("FQuant"), i.Quantidade()},
                      {QStringLiteral("FTamanho"), i.Tamanho()},
                      {QStringLiteral("FAcabamento"), i.Acabamento()},
                      {QStringLiteral("FTipo"), i.Tipo()},
                      {QStringLiteral("FObservacao"), i.Observacao()},
                      {QStringLiteral("FStatusItem"), i.StatusItem()},
                      {QStringLiteral("FAltura"), i.Altura()},
                      {QStringLiteral("FLargura"), i.Largura()},
                      {QStringLiteral("FClasse"), i.Classe()},
                      {QStringLiteral("FIdAlbum"), i.IdAlbum()},
                      {QStringLiteral("FFolder"), i.Folder()},
                      {QStringLiteral("FNome_Original"), i.Nome_Original()},
                      {QStringLiteral("FSeq_Arq"), i.Seq_Arq()},
                      {QStringLiteral("FFinalidade_Arq"), i.FinalidadeArq()},
                      {QStringLiteral("FIdEstojo"), i.IdEstojo()},
                      {QStringLiteral("FIdProdFinal"), i.IdProdutoFinal()},
                      {QStringLiteral("FProduto"), i.Produto()},
                  });
}

QJsonObject pedidoFields(const TPedido &p, Ids &ids)
{
    QJsonArray itens;
    // Items are numbered in the order Itens() returns them; an order with no items writes an empty
    // FItens array and takes no id.
    for (const auto &item : p.Itens())
        itens.append(itemPedido(*item, ids));
    return QJsonObject{
        {QStringLiteral("FCodigoCliente"), p.CodigoCliente()},
        {QStringLiteral("FNome"), p.Nome()},
        {QStringLiteral("FObs"), p.Observacao()},
        {QStringLiteral("FFone"), p.Fone()},
        {QStringLiteral("FPathArq"), p.PathArq()},
        {QStringLiteral("FItens"), itens},
        {QStringLiteral("FIdPedido"), p.IdPedido()},
        {QStringLiteral("FStatus"), p.Status()},
        {QStringLiteral("FDataCriacao"), p.DataCriacao()},
        {QStringLiteral("FDataEnvio"), p.DataEnvio()},
        {QStringLiteral("FLastMessage"), p.LastMessage()},
        {QStringLiteral("FSending"), p.Sending()},
        {QStringLiteral("FIdRemoto"), p.IdRemoto()},
        {QStringLiteral("FIdEncadernacao"), p.IdEncadernacao()},
        {QStringLiteral("FStopSendSignal"), p.StopSendSignal()},
        {QStringLiteral("FChave"), p.Chave()},
    };
}

QJsonValue pedido(const TPedido *p)
{
    if (!p)
        return QJsonValue::Null;
    // Each plain order is the root of its own tree: the order is always id 1 and its items are 2,
    // 3 and so on.
    Ids ids;
    const int id = ids.take();
    return object(QStringLiteral("uTypes.TPedido"), id, pedidoFields(*p, ids));
}

std::unique_ptr<TDadosCliente> dadosCliente(const QJsonValue &value)
{
    // JSON null means no customer and gives nullptr before any shape check.
    if (value.isNull())
        return nullptr;
    const QJsonObject o = value.toObject();
    const QJsonValue fields = o.value(QLatin1String("fields"));
    // A value that is not an object reads as an empty object here and fails. Any unit prefix
    // passes as long as the type ends in ".TDadosCliente".
    if (!value.isObject() || !o.value(QLatin1String("type")).toString().endsWith(QLatin1String(".TDadosCliente"))
        || !fields.isObject())
        throw ELumivista(QStringLiteral("Resposta inválida do servidor em TfrmServerMethods.DadosCliente."));
    const QJsonObject f = fields.toObject();
    auto d = std::make_unique<TDadosCliente>();
    // A missing or non-string field reads as an empty string.
    d->setNome(f.value(QLatin1String("FNome")).toString());
    d->setCodigo(f.value(QLatin1String("FCodigo")).toString());
    d->setVendedor(f.value(QLatin1String("FVendedor")).toString());
    return d;
}

} // namespace ServerMarshal
