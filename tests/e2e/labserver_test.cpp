// The reference server on the wire: what it answers to well-formed, malformed and hostile
// requests, how it keeps uploads, and its fault switches.
#include "LabServerProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QXmlStreamReader>
#include <cmath>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

// Every remote method is posted under this prefix, and uploads add their own path segments after
// it, so a request outside it is expected to be refused with 404.
const std::string kBase = "/datasnap/rest/TfrmServerMethods/";

class LabServerTest : public ::testing::Test
{
protected:
    // One server process serves the whole suite, so orders, accounts and files made by one test
    // stay there for the tests after it; each test uses the order numbers it gets back rather than
    // fixed ones.
    static void SetUpTestSuite()
    {
        srv = new LabServerProcess();
        srv->start();
    }
    static void TearDownTestSuite()
    {
        delete srv;
        srv = nullptr;
    }
    // Fault switches are cleared before each test so that one set by an earlier test does not
    // change the answers of the next.
    void SetUp() override { srv->clearFaults(); }

    static httplib::Client client(bool auth = true)
    {
        // A new client is built for each call, so no connection or credential state carries from
        // one request to the next.
        httplib::Client c("127.0.0.1", srv->port());
        if (auth)
            c.set_basic_auth(srv->user().toStdString(), srv->password().toStdString());
        // The 30-second read limit bounds how long a call may wait on an answer the server holds
        // back.
        c.set_read_timeout(30, 0);
        return c;
    }

    // Wraps the parameters as {"_parameters":[...]} in compact JSON and posts it as the named
    // method, with the test account's credentials.
    static httplib::Result call(const std::string &method, const QJsonArray &params)
    {
        const std::string body =
            QJsonDocument(QJsonObject{{QStringLiteral("_parameters"), params}}).toJson(QJsonDocument::Compact).toStdString();
        return client().Post(kBase + method, body, "application/json");
    }

    static QJsonValue result(const httplib::Result &r)
    {
        EXPECT_TRUE(r);
        if (!r)
            return {};
        EXPECT_EQ(r->status, 200) << r->body;
        // The answer is expected as {"result":[...]}, and the last element of that array is taken
        // as the method's value.
        return QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value(QLatin1String("result")).toArray().last();
    }

    static httplib::Result upload(int ped, int item, const std::string &name, const std::string &bytes, qint64 announced)
    {
        // The upload path carries order, item, the fixed 12, the file name and the announced byte
        // count, in that order. The name goes in as given, so a percent-encoded name reaches the
        // server encoded.
        return client().Post(kBase + "UploadImage/" + std::to_string(ped) + "/" + std::to_string(item) + "/12/" + name + "/"
                                 + std::to_string(announced),
                             bytes, "application/octet-stream");
    }

    // A print order with the given item files, registered; answers its server number.
    static int insertOrder(const QStringList &files, const QString &nome = QStringLiteral("Maria"))
    {
        // Items are numbered from 1 and take id n+1, because the order itself has id 1. For
        // {"a.jpg","b.jpg"} this gives item 1 with id 2 and item 2 with id 3. An empty list sends
        // an empty FItens array, which the binding-sheet test needs to be registered.
        QJsonArray itens;
        int n = 1;
        for (const QString &f : files)
            itens.append(QJsonObject{{"type", "uTypes.TItemPedido"},
                                     {"id", n + 1},
                                     {"fields", QJsonObject{{"FItem", n++}, {"FTamanho", 12}, {"FNomeArq", f}}}});
        const QJsonObject pedido{{"type", "uTypes.TPedido"},
                                 {"id", 1},
                                 {"fields", QJsonObject{{"FNome", nome}, {"FObs", "obs"}, {"FItens", itens}}}};
        // The server number comes back as the integer result; the check inside result() fails the
        // test if the order is refused.
        return result(call("InserirPedido", {pedido})).toInt();
    }

    static QStringList filesUnder(const QString &dir)
    {
        QStringList out;
        // Hidden files are counted too, so a leftover partial or temporary upload whose name
        // starts with a dot still shows up. Paths are given relative to the folder searched.
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(dir).relativeFilePath(it.next());
        return out;
    }

    static LabServerProcess *srv;
};

LabServerProcess *LabServerTest::srv = nullptr;

TEST_F(LabServerTest, MalformedRequestsGet4xxAndTheServerKeepsAnswering)
{
    struct Case
    {
        const char *what;
        std::string method; // HTTP method
        std::string path;
        std::string body;
        bool auth;
        int status;
    };
    // Has no FItens member at all, unlike insertOrder with an empty list, which sends an empty
    // array.
    const std::string pedidoSemItens = R"({"type":"uTypes.TPedido","id":1,"fields":{"FNome":"x"}})";
    const Case cases[] = {
        {"no credentials", "POST", kBase + "Ping", R"({"_parameters":[]})", false, 401},
        {"GET", "GET", kBase + "Ping", "", true, 405},
        {"unknown method", "POST", kBase + "Apagar", R"({"_parameters":[]})", true, 404},
        {"outside the methods", "POST", "/datasnap/rest/Outra/Ping", R"({"_parameters":[]})", true, 404},
        {"not JSON", "POST", kBase + "Ping", "{_parameters", true, 400},
        {"no _parameters", "POST", kBase + "Ping", R"({"params":[]})", true, 400},
        {"too many parameters", "POST", kBase + "Ping", R"({"_parameters":[1]})", true, 400},
        {"string for integer", "POST", kBase + "ArquivosOk", R"({"_parameters":["1001"]})", true, 400},
        {"fraction for integer", "POST", kBase + "ArquivosOk", R"({"_parameters":[1.5]})", true, 400},
        {"integer for string", "POST", kBase + "UpdateStatus", R"({"_parameters":[1001,1]})", true, 400},
        {"null order", "POST", kBase + "InserirPedido", R"({"_parameters":[null]})", true, 400},
        {"order of the wrong class", "POST", kBase + "InserirPedido",
         R"({"_parameters":[{"type":"uTypes.TPedidoEncad","id":1,"fields":{"FItens":[],"FEncad":null}}]})", true, 400},
        {"order without items", "POST", kBase + "InserirPedido", R"({"_parameters":[)" + pedidoSemItens + "]}", true, 400},
        {"item file with a folder", "POST", kBase + "InserirPedido",
         R"({"_parameters":[{"type":"uTypes.TPedido","id":1,"fields":{"FItens":[{"type":"uTypes.TItemPedido","id":2,"fields":{"FItem":1,"FTamanho":1,"FNomeArq":"../a.jpg"}}]}}]})",
         true, 400},
        {"repeated item", "POST", kBase + "InserirPedido",
         R"({"_parameters":[{"type":"uTypes.TPedido","id":1,"fields":{"FItens":[{"type":"uTypes.TItemPedido","id":2,"fields":{"FItem":1,"FTamanho":1,"FNomeArq":"a.jpg"}},{"type":"uTypes.TItemPedido","id":3,"fields":{"FItem":1,"FTamanho":1,"FNomeArq":"b.jpg"}}]}}]})",
         true, 400},
        {"binding order without FEncad", "POST", kBase + "InserirEncadernacao",
         R"({"_parameters":[{"type":"uTypes.TPedidoEncad","id":1,"fields":{"FItens":[]}}]})", true, 400},
        {"day count beyond any date", "POST", kBase + "MeusPedidos", R"({"_parameters":[400,4600101460010]})", true, 400},
        {"sheet page 3", "POST", kBase + "DownloadFE", R"({"_parameters":[1001,3]})", true, 400},
        {"upload with four segments", "POST", kBase + "UploadImage/1/1/12/a.jpg", "xx", true, 400},
        {"upload with a word for a number", "POST", kBase + "UploadImage/x/1/12/a.jpg/2", "xx", true, 400},
        {"upload with a negative size", "POST", kBase + "UploadImage/1/1/12/a.jpg/-2", "xx", true, 400},
        {"upload parameters as JSON", "POST", kBase + "UploadImage", R"({"_parameters":[]})", true, 400},
    };
    // Each case uses its own client, so the case without credentials does not affect the ones
    // after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Client cl = client(c.auth);
        const httplib::Result r = c.method == "GET" ? cl.Get(c.path) : cl.Post(c.path, c.body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        // Beyond the status, every refusal must carry a non-empty "error" string in a JSON object.
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object().value("error").toString().isEmpty())
            << "every refusal says why, as JSON: " << r->body;
    }
    // After all the refused requests, a plain Ping must still get a non-empty result.
    EXPECT_EQ(result(call("Ping", {})).toString().isEmpty(), false);
}

TEST_F(LabServerTest, FileNamesWithFolderPartsAreRefusedAndNothingLandsOutsideTheDataFolder)
{
    const int ped = insertOrder({QStringLiteral("a.jpg")});
    // dataDir() ends in a separator, so appending ".." names its parent. The canonical path of
    // that parent is searched at the end, which covers the data folder and anything beside it.
    const QString outside = QFileInfo(srv->dataDir() + QStringLiteral("..")).canonicalFilePath();
    // The separators and control characters are percent-encoded so that the client sends each name
    // as one path segment, and the server only meets them after decoding.
    const std::string hostile[] = {"..", "..%2F..%2Fevil.jpg", "%2Fetc%2Fevil", "a%5C..%5C..%5Cevil.jpg",
                                   "sub%2Fevil.jpg", "evil%00.jpg", "evil%0A.jpg"};
    for (const std::string &name : hostile) {
        SCOPED_TRACE(name);
        const httplib::Result up = upload(ped, 1, name, "evil", 4);
        ASSERT_TRUE(up);
        EXPECT_EQ(up->status, 400) << up->body;
        // The same names, decoded, are tried as DownloadFile arguments; reading must be refused as
        // well as writing.
        const QString decoded = QUrl::fromPercentEncoding(QByteArray::fromStdString(name));
        const httplib::Result down = call("DownloadFile", {decoded});
        ASSERT_TRUE(down);
        EXPECT_EQ(down->status, 400) << down->body;
    }
    // A path the client library would tidy up reaches the server as it is.
    httplib::Client raw = client();
    const httplib::Result r = raw.Post(kBase + "UploadImage/" + std::to_string(ped) + "/1/12/../4", "evil", "application/octet-stream");
    ASSERT_TRUE(r);
    // Any 4xx is accepted here, because which check catches the raw ".." segment is left to the
    // server.
    EXPECT_GE(r->status, 400);
    EXPECT_LT(r->status, 500);

    // Any file anywhere under the parent folder with "evil" in its path counts as a write that
    // escaped.
    for (const QString &f : filesUnder(outside))
        EXPECT_FALSE(f.contains(QStringLiteral("evil"))) << f.toStdString();

}

TEST_F(LabServerTest, AnUploadIsKeptOnlyWhenWholeAndOfTheAnnouncedSize)
{
    const int ped = insertOrder({QStringLiteral("um.jpg"), QStringLiteral("dois.jpg")});
    const QString folder = srv->dataDir() + QStringLiteral("orders/") + QString::number(ped);
    // 3000 bytes are sent in every case. Only the announced count changes, so 4000 and 2000 are a
    // short and a long body against the same data.
    const std::string bytes(3000, 'x');

    struct Case
    {
        const char *what;
        int item;
        std::string name;
        qint64 announced;
        bool accepted;
    };
    const Case cases[] = {
        {"fewer bytes than announced", 1, "um.jpg", 4000, false},
        {"more bytes than announced", 1, "um.jpg", 2000, false},
        {"an item the order does not have", 3, "tres.jpg", 3000, false},
        {"the announced size", 1, "um.jpg", 3000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result(upload(ped, c.item, c.name, bytes, c.announced)).toBool(), c.accepted);
    }
    // A kept upload is stored as item number, underscore, file name, so item 1's "um.jpg" becomes
    // "1_um.jpg". The rejected tries must leave nothing else in the order's folder.
    EXPECT_EQ(filesUnder(folder), QStringList{QStringLiteral("1_um.jpg")}) << "no partial or temporary file is left";
    EXPECT_FALSE(result(call("ArquivosOk", {ped})).toBool()) << "item 2 is still missing";

    // The name is sent percent-encoded as UTF-8 and stored decoded, as the check two lines down
    // shows. It also differs from the registered "dois.jpg", yet the item still counts as
    // delivered.
    EXPECT_TRUE(result(upload(ped, 2, "dois%20%C3%A0.jpg", bytes, 3000)).toBool());
    EXPECT_TRUE(result(call("ArquivosOk", {ped})).toBool());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/2_dois à.jpg")));

    // Another customer's order is not theirs to fill or check.
    srv->addAccount(QStringLiteral("outro"), QStringLiteral("outra-senha"));
    httplib::Client other("127.0.0.1", srv->port());
    other.set_basic_auth("outro", "outra-senha");
    // The other account gets a normal 200 answer whose result is exactly false, not an error
    // status.
    const httplib::Result r = other.Post(kBase + "ArquivosOk", "{\"_parameters\":[" + std::to_string(ped) + "]}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, R"({"result":[false]})");
}

TEST_F(LabServerTest, UpdateListAndProgramFiles)
{
    const QString updates = srv->dataDir() + QStringLiteral("updates/");
    // The updates folder is emptied first, so the list depends only on the file this test writes.
    for (const QString &f : QDir(updates).entryList(QDir::Files))
        QFile::remove(updates + f);
    EXPECT_EQ(result(call("ListUpdates", {})).toString(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The 38 characters are exactly the XML declaration, with no trailing newline and no elements.
    EXPECT_EQ(result(call("ListUpdates", {})).toString().size(), 38);

    QFile f(updates + QStringLiteral("lumivista"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 5000 bytes, matched below both by the Size header and by the body.
    const QByteArray program(5000, '\x7f');
    f.write(program);
    f.close();
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    QFile touched(updates + QStringLiteral("lumivista"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // The modification time is set explicitly so that the listed time can be compared with a known
    // value.
    ASSERT_TRUE(touched.setFileTime(when, QFileDevice::FileModificationTime));
    touched.close();

    QXmlStreamReader xml(result(call("ListUpdates", {})).toString());
    QStringList names, times;
    // The name and time elements are collected wherever they appear in the tree, and in document
    // order.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("name"))
                names << xml.readElementText();
            else if (xml.name() == QLatin1String("time"))
                times << xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(names, QStringList{QStringLiteral("lumivista")});
    // The time is expected as the set local time's digits, year to second, with no separators.
    EXPECT_EQ(times, QStringList{QStringLiteral("20240305140709")});

    const httplib::Result down = call("DownloadFile", {QStringLiteral("lumivista")});
    ASSERT_TRUE(down);
    EXPECT_EQ(down->get_header_value("Size"), "5000");
    EXPECT_EQ(QByteArray::fromStdString(down->body), program);
    const httplib::Result none = call("DownloadFile", {QStringLiteral("nao-existe")});
    ASSERT_TRUE(none);
    // A missing file is not an error here: the answer carries Size 0 and an empty body.
    EXPECT_EQ(none->get_header_value("Size"), "0");
    EXPECT_TRUE(none->body.empty());
}

TEST_F(LabServerTest, CatalogPackageIsALengthThenUtf16AsciiJson)
{
    const QString catalog = srv->dataDir() + QStringLiteral("catalog/");
    // The full package holds a non-ASCII value, so the check that the answer is ASCII only also
    // exercises escaping.
    const QByteArray full = R"({"sql":[],"tables":[{"name":"T","structure":[],"data":[{"NOME":"Cartão"}]}],"version":{"V_DB":"2","V_DADOS":"7"}})";
    const QByteArray step = R"({"from":{"V_DB":"2","V_DADOS":"6"},"sql":[{"command":"x"}],"tables":[],"version":{"V_DB":"2","V_DADOS":"7"}})";
    // Each QFile is closed when it goes out of scope at the end of its pass, so both files are
    // complete before the first call.
    for (const auto &[name, text] : {std::pair{"full.json", full}, std::pair{"from-6.json", step}}) {
        QFile f(catalog + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    struct Case
    {
        const char *what;
        QString vdb, vdados;
        QByteArray expectedText; // empty: nothing to update
    };
    const Case cases[] = {
        {"a new installation gets the full package", "", "", full},
        {"the step from its versions", "2", "6", step},
        {"up to date", "2", "7", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const httplib::Result r = call("DownloadUpdate", {c.vdb, c.vdados});
        ASSERT_TRUE(r);
        const QByteArray b = QByteArray::fromStdString(r->body);
        // The Size header must equal the body length in every case, including 0 for an empty body.
        EXPECT_EQ(r->get_header_value("Size"), std::to_string(b.size()));
        if (c.expectedText.isEmpty()) {
            EXPECT_TRUE(b.isEmpty());
            continue;
        }
        ASSERT_GE(b.size(), 4);
        // The first four bytes are a little-endian count of UTF-16 code units. For example, bytes
        // 0x10 0x00 0x00 0x00 give n = 16, so the body must be 4 + 32 = 36 bytes.
        const qint32 n = qint32(quint8(b[0]) | quint8(b[1]) << 8 | quint8(b[2]) << 16 | quint32(quint8(b[3])) << 24);
        ASSERT_EQ(b.size(), 4 + 2 * n);
        // The code units are read in the test host's native byte order.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData() + 4), n);
        for (QChar ch : text)
            ASSERT_LT(ch.unicode(), 0x80) << "only ASCII, other characters as \\u escapes";
        // The parsed documents are compared rather than the text, so escapes such as the one for
        // the non-ASCII letter, and the spacing, need not match byte for byte.
        EXPECT_EQ(QJsonDocument::fromJson(text.toLatin1()), QJsonDocument::fromJson(c.expectedText));
    }
    // The package files are removed so that later tests see an empty catalog folder again.
    QFile::remove(catalog + QStringLiteral("full.json"));
    QFile::remove(catalog + QStringLiteral("from-6.json"));
}

TEST_F(LabServerTest, MyOrdersListsTheCustomersOrdersByPositionInAscii)
{
    const int printOrder = insertOrder({QStringLiteral("a.jpg")}, QStringLiteral("José \"Zé\""));
    const QJsonObject binding{
        {"type", "uTypes.TPedidoEncad"},
        {"id", 1},
        {"fields", QJsonObject{{"FNome", "Ana"},
                               {"FObs", "álbum"},
                               {"FItens", QJsonArray{}},
                               {"FEncad", QJsonObject{{"type", "uEncadernacao.TEncadernacaoDupla"},
                                                      {"id", 2},
                                                      {"fields", QJsonObject{{"FTipo", "D"}, {"FMae", 1}}}}}}}};
    const int bindingOrder = result(call("InserirEncadernacao", {binding})).toInt();
    ASSERT_GT(bindingOrder, printOrder);
    // The stored body must equal the sent object member for member, nested FEncad included.
    EXPECT_EQ(srv->order(bindingOrder).value("body").toObject(), binding) << "the binding tree is kept as it came";

    // Day serials count whole days from the same base the call takes. Flooring keeps today at the
    // start of the day, and the range up to today+0.5 is expected to cover the orders just made.
    const double today = std::floor(double(QDate(1899, 12, 30).daysTo(QDate::currentDate())));
    const QString text = result(call("MeusPedidos", {today, today + 0.5})).toString();
    for (QChar ch : text)
        ASSERT_LT(ch.unicode(), 0x80);
    const QJsonArray pedidos = QJsonDocument::fromJson(text.toLatin1()).object().value("pedidos").toArray();
    // Members by position: number, emission, status, name, remarks, binding number, binding kind.
    EXPECT_TRUE(text.contains(QStringLiteral("{\"pedido\":%1,\"emissao\":").arg(bindingOrder)));
    EXPECT_TRUE(text.contains(QStringLiteral(",\"status\":\"E\",\"nome\":\"Ana\",\"obs\":\"\\u00e1lbum\",\"encadernacao\":%1,\"tipoencad\":\"D\"}").arg(bindingOrder)));
    EXPECT_TRUE(text.contains(QStringLiteral("\"nome\":\"Jos\\u00e9 \\\"Z\\u00e9\\\"\"")));
    bool sawPrint = false;
    for (const QJsonValue &v : pedidos) {
        const QJsonObject o = v.toObject();
        if (o.value("pedido").toInt() == printOrder) {
            sawPrint = true;
            EXPECT_EQ(o.value("encadernacao").toInt(), 0);
            // The emission is expected as text of 16 characters.
            EXPECT_EQ(o.value("emissao").toString().size(), 16) << "dd/mm/yyyy hh:nn";
        }
    }
    EXPECT_TRUE(sawPrint);
    // A range that holds no order still answers with the exact text of an object with an empty
    // "pedidos" array.
    EXPECT_EQ(result(call("MeusPedidos", {today - 10, today - 1})).toString(), QStringLiteral("{\"pedidos\":[]}"));
}

TEST_F(LabServerTest, ACustomerMayCancelOnlyTheirOwnOrderBeforePrinting)
{
    const int mine = insertOrder({QStringLiteral("a.jpg")});
    const int printing = insertOrder({QStringLiteral("a.jpg")});
    // Status "I" is set directly on the server's copy so that this order counts as being printed.
    srv->setOrderStatus(printing, QStringLiteral("I"));
    struct Case
    {
        const char *what;
        int order;
        QString status;
        bool answer;
    };
    // Cancelling twice answers true both times, so repeating the call is harmless. Any letter
    // other than "X", any order being printed and any unknown number answer false.
    const Case cases[] = {
        {"cancel", mine, "X", true},
        {"cancel again", mine, "X", true},
        {"another letter", mine, "F", false},
        {"being printed", printing, "X", false},
        {"unknown order", 999999, "X", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result(call("UpdateStatus", {c.order, c.status})).toBool(), c.answer);
    }
    // The final states show that the refused calls changed nothing on the server.
    EXPECT_EQ(srv->order(mine).value("status").toString(), QStringLiteral("X"));
    EXPECT_EQ(srv->order(printing).value("status").toString(), QStringLiteral("I"));
}

TEST_F(LabServerTest, BindingSheetsAreServedFromBesideTheOrder)
{
    const int ped = insertOrder({});
    // The explicit length of 14 takes the 13 written characters and the terminating zero byte, so
    // a NUL byte must also come back intact.
    const QByteArray png("\x89PNG\r\n\x1a\nsheet", 14);
    // Sheet page 1 is read from ficha1.png inside the order's own folder.
    QFile f(srv->dataDir() + QStringLiteral("orders/%1/ficha1.png").arg(ped));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    f.close();
    const httplib::Result one = call("DownloadFE", {ped, 1});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->get_header_value("Size"), "14");
    EXPECT_EQ(QByteArray::fromStdString(one->body), png);
    const httplib::Result two = call("DownloadFE", {ped, 2});
    ASSERT_TRUE(two);
    // A page within range whose file is absent answers Size 0, while page 3 is refused outright as
    // a bad request.
    EXPECT_EQ(two->get_header_value("Size"), "0");
}

TEST_F(LabServerTest, PasswordsAreNeitherStoredNorLogged)
{
    // Two accounts share one password, so the store would show it if either kept it in plain text.
    srv->addAccount(QStringLiteral("hash1"), QStringLiteral("mesma-senha-123"));
    srv->addAccount(QStringLiteral("hash2"), QStringLiteral("mesma-senha-123"));
    httplib::Client c("127.0.0.1", srv->port());
    c.set_basic_auth("hash1", "mesma-senha-123");
    // An empty body is accepted for a call that takes no parameters.
    const httplib::Result r = c.Post(kBase + "Ping", "", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Each account checks its own credentials.
    httplib::Client c2("127.0.0.1", srv->port());
    c2.set_basic_auth("hash2", "mesma-senha-123");
    // Posts ValidarLogin with hash2's code and the given password, while authenticated as hash2.
    auto validar = [&](const char *password) {
        return result(c2.Post(kBase + "ValidarLogin",
                              std::string(R"({"_parameters":["hash2",")") + password + "\"]}", "application/json"));
    };
    EXPECT_TRUE(validar("mesma-senha-123").toBool());
    EXPECT_FALSE(validar("outra").toBool());

    QByteArray store;
    // Every file in the data folder whose name begins with labserver.db is read, so any side file
    // kept next to the database is searched as well.
    for (const QString &name : QDir(srv->dataDir()).entryList({QStringLiteral("labserver.db*")}, QDir::Files)) {
        QFile f(srv->dataDir() + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        store += f.readAll();
    }
    EXPECT_FALSE(store.contains("mesma-senha-123"));
    EXPECT_FALSE(store.contains(srv->password().toUtf8())) << "the test account's password is not stored either";
    const QString log = srv->log();
    EXPECT_TRUE(log.contains(QStringLiteral("hash1"))) << "calls are logged with the account code";
    EXPECT_FALSE(log.contains(QStringLiteral("mesma-senha-123")));
    EXPECT_FALSE(log.contains(srv->password()));
    // The Authorization header's value must not be copied into the log.
    EXPECT_FALSE(log.contains(QStringLiteral("Basic ")));
}

TEST_F(LabServerTest, OtherClientsAreAnsweredWhileAnUploadIsSlow)
{
    const int ped = insertOrder({QStringLiteral("lento.jpg")});
    // While this switch is on, the server holds uploads instead of finishing them.
    srv->setFaults({{"holdUploads", true}});
    // Filled in by the uploader thread. It is read only after join(), so no other synchronisation
    // is needed.
    std::unique_ptr<httplib::Result> held;
    std::thread uploader([&] {
        held = std::make_unique<httplib::Result>(upload(ped, 1, "lento.jpg", std::string(100000, 'y'), 100000));
    });
    // The test goes on only when the server reports exactly one held call.
    ASSERT_EQ(srv->heldCalls(1), 1);
    EXPECT_EQ(result(call("Ping", {})).toString().isEmpty(), false);
    // While held, the file has not reached the order, so the order is not complete yet.
    EXPECT_FALSE(result(call("ArquivosOk", {ped})).toBool()) << "a held upload is not complete yet";
    srv->setFaults({{"holdUploads", false}});
    // Releasing the hold comes before the join; the other way round, the thread would wait on an
    // upload that is never finished.
    uploader.join();
    EXPECT_TRUE(result(*held).toBool());
    EXPECT_TRUE(result(call("ArquivosOk", {ped})).toBool());
}

TEST_F(LabServerTest, FaultSwitches)
{
    const int ped = insertOrder({QStringLiteral("a.jpg")});
    EXPECT_TRUE(result(upload(ped, 1, "a.jpg", "abcd", 4)).toBool());

    // A named method answers 500 with a fixed message that includes its name, while other methods
    // answer as usual.
    srv->setFaults({{"failMethod", "ArquivosOk"}});
    const httplib::Result failed = call("ArquivosOk", {ped});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(failed->body)).object().value("error").toString(),
              QStringLiteral("Falha simulada no método ArquivosOk."));
    EXPECT_EQ(call("Ping", {})->status, 200) << "only the named method fails";

    // An empty name turns failMethod off. arquivosOkFalse then forces a false answer although the
    // file is present.
    srv->setFaults({{"failMethod", ""}, {"arquivosOkFalse", true}});
    EXPECT_FALSE(result(call("ArquivosOk", {ped})).toBool());

    // With a limit of 10 bytes, "refuse" answers false for a 100-byte upload, while the earlier
    // 4-byte file stays in place.
    srv->setFaults({{"arquivosOkFalse", false}, {"uploadLimit", 10}, {"uploadMode", "refuse"}});
    EXPECT_FALSE(result(upload(ped, 1, "a.jpg", std::string(100, 'z'), 100)).toBool());
    EXPECT_TRUE(result(call("ArquivosOk", {ped})).toBool()) << "a refused upload leaves the earlier complete file";

    srv->setFaults({{"uploadLimit", 10}, {"uploadMode", "drop"}});
    const httplib::Result dropped = upload(ped, 1, "a.jpg", std::string(100000, 'z'), 100000);
    // Breaking the connection may surface as no result, as a non-200 status or as an empty body,
    // so all three are accepted.
    EXPECT_TRUE(!dropped || dropped->status != 200 || dropped->body.empty()) << "the connection breaks, no answer";

    // A limit of -1 turns the upload limit off, so only the connection switch is in force for the
    // next calls.
    srv->setFaults({{"uploadLimit", -1}, {"refuseConnections", true}});
    EXPECT_FALSE(call("Ping", {})) << "no connection is accepted";
    srv->setFaults({{"refuseConnections", false}});
    EXPECT_EQ(call("Ping", {})->status, 200);
}

} // namespace
