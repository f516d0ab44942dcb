// "Meus Pedidos" > "Servidor" against a real labserver: the search with its messages, the details
// tab of local and foreign orders, the binding sheets and their printing.
#include "DatabaseSetup.h"
#include "DbTestSupport.h"
#include "LabServerProcess.h"
#include "ModalAnswerer.h"
#include "ServerOrders.h"
#include "TrackingTestSupport.h"
#include "uClientProxy.h"
#include "uDSConnFactory.h"
#include "uInfoPedido.h"
#include "uItemCards.h"
#include "uLibClient.h"
#include "uMeusPedidos.h"
#include "uSession.h"
#include "uTabControl.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPrintDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Counts the page objects in a PDF by matching "/Type /Page" not followed by "s", which leaves out
// the "/Pages" tree node. The bytes are read as Latin-1 so each byte maps to one character. The
// function returns -1 when the file cannot be opened.
int pdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s])"));
    return int(QString::fromLatin1(pdf).count(page));
}

// For each test, the fixture loads the demo catalog into a temporary database, starts a private
// labserver and logs in without remembering. It captures every user message in `messages`, then
// shows the order window together with a tab control that details tabs open into.
class MeusPedidosServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql"));
        srv.start();
        srv.pointProgramAt();
        TActiveSession::Close();
        ASSERT_TRUE(TActiveSession::Session().doLogin(srv.user(), srv.password(), false));
        // setPresenter returns the presenter that was in place, which TearDown restores. Until
        // then, every message the program would show is appended to `messages`, so tests compare
        // exact texts.
        previous = TLibClient::setPresenter([this](const QString &m) { messages << m; });
        tabs = std::make_unique<TMyTabControl>(&strip, &pages);
        // The details tabs go into `pages`, so its size sets the viewport width the preview
        // geometry is computed from.
        pages.resize(1000, 600); // where the details tabs are shown
        pages.show();
        TTabContext c;
        c.tabs = tabs.get();
        w = std::make_unique<TfMeusPedidos>(c);
        w->resize(1000, 500);
        w->show();
    }
    void TearDown() override
    {
        // The window was built with a context pointing at `tabs`, so it is destroyed before the
        // tab control. The presenter and session are reset after that.
        w.reset();
        tabs.reset();
        TLibClient::setPresenter(previous);
        TActiveSession::Close();
    }

    // An order registered on the server as another installation would.
    int serverOrder(const QString &nome)
    {
        // Inserts an order carrying only a name through the server proxy, using the fixture's
        // credentials. The returned server id is the "remoto" that the grid and sheets are keyed
        // by.
        TPedido p(-1);
        p.setNome(nome);
        TDSConnFactory f(srv.user(), srv.password());
        TfrmServerMethodsClient proxy(f.getDBXConn(), false);
        return proxy.InserirPedido(&p);
    }
    int serverBinding(const QString &nome, const QString &tipo)
    {
        // The binding travels as a typed JSON object: the binding, with id 2 and kind FTipo, is
        // nested inside the order, which has id 1 and no items. The tests treat kind "D" as the
        // kind that also asks for a second sheet.
        const QJsonObject encad{{"type", "uEncadernacao.TEncadernacao"}, {"id", 2},
                                {"fields", QJsonObject{{"FTipo", tipo}}}};
        const QJsonObject pedido{{"type", "uTypes.TPedidoEncad"}, {"id", 1},
                                 {"fields", QJsonObject{{"FNome", nome}, {"FItens", QJsonArray()}, {"FEncad", encad}}}};
        TDSConnFactory f(srv.user(), srv.password());
        TfrmServerMethodsClient proxy(f.getDBXConn(), false);
        return proxy.InserirEncadernacao(QJsonValue(pedido));
    }
    QString sheet(int remoto, int page, QSize size, const char *format = "PNG")
    {
        // Writes a sheet picture where the server serves it from. For example, remoto 7, page 2
        // and "JPG" give orders/7/ficha2.jpg. Page 1 is white and other pages are yellow. The path
        // is returned so a test can overwrite the file.
        const QString folder = srv.dataDir() + QStringLiteral("orders/%1/").arg(remoto);
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("ficha%1.%2").arg(page).arg(QString::fromLatin1(format).toLower());
        QImage img(size, QImage::Format_RGB32);
        img.fill(page == 1 ? Qt::white : Qt::yellow);
        img.save(path, format);
        return path;
    }

    void search(const QDate &from, const QDate &to)
    {
        w->DataInicial->setDate(from);
        w->DataFinal->setDate(to);
        // The spy is created before the click so that a searchFinished emitted during the click is
        // not missed. A failed 30-second wait is fatal but only ends this helper.
        QSignalSpy done(w.get(), &TfMeusPedidos::searchFinished);
        w->btnProcurarClick();
        ASSERT_TRUE(done.wait(30000));
    }
    // Finds the row whose first column holds the server id as text, or returns -1 when no row
    // matches.
    int rowOf(int remoto) const
    {
        for (int r = 0; r < w->Grid->rowCount(); ++r)
            if (w->Grid->item(r, 0)->text() == QString::number(remoto))
                return r;
        return -1;
    }
    QStringList row(int r) const
    {
        QStringList out;
        for (int c = 0; c < w->Grid->columnCount(); ++c)
            out << w->Grid->item(r, c)->text();
        return out;
    }
    // Double-clicks the order's row; answers the details tab once its content is placed.
    TfInfoPedido *open(int remoto)
    {
        // Searches only today's date, so an order created on another day can never be opened
        // through this helper.
        search(QDate::currentDate(), QDate::currentDate());
        const int r = rowOf(remoto);
        EXPECT_GE(r, 0);
        w->Grid->setCurrentCell(r, 0);
        // The spy is set before the double click. The wait happens only when a tab opened and its
        // content is not yet placed. When no tab opens, lastInfo's null is returned as is.
        QSignalSpy ready(w.get(), &TfMeusPedidos::detailReady);
        w->GridDblClick();
        TfInfoPedido *info = w->lastInfo();
        if (info && !info->isContentReady()) {
            EXPECT_TRUE(ready.wait(30000));
        }
        return info;
    }

    TempDatabase db;
    LabServerProcess srv;
    QStringList messages;
    TLibClient::Presenter previous;
    QWidget strip, pages;
    std::unique_ptr<TMyTabControl> tabs;
    std::unique_ptr<TfMeusPedidos> w;
};

TEST_F(MeusPedidosServer, SearchListsTheOrdersOfTheDatesWithTheirServerStatus)
{
    const QDate hoje = QDate::currentDate();
    EXPECT_EQ(w->DataInicial->date(), hoje);
    EXPECT_EQ(w->DataFinal->date(), hoje);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Resumos dos Pedidos Enviados"));
    QStringList headers;
    for (int c = 0; c < w->Grid->columnCount(); ++c)
        headers << QStringLiteral("%1/%2").arg(w->Grid->horizontalHeaderItem(c)->text()).arg(w->Grid->columnWidth(c));
    // Each header is checked as text/width, so a renamed column or a changed width both show up
    // here.
    EXPECT_EQ(headers, (QStringList{"Pedido/80", "Emissão/120", "Status/100", "Nome Cliente/190", "Observações/300",
                                    "Encadernação/100", "Tipo Encadernação/100"}));

    const int recebido = serverOrder(QStringLiteral("Maria"));
    const int estranho = serverOrder(QStringLiteral("João Ávila"));
    const int antigo = serverOrder(QStringLiteral("Ana"));
    const int encad = serverBinding(QStringLiteral("Bia"), QStringLiteral("D"));
    srv.setOrderStatus(recebido, QStringLiteral("R"));
    srv.setOrderStatus(estranho, QStringLiteral("Z"));
    // Four orders are created, but the one moved ten days back falls outside today's search, which
    // leaves three rows.
    srv.setOrderCreated(antigo, QDateTime(hoje.addDays(-10), QTime(16, 20)));

    search(hoje, hoje);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    ASSERT_EQ(w->Grid->rowCount(), 3);
    EXPECT_EQ(rowOf(antigo), -1);
    const QStringList r1 = row(rowOf(recebido));
    EXPECT_EQ(r1[2], QStringLiteral("Recebido"));
    EXPECT_EQ(r1[3], QStringLiteral("Maria"));
    // Column 5 holds the binding id, which is "0" for a plain order. A binding row shows its own
    // id there and its kind in column 6.
    EXPECT_EQ(r1[5], QStringLiteral("0"));
    EXPECT_TRUE(r1[1].startsWith(hoje.toString(QStringLiteral("dd/MM/yyyy"))));
    const QStringList r2 = row(rowOf(estranho));
    EXPECT_EQ(r2[2], QStringLiteral("Z")) << "an unknown status is shown as received";
    EXPECT_EQ(r2[3], QStringLiteral("João Ávila")) << "escaped characters survive the ASCII conversion";
    const QStringList r3 = row(rowOf(encad));
    // No status was set for the binding, and it is listed as "Enviando".
    EXPECT_EQ(r3[2], QStringLiteral("Enviando"));
    EXPECT_EQ(r3[5], QString::number(encad));
    EXPECT_EQ(r3[6], QStringLiteral("D"));

    search(hoje.addDays(-10), hoje.addDays(-10));
    ASSERT_EQ(w->Grid->rowCount(), 1);
    EXPECT_EQ(row(0)[0], QString::number(antigo));
    // Emission is shown as date plus hours and minutes, keeping the 16:20 set on the server.
    EXPECT_EQ(row(0)[1], hoje.addDays(-10).toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 16:20"));

    search(hoje.addDays(-5), hoje.addDays(-1));
    EXPECT_EQ(w->Grid->rowCount(), 0);
    EXPECT_EQ(messages, QStringList{"Não forma encontrados pedidos neste intervalo de datas."});
    messages.clear();
    // With the grid empty, a double click opens no tab and adds no message.
    w->GridDblClick(); // nothing to open
    EXPECT_EQ(tabs->count(), 0);

    // With connections refused, the search reports exactly one connection message.
    srv.setFaults({{"refuseConnections", true}});
    search(hoje, hoje);
    EXPECT_EQ(messages, QStringList{"Sem conexão com o servidor neste momento."});
    srv.clearFaults();

    messages.clear();
    srv.setFaults({{"failMethod", "MeusPedidos"}});
    search(hoje, hoje);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Falha simulada"))) << messages[0].toStdString();
    // After a failed search, the button is enabled again and the progress indicator hidden, so the
    // user can retry.
    EXPECT_TRUE(w->btnProcurar->isEnabled());
    EXPECT_TRUE(w->AniIndicator->isHidden());
}

TEST_F(MeusPedidosServer, AForeignOrderWithoutABindingOpensNothing)
{
    // A plain order registered elsewhere has neither a local record nor a binding, so there is
    // nothing to show.
    const int remoto = serverOrder(QStringLiteral("Outra instalação"));
    EXPECT_EQ(open(remoto), nullptr);
    EXPECT_EQ(messages, QStringList{"Sem informações adicionais para este pedido."});
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_TRUE(w->AniIndicator->isHidden());
}

TEST_F(MeusPedidosServer, AForeignBindingShowsItsSheetWithTheInitialHeader)
{
    const int remoto = serverBinding(QStringLiteral("Carla"), QStringLiteral("a"));
    sheet(remoto, 1, QSize(400, 300));
    // The kind is "a", so only sheet 1 is requested and the second preview stays hidden even
    // though its file exists.
    sheet(remoto, 2, QSize(400, 300)); // not asked for: the kind is not "D"
    TfInfoPedido *info = open(remoto);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tab(0)->Tab()->title(), QStringLiteral("Infomações"));
    EXPECT_EQ(tabs->tab(0)->IconName(), QStringLiteral("folder"));
    EXPECT_EQ(info->lblPedido->text(), QString::number(remoto));
    EXPECT_EQ(info->lblNomeCliente->text(), QString());
    EXPECT_FALSE(info->btnPrint->isHidden()) << "a binding's sheet can be printed";
    // With no local record, the header labels keep their initial texts and only the order number
    // is filled.
    EXPECT_EQ(info->lblEmissao->text(), QStringLiteral("00/00/0000 00:00"));
    EXPECT_EQ(info->lblStatus->text(), QStringLiteral("Status"));
    EXPECT_EQ(info->lblObservacoes->text(), QStringLiteral("Observações"));
    EXPECT_TRUE(info->lblAguarde->isHidden());
    EXPECT_TRUE(w->AniIndicator->isHidden());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();

    EXPECT_FALSE(info->imgPreview->isHidden());
    EXPECT_TRUE(info->imgPreview2->isHidden());
    EXPECT_EQ(info->imgPreview->Bitmap().size(), QSize(400, 300));
    const int largura = info->box->viewport()->width();
    // The preview takes the viewport width and keeps the sheet's ratio. For example, a width of
    // 800 gives a height of 800 * 300 / 400 = 600.
    EXPECT_EQ(info->imgPreview->geometry(), QRect(0, 0, largura, largura * 300 / 400));

    // boxResize keeps the proportions at the new width.
    pages.resize(700, 500);
    // Shrinking `pages` fires boxResize once the resize events are delivered, and the preview is
    // then recomputed at the narrower width.
    QApplication::processEvents();
    const int nova = info->box->viewport()->width();
    EXPECT_LT(nova, largura);
    EXPECT_EQ(info->imgPreview->geometry(), QRect(0, 0, nova, nova * 300 / 400));

    const QString pdf = db.path() + QStringLiteral("ficha.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Printing directly to a given printer leaves its resolution at 1200 and gives one PDF page
    // per shown sheet.
    ASSERT_TRUE(info->Imprimir(printer));
    EXPECT_EQ(printer.resolution(), 1200);
    EXPECT_EQ(pdfPages(pdf), 1);
}

TEST_F(MeusPedidosServer, SheetsTheServerCannotSupplyStayEmpty)
{
    // A "D" binding with no sheet files shows both previews, but both are empty with zero height,
    // and the print request is refused with a message.
    const int semFicha = serverBinding(QStringLiteral("Dora"), QStringLiteral("D"));
    TfInfoPedido *info = open(semFicha);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->imgPreview->isHidden());
    EXPECT_FALSE(info->imgPreview2->isHidden());
    EXPECT_TRUE(info->imgPreview->Bitmap().isNull());
    EXPECT_TRUE(info->imgPreview2->Bitmap().isNull());
    EXPECT_EQ(info->imgPreview->height(), 0);
    info->btnPrintClick();
    EXPECT_EQ(messages, QStringList{"Não é possível imprimir neste momento."});

    // A sheet that is not a picture: empty, no crash.
    messages.clear();
    const int lixo = serverBinding(QStringLiteral("Eva"), QStringLiteral("A"));
    const QString path = sheet(lixo, 1, QSize(10, 10));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(5000, 'x'));
    }
    info = open(lixo);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->imgPreview->Bitmap().isNull());
    EXPECT_TRUE(messages.isEmpty());

    // A transfer cut short: the bytes copied differ from the announced size.
    messages.clear();
    const int curta = serverBinding(QStringLiteral("Fabi"), QStringLiteral("A"));
    sheet(curta, 1, QSize(300, 200));
    // The server ends the stream early, and the incomplete picture is left empty rather than
    // partly shown.
    srv.setFaults({{"streamShort", 100}});
    info = open(curta);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->imgPreview->Bitmap().isNull());
    EXPECT_TRUE(messages.isEmpty());
    srv.clearFaults();
    // Once the fault is cleared, opening the same order again loads the whole sheet, so the
    // earlier failure is not kept.
    info = open(curta);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->imgPreview->Bitmap().size(), QSize(300, 200)) << "whole, the same sheet loads";

    // The server gone between the search and the double click.
    srv.setFaults({{"failMethod", "DownloadFE"}});
    info = open(lixo);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Falha simulada")));
}

TEST_F(MeusPedidosServer, ALocalDoubleBindingShowsAndPrintsTwoSheets)
{
    const int remoto = serverBinding(QStringLiteral("Fernanda"), QStringLiteral("D"));
    sheet(remoto, 1, QSize(600, 400));
    sheet(remoto, 2, QSize(300, 400), "JPG");
    // A local record with idRemoto set to the server binding makes the header come from the local
    // database instead of from the initial texts.
    TrackingTest::Order o;
    o.nome = QStringLiteral("Fernanda");
    o.obs = QStringLiteral("álbum duplo");
    o.status = QStringLiteral("E");
    o.idRemoto = remoto;
    o.emissao = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6));
    o.itens = {{QStringLiteral("capa.jpg"), QStringLiteral("/enc/"), 1, 1, QStringLiteral("E")}};
    TrackingTest::store(o);

    TfInfoPedido *info = open(remoto);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->lblPedido->text(), QString::number(remoto));
    // Seconds are dropped: 04:05:06 is shown as 04:05.
    EXPECT_EQ(info->lblEmissao->text(), QStringLiteral("03/02/2026 04:05"));
    EXPECT_EQ(info->lblNomeCliente->text(), QStringLiteral("Fernanda"));
    EXPECT_EQ(info->lblStatus->text(), QStringLiteral("Enviado"));
    EXPECT_EQ(info->lblObservacoes->text(), QStringLiteral("álbum duplo"));
    ASSERT_FALSE(info->imgPreview2->isHidden());
    EXPECT_EQ(info->imgPreview->Bitmap().size(), QSize(600, 400));
    EXPECT_EQ(info->imgPreview2->Bitmap().size(), QSize(300, 400));
    const int largura = info->box->viewport()->width();
    // The first sheet fills the width with the 600:400 ratio. The second sits 5 px below it, at
    // bottom + 1 + 5. For example, a width of 600 puts the first sheet at height 400 with its
    // bottom at 399, and the second at y 405 with height 800.
    EXPECT_EQ(info->imgPreview->geometry(), QRect(0, 0, largura, largura * 400 / 600));
    EXPECT_EQ(info->imgPreview2->geometry(),
              QRect(0, info->imgPreview->geometry().bottom() + 1 + 5, largura, largura * 400 / 300));
    // A binding shows sheets, not item cards, even though its local record has an item.
    EXPECT_EQ(info->cards->count(), 0);

    // Through the print dialog, printing to a PDF file.
    const QString pdf = db.path() + QStringLiteral("fichas.pdf");
    info->printer()->setOutputFormat(QPrinter::PdfFormat);
    info->printer()->setOutputFileName(pdf);
    // The answerer accepts the print dialog when it appears. The printer was already pointed at a
    // PDF file, so accepting writes one page per sheet, two in all.
    ModalAnswerer answerer;
    bool dialogShown = false;
    answerer.setHandler([&](QWidget *wdg) {
        if (auto *d = qobject_cast<QPrintDialog *>(wdg)) {
            dialogShown = true;
            d->accept();
        }
    });
    info->btnPrintClick();
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_EQ(pdfPages(pdf), 2);
    EXPECT_EQ(info->printer()->resolution(), 1200);
}

TEST_F(MeusPedidosServer, ALocalDigitalOrderShowsItsItemCards)
{
    const int remoto = serverOrder(QStringLiteral("Gabi"));
    TrackingTest::Order o;
    o.nome = QStringLiteral("Gabi");
    // Status "c" is shown as "Cancelado Local".
    o.status = QStringLiteral("c");
    o.idRemoto = remoto;
    const QString pasta = db.path() + QStringLiteral("pedido/");
    QDir().mkpath(pasta);
    TrackingTest::writePicture(pasta + QStringLiteral("existe.jpg"));
    // The second item's file was never written, so its card is expected to show no image.
    o.itens = {{QStringLiteral("existe.jpg"), pasta, 2, 1}, {QStringLiteral("sumiu.jpg"), pasta, 1, 2}};
    TrackingTest::store(o);

    TfInfoPedido *info = open(remoto);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->lblStatus->text(), QStringLiteral("Cancelado Local"));
    EXPECT_TRUE(info->imgPreview->isHidden());
    EXPECT_TRUE(info->imgPreview2->isHidden());
    ASSERT_EQ(info->cards->count(), 2);
    // Cards load their pictures asynchronously, so the test waits only when loading is still in
    // progress.
    if (!info->cards->allLoaded()) {
        QSignalSpy loaded(info->cards, &TItemCards::loaded);
        ASSERT_TRUE(loaded.wait(30000));
    }
    EXPECT_FALSE(info->cards->card(0)->noImage());
    EXPECT_TRUE(info->cards->card(1)->noImage());
    EXPECT_EQ(info->cards->card(0)->legenda(), QStringLiteral("Qtd: 2 Tamanho: 10,2 X 15,2 cm"));
    EXPECT_EQ(info->cards->card(1)->nomeArq(), QStringLiteral("sumiu.jpg"));
    // The card for the missing file still takes its place in the layout, beside the first card at
    // x 160.
    EXPECT_EQ(info->cards->card(1)->pos(), QPoint(160, 5));
    EXPECT_TRUE(w->AniIndicator->isHidden());

    // Only bindings have a sheet to print: the button is not offered for prints.
    EXPECT_TRUE(info->btnPrint->isHidden());
    info->btnPrintClick();
    EXPECT_EQ(messages, QStringList{"Não é possível imprimir neste momento."});

    // Any other kind of order (a large format): the header, no content.
    const int grande = serverOrder(QStringLiteral("Helena"));
    TrackingTest::Order g;
    g.nome = QStringLiteral("Helena");
    g.idRemoto = grande;
    // An item of kind "G" is neither a binding nor a print, so the tab shows only the header.
    g.itens = {{QStringLiteral("lona.jpg"), pasta, 1, 1, QStringLiteral("G")}};
    TrackingTest::store(g);
    info = open(grande);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->lblNomeCliente->text(), QStringLiteral("Helena"));
    // No status was stored for this order, and it is shown as "Aguardando Envio".
    EXPECT_EQ(info->lblStatus->text(), QStringLiteral("Aguardando Envio"));
    EXPECT_EQ(info->cards->count(), 0);
    EXPECT_TRUE(info->imgPreview->isHidden());
    EXPECT_TRUE(info->btnPrint->isHidden());
    EXPECT_TRUE(info->lblAguarde->isHidden());
    EXPECT_TRUE(w->AniIndicator->isHidden());
}

} // namespace
