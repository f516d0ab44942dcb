// The local order list ("Meus Pedidos" > "Local") on the offscreen platform: its ten columns, the
// date fields, and the item cards of the clicked order, loaded off the interface thread.
#include "Clock.h"
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "ModalAnswerer.h"
#include "TrackingTestSupport.h"
#include "uItemCards.h"
#include "uPedidoLocal.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

const QDate kHoje(2026, 9, 14);

class LocalOrdersWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql"));
        setClock(std::make_shared<ManualClock>(QDateTime(kHoje, QTime(15, 0))));
        fotos = db.path() + QStringLiteral("fotos/");
        QDir().mkpath(fotos);
    }
    void TearDown() override { setClock(nullptr); }

    // An order of `n` pictures written to the disk (or only named, when `escrever` is false).
    int order(int n, bool escrever, const QString &tipo = QStringLiteral("I"), const QString &status = "N")
    {
        TrackingTest::Order o;
        o.status = status;
        o.emissao = QDateTime(kHoje, QTime(9, 0)).addSecs(++m_orders);
        const QString pasta = fotos + QString::number(m_orders) + QLatin1Char('/');
        QDir().mkpath(pasta);
        for (int i = 1; i <= n; ++i) {
            const QString name = QStringLiteral("foto%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            if (escrever)
                TrackingTest::writePicture(pasta + name, QSize(160, 120));
            o.itens.push_back({name, pasta, i, 1, tipo});
        }
        return TrackingTest::store(o);
    }

    static void select(TfPedidoLocal &w, int row)
    {
        w.grid->setCurrentCell(row, 0);
        w.gridClick();
    }

    static bool waitLoaded(TfPedidoLocal &w)
    {
        if (w.lstImagens->allLoaded())
            return true;
        QSignalSpy spy(w.lstImagens, &TItemCards::loaded);
        return spy.wait(60000);
    }

    TempDatabase db;
    QString fotos;
    int m_orders = 0;
};

TEST_F(LocalOrdersWindow, EverySearchShowsTheTenColumnsFromToday)
{
    order(2, false);
    TfPedidoLocal w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pedidos"));
    EXPECT_EQ(w.DataInicial->date(), kHoje);
    EXPECT_EQ(w.DataFinal->date(), kHoje);
    EXPECT_TRUE(w.lblAguarde->isHidden());

    for (int search = 0; search < 3; ++search) {
        w.btnProcurarClick();
        ASSERT_EQ(w.grid->columnCount(), 10) << "search " << search;
        QStringList headers;
        for (int c = 0; c < 10; ++c)
            headers << w.grid->horizontalHeaderItem(c)->text();
        EXPECT_EQ(headers, (QStringList{"Emissão", "Envio", "Cliente", "Telefone", "Status", "Nr.Pedido",
                                        "Observações", "Arqs.", "Cópia", "Id Local"}));
        // Each column is at least its usual width and shows its title and every value whole.
        const int usual[] = {75, 75, 100, 80, 80, 70, 150, 45, 45, 60};
        // The room a cell's text needs: the text and the margin Qt's item views leave each side.
        const int margin = w.grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w.grid) + 1;
        for (int c = 0; c < 10; ++c) {
            SCOPED_TRACE(headers[c].toStdString());
            EXPECT_GE(w.grid->columnWidth(c), usual[c]);
            EXPECT_GE(w.grid->columnWidth(c), w.grid->horizontalHeader()->sectionSizeHint(c));
            for (int r = 0; r < w.grid->rowCount(); ++r) {
                const QString text = w.grid->item(r, c)->text();
                EXPECT_GE(w.grid->columnWidth(c), w.grid->fontMetrics().horizontalAdvance(text) + 2 * margin)
                    << text.toStdString();
            }
        }
        EXPECT_EQ(w.grid->rowCount(), 1);
        EXPECT_EQ(w.grid->item(0, 8)->text(), QStringLiteral("3"));
    }
    EXPECT_EQ(w.grid->verticalHeader()->defaultSectionSize(), 21);

    // A range that starts after it ends: an empty table and no message.
    ModalAnswerer answerer;
    w.DataInicial->setDate(kHoje.addDays(1));
    w.btnProcurarClick();
    EXPECT_EQ(w.grid->rowCount(), 0);
    EXPECT_EQ(w.grid->columnCount(), 10);
    select(w, 0); // nothing to click: no cards
    EXPECT_EQ(w.lstImagens->count(), 0);
    EXPECT_TRUE(answerer.texts().isEmpty());
}

TEST_F(LocalOrdersWindow, CardsOfMovedFilesShowNoImageWithTheirNamesAndSizes)
{
    order(3, false);                          // files never written
    const int comFotos = order(2, true);      // files on the disk
    order(2, true, QStringLiteral("E"), "E"); // a binding order: its pages are cards too
    TfPedidoLocal w;
    w.resize(900, 600);
    w.show();
    w.btnProcurarClick();
    ASSERT_EQ(w.grid->rowCount(), 3);

    select(w, 0);
    ASSERT_EQ(w.lstImagens->count(), 3);
    ASSERT_TRUE(waitLoaded(w));
    for (int i = 0; i < 3; ++i) {
        const TItemCard *c = w.lstImagens->card(i);
        EXPECT_TRUE(c->noImage()) << i;
        EXPECT_EQ(c->nomeArq(), QStringLiteral("foto%1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(c->legenda(), QStringLiteral("Qtd: %1 Tamanho: 10,2 X 15,2 cm").arg(i + 1));
        EXPECT_EQ(c->size(), QSize(150, 190));
    }
    EXPECT_EQ(w.lstImagens->card(1)->pos(), QPoint(160, 5));
    EXPECT_TRUE(w.lblAguarde->isHidden());

    select(w, 1);
    EXPECT_EQ(w.grid->item(1, 9)->text(), QString::number(comFotos));
    ASSERT_EQ(w.lstImagens->count(), 2);
    ASSERT_TRUE(waitLoaded(w));
    EXPECT_FALSE(w.lstImagens->card(0)->noImage());
    const QString arquivo = w.lstImagens->card(0)->arquivo();
    EXPECT_EQ(w.lstImagens->card(0)->thumbnail().width(), 150) << "fits 150 by 150";

    select(w, 2);
    ASSERT_EQ(w.lstImagens->count(), 2);
    ASSERT_TRUE(waitLoaded(w));
    EXPECT_FALSE(w.lstImagens->card(1)->noImage());

    // A file that is not a picture: "no_image", no crash.
    QFile::remove(arquivo);
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    select(w, 1);
    ASSERT_TRUE(waitLoaded(w));
    EXPECT_TRUE(w.lstImagens->card(0)->noImage());
    EXPECT_FALSE(w.lstImagens->card(1)->noImage());
}

TEST_F(LocalOrdersWindow, TwelveCardsInABox700WideStandFourToARow)
{
    order(12, false);
    TfPedidoLocal w;
    w.resize(900, 600);
    w.show();
    w.btnProcurarClick();
    select(w, 0);
    for (int i = 0; i < 4 && w.box->viewport()->width() != 700; ++i) {
        w.resize(w.width() + 700 - w.box->viewport()->width(), 600);
        QApplication::processEvents();
    }
    ASSERT_EQ(w.box->viewport()->width(), 700);
    ASSERT_EQ(w.lstImagens->count(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(w.lstImagens->card(i)->pos(), QPoint(5 + (i % 4) * 155, 5 + (i / 4) * 195)) << i;
    EXPECT_GE(w.boxContent->height(), 3 * 195) << "the box scrolls to the last row";

    // A narrower box places them again, three to a row.
    w.resize(w.width() - 100, 600);
    QApplication::processEvents();
    EXPECT_EQ(w.lstImagens->card(3)->pos(), QPoint(5, 200));
}

TEST_F(LocalOrdersWindow, FiveHundredPicturesLoadOffTheInterfaceThread)
{
    order(500, true);
    TfPedidoLocal w;
    w.resize(900, 600);
    w.show();
    w.btnProcurarClick();
    select(w, 0);
    // The cards stand at once; their pictures only arrive through the event loop, from workers.
    ASSERT_EQ(w.lstImagens->count(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_FALSE(w.lstImagens->card(i)->loaded()) << i;
    ASSERT_TRUE(waitLoaded(w));
    for (int i = 0; i < 500; ++i)
        ASSERT_FALSE(w.lstImagens->card(i)->noImage()) << i;

    // Clicking another order while pictures load drops the old cards and their pending pictures.
    select(w, 0);
    select(w, 0);
    ASSERT_TRUE(waitLoaded(w));
    EXPECT_EQ(w.lstImagens->count(), 500);
}

} // namespace

#include "uMeusPedidos.h"
#include "uBuiltInTabs.h"
#include "uTabRegistry.h"

namespace {

TEST(TrackingTabs, TheMainWindowMakesBothOrderViews)
{
    TempDatabase db;
    registerBuiltInTabs();
    TTabContext c;
    std::unique_ptr<QWidget> servidor(tabFactory(TTabType::ttMeusPedidos)(c));
    std::unique_ptr<QWidget> local(tabFactory(TTabType::ttPedidosLocais)(c));
    EXPECT_NE(qobject_cast<TfMeusPedidos *>(servidor.get()), nullptr);
    EXPECT_NE(qobject_cast<TfPedidoLocal *>(local.get()), nullptr);
    unregisterTabFactory(TTabType::ttMeusPedidos);
    unregisterTabFactory(TTabType::ttPedidosLocais);
}

} // namespace
