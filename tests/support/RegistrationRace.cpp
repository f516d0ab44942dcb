/*
 * Drives two labserver processes into registering the same order key at once. marshalledOrder
 * builds the order's JSON. registerSameKeyAtOnce turns on holdRegistrations on both servers, posts
 * the order to each on its own thread through registerOn, waits until each server holds a call,
 * then releases both so they continue together. Both threads are joined before it returns.
 */
#include "RegistrationRace.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <httplib.h>
#include <thread>

namespace {

int registerOn(const LabServerProcess &srv, const QJsonObject &pedido)
{
    httplib::Client c("127.0.0.1", srv.port());
    c.set_basic_auth(srv.user().toStdString(), srv.password().toStdString());
    // The read timeout is long because the call sits held on the server until it is released.
    c.set_read_timeout(60, 0);
    const QJsonObject body{{"_parameters", QJsonArray{pedido}}};
    const httplib::Result r = c.Post("/datasnap/rest/TfrmServerMethods/InserirPedido",
                                     QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                     "application/json");
    if (!r)
        return -1;
    if (r->status != 200)
        return -r->status;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toArray().at(0).toInt();
}

} // namespace

QJsonObject marshalledOrder(const QString &nome, int items, const QString &key)
{
    QJsonArray itens;
    for (int i = 1; i <= items; ++i)
        itens.append(QJsonObject{{"type", "uTypes.TItemPedido"},
                                 {"id", i + 1},
                                 {"fields", QJsonObject{{"FItem", i}, {"FTamanho", 12}, {"FNomeArq", QStringLiteral("f%1.jpg").arg(i)}}}});
    QJsonObject fields{{"FNome", nome}, {"FItens", itens}};
    if (!key.isEmpty())
        fields.insert("FChave", key);
    return {{"type", "uTypes.TPedido"}, {"id", 1}, {"fields", fields}};
}

std::pair<int, int> registerSameKeyAtOnce(LabServerProcess &a, LabServerProcess &b, const QString &key)
{
    const QJsonObject pedido = marshalledOrder(QStringLiteral("Maria"), 2, key);
    a.setFaults({{"holdRegistrations", true}});
    b.setFaults({{"holdRegistrations", true}});
    int onA = 0, onB = 0;
    std::thread ta([&] { onA = registerOn(a, pedido); });
    std::thread tb([&] { onB = registerOn(b, pedido); });
    // && short-circuits: when a never holds a call, b is not waited on. Each wait lasts up to 20
    // seconds.
    const bool bothHeld = a.heldCalls(1, 20000) >= 1 && b.heldCalls(1, 20000) >= 1;
    // Holds are lifted whether or not both were seen, so the posting threads can finish and be
    // joined.
    a.setFaults({{"holdRegistrations", false}});
    b.setFaults({{"holdRegistrations", false}});
    ta.join();
    tb.join();
    // When both calls were not held together, the race did not happen, and {0, 0} is answered in
    // place of the servers' answers.
    if (!bothHeld)
        return {0, 0};
    return {onA, onB};
}
