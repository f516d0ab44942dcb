// Grabs the main window and the configuration window in each style:
//   lv_screenshots <output folder>
// Runs on Qt's offscreen platform with a demo customer, a queue of three waiting orders and two
// tabs whose pages hold sample controls.
#include "ProgramFolder.h"
#include "SendQueueState.h"
#include "uAppearance.h"
#include "uConfig.h"
#include "uMain.h"
#include "uTabControl.h"
#include "uTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>

namespace {

class DemoQueue : public TSendQueueState
{
public:
    int pendingCount() const override { return 3; }
    bool anySending() const override { return true; }
    void showSendManager() override {}
};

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
    form->addRow(QString(), new QCheckBox(QStringLiteral("Conferi as medidas"), box));
    l->addWidget(box);
    auto *send = new QPushButton(QStringLiteral("Enviar"), w);
    l->addWidget(send, 0, Qt::AlignRight);
    l->addStretch(1);
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lv_screenshots <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir folder;
    ProgramFolder::set(folder.path());
    installStyleHooks();

    registerTabFactory(TTabType::ttMeusPedidos, [](const TTabContext &) { return demoOrders(); });
    registerTabFactory(TTabType::ttGrandesForm, [](const TTabContext &) { return demoComposer(); });

    DemoQueue queue;
    TShellServices services;
    services.customerCode = [] { return QStringLiteral("004217"); };
    services.customerName = [] { return QStringLiteral("Foto Estúdio Aurora"); };
    services.sendQueue = &queue;
    services.terminateApplication = [] {};

    for (const char *style : {"jet", "diamond", "native"}) {
        const QString name = QString::fromLatin1(style);
        setStyleName(name);
        TfMain main(services);
        main.resize(1280, 720);
        main.show();
        main.AddTab(TTabType::ttGrandesForm);
        main.AddTab(TTabType::ttMeusPedidos);
        main.setSendIndicator(true, QColor(0, 128, 0));
        QApplication::processEvents();
        const QString file = QDir(out).filePath(QStringLiteral("main_%1.png").arg(name));
        main.grab().save(file);
        std::printf("%s\n", qPrintable(file));

        TfConfig config({}, &main);
        config.show();
        QApplication::processEvents();
        const QString cfile = QDir(out).filePath(QStringLiteral("config_%1.png").arg(name));
        config.grab().save(cfile);
        std::printf("%s\n", qPrintable(cfile));
        main.Tabs()->CloseTab(main.Tabs()->tab(0)->tag());
        main.Tabs()->CloseTab(main.Tabs()->tab(0)->tag());
    }
    return 0;
}
