#pragma once

// Orders stored in the local database the way the composers store them, for the order-tracking
// tests.
#include "Database.h"
#include "uTypes.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <vector>

namespace TrackingTest {

struct Item
{
    QString nomeArq;
    QString pathArq; // the folder, ending with '/'
    int quantidade = 1;
    int tamanho = 1;
    QString tipo = QStringLiteral("I");
};

struct Order
{
    QString nome = QStringLiteral("Maria");
    QString fone;
    QString obs;
    QString status = QStringLiteral("N");
    int idRemoto = 0;
    QDateTime emissao;  // invalid: as the database set it
    QDateTime envio;    // invalid: none
    std::vector<Item> itens;
};

// Stores the order (header, items, then the moments and status given) and answers its local id.
inline int store(const Order &o)
{
    TPedido p(-1);
    p.setNome(o.nome);
    p.setFone(o.fone);
    p.setObservacao(o.obs);
    p.setIdRemoto(o.idRemoto);
    int n = 0;
    for (const Item &i : o.itens) {
        ++n;
        p.addItem(QStringLiteral("I"), i.tipo, i.pathArq, i.nomeArq, -1, n, i.quantidade, i.tamanho, 1, 0, 0, 0, 0,
                  n, QString(), QStringLiteral("N"), QString(), i.nomeArq, QString(), QString(), 8);
    }
    p.Save();
    const int id = p.IdPedido();
    dbWrite([&](DbTransaction &tx) {
        tx.exec(QStringLiteral("update PEDIDOS set STATUS = ?, IDREMOTO = ? where ID = ?"), {o.status, o.idRemoto, id});
        if (o.emissao.isValid())
            tx.exec(QStringLiteral("update PEDIDOS set DATA_EMISSAO = ? where ID = ?"), {o.emissao, id});
        if (o.envio.isValid())
            tx.exec(QStringLiteral("update PEDIDOS set DATA_ENVIO = ? where ID = ?"), {o.envio, id});
    });
    return id;
}

// A JPEG picture of the given size, one colour.
inline QString writePicture(const QString &path, QSize size = QSize(320, 240), QColor color = Qt::darkCyan)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    img.save(path, "JPG");
    return path;
}

} // namespace TrackingTest
