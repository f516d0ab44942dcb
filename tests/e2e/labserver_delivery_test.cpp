// labserver's side of delivery: an order's key names one order, an upload is kept only when its
// digest matches and only once it is on disk, a broken upload is kept for the rest to follow, and
// partial uploads nobody came back for are swept away.
#include "DbTestSupport.h"
#include "FileDigest.h"
#include "LabServerProcess.h"
#include "LvError.h"
#include "RegistrationRace.h"
#include "SendQueueTestSupport.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uTypes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

class LabServerDelivery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        srv.start();
        srv.pointProgramAt();
        connect();
        pedido = storePrintOrder(db, QStringLiteral("13122026100000"), {kSize});
        path = pedido->Itens()[0]->PathArq() + pedido->Itens()[0]->NomeArq();
        digest = sha256OfFile(path);
    }
    void connect()
    {
        proxy.reset();
        factory = std::make_unique<TDSConnFactory>(srv.user(), srv.password());
        proxy = std::make_unique<TfrmServerMethodsClient>(factory->getDBXConn(), false);
    }
    // Sends the file from `offset` with `sha`; answers the server's answer and its receipt.
    bool upload(int remoto, qint64 offset, const QString &sha, QString &receipt)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
            throw std::runtime_error("cannot read the fixture");
        return proxy->UploadImage(remoto, 1, 12, pedido->Itens()[0]->NomeArq(), file, kSize, offset, sha, receipt);
    }
    QJsonObject item(int remoto) { return srv.order(remoto).value("items").toArray()[0].toObject(); }
    QString orderFolder(int remoto) const { return srv.dataDir() + QStringLiteral("orders/%1/").arg(remoto); }

    static constexpr qint64 kSize = 2 * 1024 * 1024;
    TempDatabase db;
    LabServerProcess srv{{QStringLiteral("--partial-max-age"), QStringLiteral("3600")}};
    std::unique_ptr<TDSConnFactory> factory;
    std::unique_ptr<TfrmServerMethodsClient> proxy;
    std::unique_ptr<TPedido> pedido;
    QString path, digest;
};

TEST_F(LabServerDelivery, AnOrdersKeyNamesOneOrder)
{
    ASSERT_FALSE(pedido->Chave().isEmpty()) << "stored orders carry a key";
    const int first = proxy->InserirPedido(pedido.get());
    EXPECT_EQ(proxy->InserirPedido(pedido.get()), first) << "the same key is the same order";
    auto other = storePrintOrder(db, QStringLiteral("13122026100100"), {10});
    EXPECT_NE(proxy->InserirPedido(other.get()), first);
    TPedido unkeyed; // never stored: no key, so every registration is a new order
    const int a = proxy->InserirPedido(&unkeyed);
    EXPECT_NE(proxy->InserirPedido(&unkeyed), a);
    EXPECT_EQ(srv.orderCount(), 4);

    // A second process on the same SQLite store takes the same new key at the same moment:
    // the store refuses the second insert and that server answers the first one's order.
    LabServerProcess second;
    second.shareWith(srv);
    second.start();
    const auto [onFirst, onOther] = registerSameKeyAtOnce(srv, second, QStringLiteral("c0ffee00-1111-4222-8333-944455556666"));
    EXPECT_EQ(onFirst, 1005) << "first server answered " << onFirst;
    EXPECT_EQ(onOther, onFirst) << "other server answered " << onOther;
    EXPECT_EQ(srv.orderCount(), 5);
}

TEST_F(LabServerDelivery, AFileIsKeptOnlyWhenItsDigestMatchesAndOnceItIsOnDisk)
{
    const struct Case
    {
        const char *what;
        QJsonObject faults;
        QString sha;
        bool raises, accepted;
    } cases[] = {
        {"another file's digest", {}, QString(64, u'0'), false, false},
        {"the disk does not take the file", {{"failSync", true}}, digest, true, false},
        {"the right digest", {}, digest, false, true},
    };
    const int remoto = proxy->InserirPedido(pedido.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        srv.clearFaults();
        srv.setFaults(c.faults);
        QString receipt;
        if (c.raises) {
            EXPECT_THROW(upload(remoto, 0, c.sha, receipt), ELumivista);
        } else {
            EXPECT_EQ(upload(remoto, 0, c.sha, receipt), c.accepted);
            EXPECT_EQ(receipt, digest) << "the receipt is the digest of what arrived";
        }
        EXPECT_EQ(item(remoto).value("complete").toBool(), c.accepted);
        EXPECT_EQ(item(remoto).value("sha256").toString(), c.accepted ? digest : QString());
        if (!c.accepted) {
            EXPECT_TRUE(QDir(orderFolder(remoto)).entryList(QDir::Files | QDir::Hidden).isEmpty());
        }
    }
    EXPECT_EQ(proxy->UploadOffset(remoto, 1, pedido->Itens()[0]->NomeArq(), kSize, digest), kSize)
        << "a file held whole needs nothing more";
}

TEST_F(LabServerDelivery, ABrokenUploadIsKeptForTheRestAndForgottenWhenStale)
{
    const int remoto = proxy->InserirPedido(pedido.get());
    const QString name = pedido->Itens()[0]->NomeArq();
    auto breakAt = [&](qint64 bytes) {
        srv.setFaults({{"uploadLimit", double(bytes)}, {"uploadMode", "drop"}});
        QString receipt;
        EXPECT_THROW(upload(remoto, 0, digest, receipt), ELumivista);
        srv.clearFaults();
        connect();
    };

    breakAt(kSize / 2);
    EXPECT_EQ(proxy->UploadOffset(remoto, 1, name, kSize, digest), kSize / 2);
    EXPECT_EQ(item(remoto).value("partial").toDouble(), double(kSize / 2));
    EXPECT_EQ(proxy->UploadOffset(remoto, 1, name, kSize, QString(64, u'1')), 0)
        << "another file under the same item throws the partial away";
    EXPECT_EQ(item(remoto).value("partial").toDouble(), 0.0);

    // A stale partial, and an old one from before partials were recorded, go at the next start;
    // a recent one stays.
    breakAt(kSize / 4);
    const QString part = orderFolder(remoto) + ".upload-1.part";
    ASSERT_TRUE(QFile::exists(part));
    auto age = [](const QString &file, int hours) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-hours * 3600), QFileDevice::FileModificationTime));
    };
    const QString orphan = orderFolder(remoto) + ".upload-7-00ff00ff00ff00ff.part";
    const QString recent = orderFolder(remoto) + ".upload-8.part";
    QFile(orphan).open(QIODevice::WriteOnly);
    QFile(recent).open(QIODevice::WriteOnly);
    srv.stop();
    age(part, 5);
    age(orphan, 200);
    srv.start();
    connect();
    EXPECT_FALSE(QFile::exists(part));
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_TRUE(QFile::exists(recent));
    EXPECT_EQ(proxy->UploadOffset(remoto, 1, name, kSize, digest), 0);

    // Broken again; the rest follows and the whole file is verified.
    breakAt(kSize / 3);
    const qint64 held = proxy->UploadOffset(remoto, 1, name, kSize, digest);
    ASSERT_EQ(held, kSize / 3);
    QString receipt;
    EXPECT_TRUE(upload(remoto, held, digest, receipt));
    EXPECT_EQ(receipt, digest);
    EXPECT_TRUE(item(remoto).value("complete").toBool());
    EXPECT_FALSE(QFile::exists(part));
}

} // namespace
