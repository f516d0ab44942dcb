// Grabs every main window and dialog in each style:
//   lv_screenshots <output folder>
// Runs on Qt's offscreen platform with a demo customer, a queue of three waiting orders, two tabs
// whose pages hold sample controls, and a local database in a temporary program folder holding the
// demo catalog, for the composers, the send manager and the order list.
#include "Database.h"
#include "DatabaseSetup.h"
#include "ProgramFolder.h"
#include "SendQueueState.h"
#include "uAppearance.h"
#include "uConfig.h"
#include "uDMClient.h"
#include "uDialogs.h"
#include "uEncadernacaoForm.h"
#include "uGrandesFormatos.h"
#include "uImpressaoDigital.h"
#include "uLogin.h"
#include "uPedidoLocal.h"
#include "uSendManager.h"
#include "uSendQueue.h"
#include "uTraducoes.h"
#include "uMain.h"
#include "uTabControl.h"
#include "uTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QMessageBox>
#include <QTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

namespace {

class DemoQueue : public TSendQueueState
{
public:
    int pendingCount() const override { return 3; }
    bool anySending() const override { return true; }
    void showSendManager() override {}
};

// Builds the page shown for the ttMeusPedidos tab. It has a period filter row above a four-by-four
// order table, and the first row is selected so the picture shows a highlighted row.
QWidget *demoOrders()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    auto *filter = new QGroupBox(QStringLiteral("Período"), w);
    auto *fl = new QHBoxLayout(filter);
    fl->addWidget(new QLabel(QStringLiteral("De:"), filter));
    fl->addWidget(new QLineEdit(QStringLiteral("01/03/2024"), filter));
    fl->addWidget(new QLabel(QStringLiteral("Até:"), filter));
    fl->addWidget(new QLineEdit(QStringLiteral("31/03/2024"), filter));
    fl->addWidget(new QPushButton(QStringLiteral("Pesquisar"), filter));
    fl->addStretch(1);
    l->addWidget(filter);
    auto *table = new QTableWidget(4, 4, w);
    table->setHorizontalHeaderLabels({QStringLiteral("Pedido"), QStringLiteral("Tipo"), QStringLiteral("Emissão"),
                                      QStringLiteral("Situação")});
    const char *rows[4][4] = {{"10412", "Impressão", "04/03/2024", "Em produção"},
                              {"10388", "Encadernação", "29/02/2024", "Finalizado"},
                              {"10350", "Impressão", "26/02/2024", "Finalizado"},
                              {"10311", "Impressão", "20/02/2024", "Finalizado"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
    table->selectRow(0);
    l->addWidget(table, 1);
    return w;
}

// Builds the page shown for the ttGrandesForm tab: a material form with a combo, a file path and a
// check box, then a right-aligned send button above the stretch.
QWidget *demoComposer()
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    auto *box = new QGroupBox(QStringLiteral("Selecione o Material"), w);
    auto *form = new QFormLayout(box);
    auto *material = new QComboBox(box);
    material->addItems({QStringLiteral("Papel Fotográfico Brilho"), QStringLiteral("Lona")});
    form->addRow(QStringLiteral("Material:"), material);
    form->addRow(QStringLiteral("Arquivo:"), new QLineEdit(QStringLiteral("/home/cliente/fotos/painel.jpg"), box));
    // An empty label puts the check box in the field column, lined up under the other fields.
    form->addRow(QString(), new QCheckBox(QStringLiteral("Conferi as medidas"), box));
    l->addWidget(box);
    auto *send = new QPushButton(QStringLiteral("Enviar"), w);
    l->addWidget(send, 0, Qt::AlignRight);
    l->addStretch(1);
    return w;
}

// Shows the window, lets it lay itself out and saves its picture as <name>_<style>.png.
void save(QWidget &w, const QString &out, const QString &name, const QString &style)
{
    w.show();
    // Runs pending layout and paint events so grab() captures the finished window instead of an
    // unlaid one.
    QApplication::processEvents();
    const QString file = QDir(out).filePath(QStringLiteral("%1_%2.png").arg(name, style));
    w.grab().save(file);
    // The saved path goes to stdout, one per line, so the caller can collect each picture made.
    std::printf("%s\n", qPrintable(file));
    w.hide();
}

// The program's windows beyond the main window, made afresh in each style.
void grabWindows(const QString &out, const QString &style, TdmClient &dm)
{
    {
        // Each window lives in its own block, so it is destroyed before the next one is made.
        TfLogin login;
        save(login, out, QStringLiteral("login"), style);
    }
    {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Lumivista"),
                        QStringLiteral("Sem conexão com o servidor para validar seu login. Tente novamente "
                                       "daqui alguns instantes."),
                        QMessageBox::Ok);
        save(box, out, QStringLiteral("message"), style);
    }
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Lumivista"),
                        QStringLiteral("Existem pedidos ainda não enviados. Deseja realmente encerrar o "
                                       "Lumivista ?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        // Only the Cancel button gets a Portuguese label; Ok keeps its standard text.
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancelar"));
        save(box, out, QStringLiteral("question"), style);
    }
    {
        TfrmImpressaoDigital prints{TTabContext{}};
        prints.resize(1100, 700);
        save(prints, out, QStringLiteral("prints"), style);
    }
    {
        TfrmGrandesFormatos large(TTabContext{}, &dm);
        large.resize(1100, 700);
        save(large, out, QStringLiteral("largeformat"), style);
    }
    {
        TfrmEncadernacao binding(dm);
        binding.resize(1100, 700);
        save(binding, out, QStringLiteral("binding"), style);
    }
    {
        TfPedidoLocal orders;
        orders.resize(1100, 600);
        // Runs the window's search so the list is filled from the local database before the
        // picture.
        orders.btnProcurarClick();
        save(orders, out, QStringLiteral("orders_local"), style);
    }
    {
        TfSendManager queue;
        queue.Timer1()->stop(); // the window only, no pool manager
        // Loads the queue rows into the window, because the stopped timer will not load them.
        queue.queue().loadFilaEnvio();
        queue.resize(1000, 400);
        save(queue, out, QStringLiteral("sendqueue"), style);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, because the platform plugin is chosen during construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lv_screenshots <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    // The temporary folder is deleted when main returns, so the program folder and database never
    // outlive the run.
    QTemporaryDir folder;
    ProgramFolder::set(folder.path());
    installStyleHooks();
    loadQtTranslations();
    // The demo catalog in a local database of the temporary program folder.
    QFile::copy(QStringLiteral(LV_SOURCE_DIR "/data/") + LocalDatabase::kDefinitionFile,
                QDir(folder.path()).filePath(LocalDatabase::kDefinitionFile));
    // The definition file is copied in first, then the database is created and filled from the two
    // demo scripts.
    LocalDatabase::createIfMissing();
    LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-catalog.sql"));
    LocalDatabase::loadScriptFile(QStringLiteral(LV_SOURCE_DIR "/data/demo-encadernacoes.sql"));
    TdmClient dm;
    dmClient = &dm;

    // The factories must be registered before AddTab asks for these tab types.
    registerTabFactory(TTabType::ttMeusPedidos, [](const TTabContext &) { return demoOrders(); });
    registerTabFactory(TTabType::ttGrandesForm, [](const TTabContext &) { return demoComposer(); });

    DemoQueue queue;
    TShellServices services;
    services.customerCode = [] { return QStringLiteral("004217"); };
    services.customerName = [] { return QStringLiteral("Foto Estúdio Aurora"); };
    services.sendQueue = &queue;
    // An empty terminate hook means no window can end the run early.
    services.terminateApplication = [] {};

    // Each style name gives its own picture set, for example "jet" yields main_jet.png,
    // config_jet.png and grabWindows' files such as login_jet.png.
    for (const char *style : {"jet", "diamond", "native"}) {
        const QString name = QString::fromLatin1(style);
        // The style is set before TfMain is built, so every window made in this pass uses it.
        setStyleName(name);
        TfMain main(services);
        main.resize(1280, 720);
        main.show();
        main.AddTab(TTabType::ttGrandesForm);
        main.AddTab(TTabType::ttMeusPedidos);
        // Turns on the send indicator in green so the main picture shows an active send.
        main.setSendIndicator(true, QColor(0, 128, 0));
        QApplication::processEvents();
        const QString file = QDir(out).filePath(QStringLiteral("main_%1.png").arg(name));
        main.grab().save(file);
        std::printf("%s\n", qPrintable(file));

        // The config window is parented to main and grabbed while main is still shown.
        TfConfig config({}, &main);
        config.show();
        QApplication::processEvents();
        const QString cfile = QDir(out).filePath(QStringLiteral("config_%1.png").arg(name));
        config.grab().save(cfile);
        std::printf("%s\n", qPrintable(cfile));
        // Closes the first tab twice, once for each tab added above, before the remaining windows
        // are grabbed.
        main.Tabs()->CloseTab(main.Tabs()->tab(0)->tag());
        main.Tabs()->CloseTab(main.Tabs()->tab(0)->tag());

        grabWindows(out, name, dm);
    }
    // Cleared while dm still exists, so the global pointer never refers to a destroyed client.
    dmClient = nullptr;
    return 0;
}
