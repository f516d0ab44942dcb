// Cancelling a stored order tells the real server, with the logged-in customer's credentials.
#include "SendQueueTestSupport.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uSession.h"
#include "uTypes.h"

#include <gtest/gtest.h>

namespace {

// A labserver, a fresh database and the customer logged in (LabSessionTest).
class OrderCancel : public LabSessionTest
{
protected:
    // An order the server knows, stored locally with its server number.
    std::unique_ptr<TPedido> sentOrder()
    {
        // Built with -1 and filled in here before it is sent.
        auto p = std::make_unique<TPedido>(-1);
        p->setNome(QStringLiteral("Maria"));
        // The order is registered through the real proxy with the test account, so the server
        // holds it before it is cancelled.
        TDSConnFactory f(srv.user(), srv.password());
        TfrmServerMethodsClient proxy(f.getDBXConn(), false);
        // The server number is stored on the local order before Save(), and cancelling later
        // depends on it.
        p->setIdRemoto(proxy.InserirPedido(p.get()));
        p->Save();
        return p;
    }
};

TEST_F(OrderCancel, TheServerDecidesBetweenCancelledThereAndCancelledHere)
{
    struct Case
    {
        const char *what;
        QString serverStatusBefore; // empty: as registered
        bool reachable;
        QString local;
        QString serverAfter;
    };
    // Cancelling reports true in all three cases. What the stored status becomes depends on the
    // server: A when the server cancels its copy, C when it refuses or cannot be reached.
    const Case cases[] = {
        {"the server cancels its copy", {}, true, "A", "X"},
        {"the server refuses: already printing", "I", true, "C", "I"},
        {"the server cannot be reached", {}, false, "C", "E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        srv.clearFaults();
        std::unique_ptr<TPedido> p = sentOrder();
        if (!c.serverStatusBefore.isEmpty())
            srv.setOrderStatus(p->IdRemoto(), c.serverStatusBefore);
        if (!c.reachable)
            srv.setFaults({{"refuseConnections", true}});
        EXPECT_TRUE(p->cancelarPedido());
        EXPECT_EQ(p->Status(), c.local);
        // A fresh load from the database checks that the status was saved, not only set in memory.
        EXPECT_EQ(TPedido(p->IdPedido()).Status(), c.local);
        // Switches are cleared before the server's copy is read, and every case must leave it
        // unchanged except the first.
        srv.clearFaults();
        EXPECT_EQ(srv.order(p->IdRemoto()).value("status").toString(), c.serverAfter);
    }
}

TEST_F(OrderCancel, ALoadedOrderCarriesTheLoggedInCustomer)
{
    std::unique_ptr<TPedido> p = sentOrder();
    EXPECT_EQ(TPedido(p->IdPedido()).CodigoCliente(), srv.user());
    TActiveSession::Session().doLogoff();
    // After logoff the loaded order has an empty customer code, so the code follows the session
    // active at load time.
    EXPECT_TRUE(TPedido(p->IdPedido()).CodigoCliente().isEmpty());
}

} // namespace
