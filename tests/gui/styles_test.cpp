// Styles: the colour roles of each look, the built-in pictures found without regard to case, and
// style sheets that Qt accepts in full.
#include "TestSupport.h"
#include "uAppearance.h"
#include "uStyle.h"
#include "uTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// This is a global because qInstallMessageHandler takes a plain function pointer, which cannot
// capture a list.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Debug and info messages are dropped. Warnings, criticals and fatals are collected.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << msg;
}

} // namespace

TEST(Styles, ColourRolesAndAccentOfEachStyle)
{
    TempProgramFolder folder;
    struct Case
    {
        const char *style;
        QRgb roles[3];
        QRgb accent;
    };
    // "native" has the same colour roles as "diamond"; only its accent differs.
    const Case cases[] = {
        {"jet", {0xFF505050, 0xFFAFD1E8, 0xFF303030}, 0xFF87CEEB},
        {"diamond", {0xFFBABABA, 0xFFDD4E4E, 0xFFAEAEAE}, 0xFF808080},
        {"native", {0xFFBABABA, 0xFFDD4E4E, 0xFFAEAEAE}, 0x00000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        setStyleName(QString::fromLatin1(c.style));
        for (int role = 0; role < 3; ++role)
            EXPECT_EQ(getStyleColor(role).rgba(), c.roles[role]) << role;
        EXPECT_EQ(getTabColor().rgba(), c.accent);
    }
}

TEST(Styles, BuiltInPicturesAreFoundWithoutRegardToCase)
{
    QPixmap pm;
    // The names vary in case, and one carries a ".PNG" extension. Each of them must still load a
    // picture.
    for (const char *name : {"folder_white", "FOLDER_White", "Folder_Black.PNG", "logo_black", "Banner"}) {
        SCOPED_TRACE(name);
        pm = QPixmap();
        EXPECT_TRUE(loadResourceBitmap(pm, QString::fromLatin1(name)));
        EXPECT_FALSE(pm.isNull());
    }
    // "star_on" is loaded first, so its cacheKey can show that a failed lookup leaves the pixmap
    // untouched.
    const QPixmap before = loadResourceBitmap(QStringLiteral("star_on"));
    pm = before;
    EXPECT_FALSE(loadResourceBitmap(pm, QStringLiteral("no_such_picture")));
    EXPECT_EQ(pm.cacheKey(), before.cacheKey()) << "an unknown name leaves the bitmap alone";
    // A path reaching outside the pictures, here through "..", yields a null pixmap.
    EXPECT_TRUE(loadResourceBitmap(QStringLiteral("../styles/style_jet")).isNull());
}

TEST(Styles, EveryPictureTheProgramNamesExistsAtItsDisplaySize)
{
    struct Case
    {
        QString name;
        QSize size;
    };
    QList<Case> cases;
    // The 6 bases times 2 suffixes give 12 pictures at 32×32. Seven more are added one by one.
    for (const char *base : {"tools", "book", "pic", "pics", "folder", "cloud"})
        for (const char *suffix : {"_white", "_black"})
            cases.append({QString::fromLatin1(base) + QLatin1String(suffix), QSize(32, 32)});
    cases.append({"checkmark", QSize(20, 20)});
    cases.append({"star_on", QSize(16, 16)});
    cases.append({"star_off", QSize(16, 16)});
    cases.append({"rotate", QSize(16, 16)});
    cases.append({"no_image", QSize(150, 150)});
    cases.append({"logo_white", QSize(190, 50)});
    cases.append({"logo_black", QSize(190, 50)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QPixmap pm = loadResourceBitmap(c.name);
        ASSERT_FALSE(pm.isNull());
        EXPECT_EQ(pm.deviceIndependentSize().toSize(), c.size);
        // Every picture has twice its display size in pixels. For example, the 190×50 logo is
        // 380×100 pixels.
        EXPECT_EQ(pm.size(), c.size * 2) << "drawn at twice the display size";
    }
}

TEST(Styles, ApplyingAStyleSetsTheWholeLookAndQtAcceptsEverySheet)
{
    TempProgramFolder folder;
    // Widgets of every kind the program's windows use, so each sheet is parsed and used in full.
    QWidget window;
    // The layout reparents every widget into window, which owns and deletes them.
    auto *layout = new QVBoxLayout(&window);
    for (QWidget *w : std::initializer_list<QWidget *>{
             new QPushButton(QStringLiteral("OK")), new QCheckBox(QStringLiteral("Lembrar ?")),
             new QComboBox, new QLineEdit, new QSpinBox, new QGroupBox(QStringLiteral("Sessão")),
             new QTableWidget(3, 3), new QScrollBar(Qt::Vertical)})
        layout->addWidget(w);
    window.show();

    g_warnings.clear();
    // The handler goes in after the window is shown, so only messages from applying and painting
    // the sheets are collected. The previous handler is restored afterwards.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    for (const char *name : {"jet", "diamond"}) {
        SCOPED_TRACE(name);
        applyStyle(QString::fromLatin1(name));
        EXPECT_FALSE(qApp->styleSheet().isEmpty());
        EXPECT_EQ(appliedStyleName(), QString::fromLatin1(name));
        // Grabbing forces every widget to paint with the sheet, and Qt reports sheet problems
        // during that painting.
        window.grab(); // paints every widget with the sheet
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();

    // The palettes differ: a dark look and a light one.
    applyStyle(QStringLiteral("jet"));
    EXPECT_LT(qApp->palette().color(QPalette::Window).lightness(), 100);
    applyStyle(QStringLiteral("DIAMOND")); // built-in themes are found without regard to case
    EXPECT_GT(qApp->palette().color(QPalette::Window).lightness(), 200);
    // The name given in upper case is reported back in lower case.
    EXPECT_EQ(appliedStyleName(), QStringLiteral("diamond"));

    // "native", or a name without a built-in theme: no sheet at all. An empty name changes nothing.
    for (const char *name : {"native", "blend"}) {
        // "diamond" is applied first each time, so the empty sheet afterwards shows the new name
        // replacing a real one.
        applyStyle(QStringLiteral("diamond"));
        applyStyle(QString::fromLatin1(name));
        EXPECT_TRUE(qApp->styleSheet().isEmpty()) << name;
        EXPECT_EQ(appliedStyleName(), QStringLiteral("native"));
    }
    applyStyle(QStringLiteral("jet"));
    // An empty name leaves the applied style and its sheet as they were.
    applyStyle(QString());
    EXPECT_EQ(appliedStyleName(), QStringLiteral("jet"));
}
