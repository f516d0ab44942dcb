// Two labserver processes on one PostgreSQL database and one shared data folder, serving the same
// customer at once: every order gets its own number, an order registered on one server is
// completed through the other, one order key taken by both at the same moment makes one order, and
// no file or order is lost, also when one of them is killed.
#include "LabServerProcess.h"
#include "PostgresCluster.h"
#include "RegistrationRace.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

const std::string kBase = "/datasnap/rest/TfrmServerMethods/";

class LabServerPostgres : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!PostgresCluster::unavailable().isEmpty())
            return;
        cluster = new PostgresCluster();
        cluster->start();
    }
    static void TearDownTestSuite()
    {
        delete cluster;
        cluster = nullptr;
    }
    void SetUp() override
    {
        if (const QString why = PostgresCluster::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }

    static httplib::Result call(const LabServerProcess &srv, const std::string &method, const QJsonArray &params)
    {
        httplib::Client c("127.0.0.1", srv.port());
        c.set_basic_auth(srv.user().toStdString(), srv.password().toStdString());
        c.set_read_timeout(30, 0);
        return c.Post(kBase + method, QJsonDocument(QJsonObject{{"_parameters", params}}).toJson(QJsonDocument::Compact).toStdString(),
                      "application/json");
    }
    static QJsonValue result(const httplib::Result &r)
    {
        if (!r || r->status != 200)
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("result").toArray().at(0);
    }
    static bool upload(const LabServerProcess &srv, int ped, int item, const QByteArray &bytes)
    {
        httplib::Client c("127.0.0.1", srv.port());
        c.set_basic_auth(srv.user().toStdString(), srv.password().toStdString());
        c.set_read_timeout(30, 0);
        const httplib::Result r = c.Post(kBase + "UploadImage/" + std::to_string(ped) + "/" + std::to_string(item) + "/12/f"
                                             + std::to_string(item) + ".jpg/" + std::to_string(bytes.size()),
                                         bytes.toStdString(), "application/octet-stream");
        return result(r).toBool();
    }

    static PostgresCluster *cluster;
};

PostgresCluster *LabServerPostgres::cluster = nullptr;

// Two servers of one laboratory: one database, one data folder, one test account.
struct Laboratory
{
    explicit Laboratory(const QString &databaseUrl) : a({"--database", databaseUrl}), b({"--database", databaseUrl})
    {
        a.start();
        b.shareWith(a);
        b.start();
    }
    LabServerProcess a, b;
};

QByteArray fileBytes(int ped, int item)
{
    return QCryptographicHash::hash(QByteArray::number(ped * 100 + item), QCryptographicHash::Sha256).repeated(2000);
}

} // namespace

TEST_F(LabServerPostgres, TwoServersServeTheSameCustomersWithoutDuplicatesOrLostFiles)
{
    Laboratory lab(cluster->createDatabase(QStringLiteral("duas")));
    LabServerProcess &a = lab.a, &b = lab.b;
    LabServerProcess *servers[] = {&a, &b};

    // Four customers' sessions at once, each registering on one server and sending on the other.
    const int perThread = 8;
    std::mutex m;
    std::vector<int> numbers;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                LabServerProcess &on = *servers[(t + i) % 2];
                LabServerProcess &other = *servers[(t + i + 1) % 2];
                const int ped = result(call(on, "InserirPedido", {marshalledOrder(QStringLiteral("t%1-%2").arg(t).arg(i), 2)})).toInt();
                bool sent = ped > 0;
                for (int item = 1; sent && item <= 2; ++item)
                    sent = upload(other, ped, item, fileBytes(ped, item));
                const bool confirmed = sent && result(call(on, "ArquivosOk", {ped})).toBool();
                std::lock_guard lock(m);
                EXPECT_TRUE(confirmed) << "order " << ped << " of session " << t;
                numbers.push_back(ped);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();

    const std::set<int> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size()) << "every order has its own number";
    EXPECT_EQ(numbers.size(), size_t(4 * perThread));
    EXPECT_GE(*distinct.begin(), 1001);
    for (int ped : distinct)
        for (int item = 1; item <= 2; ++item) {
            QFile f(a.dataDir() + QStringLiteral("orders/%1/%2_f%2.jpg").arg(ped).arg(item));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            EXPECT_EQ(f.readAll(), fileBytes(ped, item)) << f.fileName().toStdString();
        }

    // A registration sent again to the other server while the first still works on it: both
    // take the key as new at the same moment, and still one order is made and answered by both.
    const auto [onA, onB] = registerSameKeyAtOnce(a, b, QStringLiteral("2f1c5a0e-7d1b-4c55-9a43-0b6c1d2e3f40"));
    EXPECT_GT(onA, 0) << "server A answered " << onA;
    EXPECT_EQ(onB, onA) << "server B answered " << onB;
    numbers.push_back(onA);

    // Both list the same orders; a kill of one loses nothing the other then serves.
    const QJsonArray range{0, 2958465};
    const QString listA = result(call(a, "MeusPedidos", range)).toString();
    EXPECT_EQ(QJsonDocument::fromJson(listA.toUtf8()).object().value("pedidos").toArray().size(), int(numbers.size()));
    EXPECT_EQ(result(call(b, "MeusPedidos", range)).toString(), listA);
    a.kill();
    const int after = result(call(b, "InserirPedido", {marshalledOrder(QStringLiteral("depois"), 1)})).toInt();
    EXPECT_EQ(distinct.count(after), 0u);
    EXPECT_GT(after, *distinct.rbegin());
    a.start();
    EXPECT_TRUE(upload(a, after, 1, fileBytes(after, 1)));
    EXPECT_TRUE(result(call(b, "ArquivosOk", {after})).toBool());
}

TEST_F(LabServerPostgres, AccountsAndStatusesAreSharedAndTheStoreSurvivesARestartOfTheDatabase)
{
    Laboratory lab(cluster->createDatabase(QStringLiteral("contas")));
    LabServerProcess &a = lab.a, &b = lab.b;

    a.addAccount(QStringLiteral("nova"), QStringLiteral("senha-nova"));
    httplib::Client c("127.0.0.1", b.port());
    c.set_basic_auth("nova", "senha-nova");
    const httplib::Result r = c.Post(kBase + "Ping", "", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << "an account added on one server logs in on the other";

    const int ped = result(call(a, "InserirPedido", {marshalledOrder(QStringLiteral("x"), 1)})).toInt();
    ASSERT_GT(ped, 0);
    EXPECT_TRUE(result(call(b, "UpdateStatus", {ped, "X"})).toBool());
    EXPECT_EQ(a.order(ped).value("status").toString(), QStringLiteral("X"));

    // The database restarts under both servers: their next calls get new connections.
    cluster->stop();
    cluster->start();
    const int again = result(call(a, "InserirPedido", {marshalledOrder(QStringLiteral("y"), 1)})).toInt();
    EXPECT_GT(again, ped);
    EXPECT_EQ(b.order(again).value("id").toInt(), again);
}
