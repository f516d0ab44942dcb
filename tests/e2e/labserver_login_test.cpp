// labserver's logins seen by someone guessing: a refusal takes as long for a code without an
// account as for one with it, and as long after its owner logged in as before; repeated failures
// are held back with 429 and Retry-After; ValidarLogin checks only the caller's own credentials.
#include "LabServerProcess.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <gtest/gtest.h>
#include <httplib.h>
#include <vector>

namespace {

// Method names are appended to this prefix to form the POST path, e.g. kBase + "Ping".
const std::string kBase = "/datasnap/rest/TfrmServerMethods/";

// What one call returned: status stays 0 when no HTTP answer came back, retryAfter is empty when
// the header is absent, and micros is the wall time of the request in microseconds.
struct Answer
{
    int status = 0;
    std::string retryAfter;
    std::string body;
    qint64 micros = 0;
};

// Posts {"_parameters": params} as compact JSON with Basic credentials; the timer starts after the
// body is built, so micros covers only the request round trip.
Answer callAs(const LabServerProcess &srv, const QString &code, const QString &password, const std::string &method = "Ping",
              const QJsonArray &params = {}, const char *from = "127.0.0.1")
{
    httplib::Client c("127.0.0.1", srv.port());
    c.set_interface(from);
    c.set_basic_auth(code.toStdString(), password.toStdString());
    c.set_read_timeout(30, 0);
    const std::string body = QJsonDocument(QJsonObject{{"_parameters", params}}).toJson(QJsonDocument::Compact).toStdString();
    QElapsedTimer t;
    t.start();
    const httplib::Result r = c.Post(kBase + method, body, "application/json");
    Answer a;
    // Taken before r is checked, so a failed call still records how long it took.
    a.micros = t.nsecsElapsed() / 1000;
    if (r) {
        a.status = r->status;
        a.retryAfter = r->get_header_value("Retry-After");
        a.body = r->body;
    }
    return a;
}

// Takes the vector by value, so sorting leaves the caller's samples as they were; with 9 samples
// it picks index 4, the middle one, with an even count the upper of the two middles, and 0 when
// empty.
double median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : double(v[v.size() / 2]);
}

} // namespace

TEST(LabServerLogin, ARefusalCostsTheSameWhateverTheGuesserKnows)
{
    // No hold in the way of the measurement.
    LabServerProcess srv({"--login-failures", "1000000", "--address-failures", "1000000"});
    srv.start();
    const QString owner = srv.user();
    // An odd count makes each median a real sample rather than a mean of two.
    const int rounds = 9;

    // The reference: a wrong password for an account that exists, checked for the first time.
    std::vector<qint64> known, unknown, afterOwner;
    // Known and unknown refusals alternate within each round, so a slowdown of the machine falls
    // on both series alike.
    for (int i = 0; i < rounds; ++i) {
        // Each round uses a new password (errada-0, errada-1, …) and a new unknown code, so no
        // refusal repeats an earlier guess.
        const Answer k = callAs(srv, owner, QStringLiteral("errada-%1").arg(i));
        const Answer u = callAs(srv, QStringLiteral("ninguem%1").arg(i), QStringLiteral("errada-%1").arg(i));
        ASSERT_EQ(k.status, 401);
        ASSERT_EQ(u.status, 401);
        known.push_back(k.micros);
        unknown.push_back(u.micros);
    }
    // The successful login sits between the two series, so afterOwner measures refusals made after
    // the owner's login.
    ASSERT_EQ(callAs(srv, owner, srv.password()).status, 200) << "the owner logs in";
    for (int i = 0; i < rounds; ++i) {
        const Answer a = callAs(srv, owner, QStringLiteral("outra-%1").arg(i));
        ASSERT_EQ(a.status, 401);
        afterOwner.push_back(a.micros);
    }
    const struct
    {
        const char *what;
        // Holds a reference to the local vectors above, which outlive the loop.
        const std::vector<qint64> &times;
    } cases[] = {
        {"a code without an account", unknown},
        {"a wrong password once the owner has logged in", afterOwner},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // For example 1200 us against 1000 us gives 1.2, inside the accepted range of 0.5 to 2.0.
        const double ratio = median(c.times) / median(known);
        EXPECT_GT(ratio, 0.5) << "median " << median(c.times) << " us against " << median(known) << " us";
        EXPECT_LT(ratio, 2.0) << "median " << median(c.times) << " us against " << median(known) << " us";
    }
}

TEST(LabServerLogin, RepeatedFailuresAreHeldBackWith429)
{
    LabServerProcess srv({"--login-failures", "3", "--address-failures", "6"});
    srv.start();
    srv.addAccount(QStringLiteral("bia"), QStringLiteral("senha-da-bia"));
    const QString ana = srv.user();
    ASSERT_EQ(callAs(srv, ana, srv.password(), "Ping", {}, "127.0.0.7").status, 200) << "the owner's own address";

    // Three wrong passwords for one account, from one address...
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(callAs(srv, ana, QStringLiteral("errada"), "Ping", {}, "127.0.0.2").status, 401);
    // ...six wrong passwords for codes without an account, from another.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(callAs(srv, QStringLiteral("x%1").arg(i), QStringLiteral("errada"), "Ping", {}, "127.0.0.3").status, 401);
    // ...three for one code without an account.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(callAs(srv, QStringLiteral("ninguem"), QStringLiteral("errada"), "Ping", {}, "127.0.0.4").status, 401);

    // Each row is one call made after the failures above: ana reached 3 failures from .2, address
    // .3 reached 6, and the code ninguem reached 3 from .4.
    const struct
    {
        const char *what;
        QString code, password;
        const char *from;
        int status;
    } cases[] = {
        {"the held account, right password, from elsewhere", ana, srv.password(), "127.0.0.5", 429},
        {"the held account, right password, from its owner's address", ana, srv.password(), "127.0.0.7", 200},
        {"another account from the held account's guesser", QStringLiteral("bia"), QStringLiteral("senha-da-bia"),
         "127.0.0.2", 200},
        {"any account from the held address", QStringLiteral("bia"), QStringLiteral("senha-da-bia"), "127.0.0.3", 429},
        {"a code without an account is held like one with", QStringLiteral("ninguem"), QStringLiteral("qualquer"),
         "127.0.0.6", 429},
        {"a code without an account, not held yet", QStringLiteral("outro"), QStringLiteral("qualquer"), "127.0.0.6", 401},
    };
    // The ninguem row expects 429 from .6, where it never failed, so its hold follows the code;
    // outro from the same .6 has no failures and still gets 401.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = callAs(srv, c.code, c.password, "Ping", {}, c.from);
        EXPECT_EQ(a.status, c.status) << a.body;
        // std::atoi yields 0 for a missing or non-numeric header, so the check also fails when
        // Retry-After is absent.
        if (c.status == 429) {
            EXPECT_GE(std::atoi(a.retryAfter.c_str()), 1) << "Retry-After: " << a.retryAfter;
            EXPECT_NE(QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object().value("error").toString(), QString());
        }
    }
}

TEST(LabServerLogin, ValidarLoginChecksOnlyTheCallersOwnCredentials)
{
    LabServerProcess srv;
    srv.start();
    srv.addAccount(QStringLiteral("bia"), QStringLiteral("senha-da-bia"));
    const struct
    {
        const char *what;
        QString code, password;
        bool valid;
    } cases[] = {
        {"own code and password", srv.user(), srv.password(), true},
        {"own code, another password", srv.user(), QStringLiteral("errada"), false},
        {"another account's code and its right password", QStringLiteral("bia"), QStringLiteral("senha-da-bia"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The call is always authenticated as the owner; only the parameters change, and those are
        // the credentials ValidarLogin judges.
        const Answer a = callAs(srv, srv.user(), srv.password(), "ValidarLogin", {c.code, c.password});
        ASSERT_EQ(a.status, 200) << a.body;
        // The verdict is the first element of the result array.
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object().value("result").toArray().at(0).toBool(),
                  c.valid);
    }
}
