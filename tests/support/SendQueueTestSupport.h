#pragma once

// Orders stored as a composer stores them (files in an order folder under temp/, status "N"), and
// waits on the send queue that keep the user-interface thread serving the pool manager.

#include "Clock.h"
#include "DbTestSupport.h"
#include "LabServerProcess.h"
#include "uSession.h"
#include "uTypes.h"

#include <QByteArray>
#include <QString>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <functional>
#include <vector>

// Content of file `item` of an order: `size` bytes that differ from file to file.
inline QByteArray orderFileContent(int seed, int item, qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2654435761u * static_cast<quint32>(seed * 131 + item) + 1u;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = static_cast<char>(x >> 24);
    }
    return b;
}

// Stores a print order whose items are files of the given sizes, written under
// temp/<folder>/ of the program folder. Answers the stored order.
inline std::unique_ptr<TPedido> storePrintOrder(const TempProgramFolder &dir, const QString &folder,
                                                const std::vector<qint64> &sizes,
                                                const QString &nome = QStringLiteral("Maria"))
{
    auto p = std::make_unique<TPedido>(-1);
    const QString pasta = dir.path() + "temp/" + folder + "/";
    p->setNome(nome);
    p->setPathArq(pasta);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int item = static_cast<int>(i) + 1;
        const QString nomeArq = QStringLiteral("foto %1.jpg").arg(item);
        dir.write("temp/" + folder + "/" + nomeArq, orderFileContent(folder.size(), item, sizes[i]));
        p->addItem("I", "I", pasta, nomeArq, -1, item, 1, 12, 3, 1800, 1200, 0, 0, 0, "", "N", "", "",
                   "", "10x15", 8);
    }
    p->Save();
    return p;
}

// The statuses of the order's items as stored, in item order ("NEE").
inline QString storedItemStatuses(int idPedido)
{
    QString s;
    TPedido p(idPedido);
    for (const auto &it : p.Itens())
        s += it->StatusItem();
    return s;
}

// Processes events (the pool manager's requests among them) until pred holds; fails after
// timeoutMs. Answers whether it held.
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 30000)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

// A test against a labserver on 127.0.0.1 that the program points at, with a fresh program folder
// and database, the session logged in, and time on a ManualClock (13 December 2026, 10:00).
// Subclasses reset what they made on top (queues, windows) in their own TearDown, then call this.
class LabSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        srv.start();
        srv.pointProgramAt();
        TActiveSession::Close();
        ASSERT_TRUE(TActiveSession::Session().doLogin(srv.user(), srv.password(), false));
        clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
        setClock(clock);
    }
    void TearDown() override
    {
        setClock(nullptr);
        TActiveSession::Close();
    }

    TempDatabase db;
    LabServerProcess srv;
    std::shared_ptr<ManualClock> clock;
};
