// The configuration window: what it shows at opening, what each control writes, the restart after
// a change of the drawing switch and the three rules of the logoff.
#include "DbTestSupport.h"
#include "IniFile.h"
#include "ModalAnswerer.h"
#include "OrderServerLink.h"
#include "SendQueueState.h"
#include "TestSupport.h"
#include "uAppearance.h"
#include "uConfig.h"
#include "uSendSettings.h"
#include "uMain.h"
#include "uPainelTemp.h"
#include "uTools.h"
#include "uTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Send-queue state whose answers the test controls: pendingCount returns whatever count is set,
// nothing is ever reported as sending, and asking for the send manager does nothing.
class CountQueue : public TSendQueueState
{
public:
    int count = 0;
    int pendingCount() const override { return count; }
    bool anySending() const override { return false; }
    void showSendManager() override {}
};

// Each test gets a fresh program folder; tabsOpen and logoffs are the values the window's services
// read and bump, so a test sets them before building TfConfig and checks them afterwards.
struct ConfigTest : ::testing::Test
{
    TempProgramFolder folder;
    CountQueue queue;
    int tabsOpen = 0;
    int logoffs = 0;

    ConfigTest() { installStyleHooks(); }

    // The lambdas capture this, so the window reads tabsOpen at the moment it asks, not when
    // services() was called; sendQueue points at the fixture's member, so the returned services
    // must not outlive the fixture.
    TConfigServices services()
    {
        TConfigServices s;
        s.openTabs = [this] { return tabsOpen; };
        s.sendQueue = &queue;
        s.doLogoff = [this] { ++logoffs; };
        return s;
    }
    QString ini(const char *section, const char *key) const
    {
        return IniFile::readString(folder.file(QStringLiteral("lumivista.ini")), QLatin1String(section),
                                   QLatin1String(key), QStringLiteral("<none>"));
    }
};

} // namespace

TEST_F(ConfigTest, OpensWithTheSettingsAsTheyAreAndWritesNothing)
{
    struct Case
    {
        const char *ini;
        bool direct2d;
        const char *style;
        int slider;
    };
    // Each row is the ini text before opening and what the window must then show. The slider
    // starts at 300 with no size stored, a stored 150 shows as 200 and 520 as 400. An unset or
    // nonzero Direct2D shows checked, and only 0 unchecks it. "native" and the unknown "blend"
    // both show Native.
    const Case cases[] = {
        {"", true, "Jet", 300},
        {"[Slide]\nLargura=150\nAltura=150\n", true, "Jet", 200},
        {"[Slide]\nLargura=520\n[Aparencia]\nStyle=diamond\nDirect2D=0\n", false, "Diamond", 400},
        {"[Aparencia]\nStyle=native\nDirect2D=2\n", true, "Native", 300},
        {"[Aparencia]\nStyle=blend\n", true, "Native", 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ini);
        // Written before the window is built, so its constructor reads this content.
        folder.write(QStringLiteral("lumivista.ini"), c.ini);
        TfConfig config(services());
        EXPECT_EQ(config.windowTitle(), QStringLiteral("Configurações do Sistema"));
        EXPECT_EQ(config.size(), QSize(340, 540));
        EXPECT_EQ(config.chkDirect2D()->isChecked(), c.direct2d);
        // The drawing switch does nothing on this platform: kept (and its key read), never shown.
        EXPECT_FALSE(config.chkDirect2D()->isVisibleTo(&config));
        EXPECT_EQ(config.cboStyles()->currentText(), QString::fromLatin1(c.style));
        EXPECT_EQ(config.trkWidth()->value(), c.slider);
        EXPECT_EQ(config.lblSlideSize()->text(),
                  QStringLiteral("Largura: %1px X Altura: %1px").arg(c.slider));
        // Byte comparison: opening alone adds nothing, not even defaults to the empty file.
        EXPECT_EQ(folder.read(QStringLiteral("lumivista.ini")), QByteArray(c.ini)) << "opening writes nothing";
    }
}

TEST_F(ConfigTest, SliderStoresSquareSizesInStepsOfTwenty)
{
    TfConfig config(services());
    // Moved values are stored at the nearest multiple of 20: 271 is 9 from 280 and 11 from 260, so
    // 280; 329 is 9 from 320 and 11 from 340, so 320.
    const struct
    {
        int moved, stored;
    } cases[] = {{260, 260}, {400, 400}, {200, 200}, {271, 280}, {329, 320}};
    for (const auto &c : cases) {
        config.trkWidth()->setValue(c.moved);
        // The stored size is square, both sides taking the snapped slider value.
        EXPECT_EQ(getSlideSize(), QSize(c.stored, c.stored)) << c.moved;
        EXPECT_EQ(config.lblSlideSize()->text(), QStringLiteral("Largura: %1px X Altura: %1px").arg(c.stored));
    }
    // From the keyboard: one step of 20 per arrow key.
    config.trkWidth()->setValue(300);
    // From 300, one Right arrow gives 320.
    QTest::keyClick(config.trkWidth(), Qt::Key_Right);
    EXPECT_EQ(getSlideSize(), QSize(320, 320));
}

TEST_F(ConfigTest, ChangingDirect2DAsksForARestartOnlyWhenItDiffersAtClosing)
{
    const QString restart =
        QStringLiteral("O aplicativo será fechado para aplicar as alterações. Execute-o novamente.");
    {
        TfConfig config(services());
        config.show();
        // Two clicks return the switch to where it started; the restart is decided by comparing at
        // closing, not by whether it was touched.
        config.chkDirect2D()->click();
        config.chkDirect2D()->click();
        // Created just before close, so what it records is what closing shows.
        ModalAnswerer answers;
        config.close();
        EXPECT_TRUE(answers.texts().isEmpty());
        EXPECT_FALSE(config.restartRequired());
        // Every click writes at once, so after two clicks the stored value is back to 1.
        EXPECT_EQ(ini("Aparencia", "Direct2D"), QStringLiteral("1"));
    }
    {
        TfConfig config(services());
        config.show();
        config.chkDirect2D()->click();
        // Looked up with different case from the first block, and still found.
        EXPECT_EQ(ini("Aparencia", "direct2d"), QStringLiteral("0")) << "written at once";
        ModalAnswerer answers;
        config.close();
        EXPECT_EQ(answers.texts(), QStringList{restart});
        EXPECT_TRUE(config.restartRequired());
    }
    // Read after the window is gone: the value written by the click stays.
    EXPECT_FALSE(getDirect2D()) << "the next start uses the new setting";
}

// A blocked logoff shows only its own message and no confirmation question, leaves logoffs at 0,
// an empty TagString and the window still open.
TEST_F(ConfigTest, LogoffFollowsItsThreeRules)
{
    const QString tabs = QStringLiteral("Feche todas as abas antes de encerrar.");
    const QString waiting = QStringLiteral(
        "Não é possível encerrar a sessão, pois existe pelo menos um pedido não enviado. Aguarde a conclusão do "
        "envio, ou cancele os pedidos pendentes antes de encerrar.");
    const QString ask = QStringLiteral("Deseja realmente encerrar o aplicativo, e esquecer o usuário e a senha ?");
    struct Case
    {
        const char *name;
        int tabs;
        int pending;
        QMessageBox::StandardButton answer;
        QStringList messages;
        bool loggedOff;
    };
    const Case cases[] = {
        {"a tab open", 1, 0, QMessageBox::Ok, {tabs}, false},
        {"an order waiting", 0, 1, QMessageBox::Ok, {waiting}, false},
        {"cancelled", 0, 0, QMessageBox::Cancel, {ask}, false},
        {"confirmed", 0, 0, QMessageBox::Ok, {ask}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tabsOpen = c.tabs;
        queue.count = c.pending;
        logoffs = 0;
        TfConfig config(services());
        config.show();
        // Every message box gets this answer; Ok simply dismisses the two blocking messages.
        ModalAnswerer answers(c.answer);
        QTest::mouseClick(config.btnLogout(), Qt::LeftButton);
        EXPECT_EQ(answers.texts(), c.messages);
        EXPECT_EQ(logoffs, c.loggedOff ? 1 : 0);
        // Only a confirmed logoff tags the window with "logoff", and the window then closes.
        EXPECT_EQ(config.TagString(), c.loggedOff ? QStringLiteral("logoff") : QString());
        EXPECT_EQ(config.isVisible(), !c.loggedOff);
    }
}

// The main window runs the configuration window from its button and ends the program when that
// window reports a restart or a logoff. Unchanged closing ends nothing.
TEST_F(ConfigTest, TheMainWindowEndsTheProgramAfterALogoffOrADirect2DChange)
{
    struct Case
    {
        const char *name;
        std::function<void(TfConfig *)> act;
        int terminations;
    };
    const Case cases[] = {
        {"closed unchanged", [](TfConfig *c) { c->close(); }, 0},
        {"Direct2D changed", [](TfConfig *c) { c->chkDirect2D()->click(); c->close(); }, 1},
        {"logged off", [](TfConfig *c) { c->btnLogout()->click(); }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int terminated = 0;
        int loggedOff = 0;
        TShellServices s;
        s.terminateApplication = [&terminated] { ++terminated; };
        s.doLogoff = [&loggedOff] { ++loggedOff; };
        TfMain main(s);
        main.show();
        ModalAnswerer answers(QMessageBox::Ok);
        // The handler sees each window the answerer meets; only the configuration window gets the
        // case's action, while the boxes shown during it are answered Ok.
        answers.setHandler([&c](QWidget *w) {
            if (auto *config = qobject_cast<TfConfig *>(w))
                c.act(config);
        });
        main.btnConfigClick();
        EXPECT_EQ(terminated, c.terminations);
        // Ending the program goes through terminateApplication, so the main window stays shown
        // here.
        EXPECT_TRUE(main.isVisible()) << "the program ends through the event loop, not by closing the window";
    }
}

TEST_F(ConfigTest, ChoosingAStyleStoresItAndAppliesItToOpenWindows)
{
    TfMain main;
    main.show();
    // Parented to the main window, so a style applied by the window reaches it.
    TfConfig config(services(), &main);
    for (const char *item : {"Diamond", "Native", "Jet"}) {
        SCOPED_TRACE(item);
        config.cboStyles()->setCurrentText(QString::fromLatin1(item));
        // The stored and applied name is the lowercase of the combo text, for example "Diamond"
        // becomes "diamond".
        const QString name = QString::fromLatin1(item).toLower();
        EXPECT_EQ(ini("Aparencia", "Style"), name);
        EXPECT_EQ(appliedStyleName(), name);
        EXPECT_EQ(qApp->styleSheet(), builtInStyleSheet(name));
        // Jet uses white icons, the other styles black ones.
        EXPECT_TRUE(main.btnConfig()->iconResource().endsWith(name == "jet" ? "_white" : "_black"));
    }
}

TEST_F(ConfigTest, EveryControlIsReachedFromTheKeyboardAndItsTextFits)
{
    TfConfig config(services());
    config.show();
    QList<QWidget *> chain;
    QWidget *w = config.nextInFocusChain();
    // The walk stops when it returns to the window itself; the guard caps it at 50 steps so a
    // focus chain that never comes back cannot loop forever.
    for (int guard = 0; w && w != &config && guard < 50; ++guard, w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            chain << w; // a spin box's own editor is reached with it
    auto *temp = config.findChild<TPainelTemp *>();
    ASSERT_NE(temp, nullptr);
    const TSendSettingsBox *envio = config.sendSettings();
    // Expected Tab order: style, slide size, temp panel button, logoff, then the send settings top
    // to bottom; the hidden drawing switch is absent.
    const QList<QWidget *> expected{config.cboStyles(),        config.trkWidth(),        temp->btnLiberar(),
                                    config.btnLogout(),        envio->spnLimite(),       envio->cboUnidade(),
                                    envio->cboHorario(),       envio->edtInicio(),       envio->edtFim(),
                                    envio->spnLimiteHorario(), envio->btnTestarConexao()};
    EXPECT_EQ(chain, expected);

    // Every shown child that is not a window must be at least its minimum size hint, and every
    // label at least its full size hint, so no text is cut.
    for (QWidget *child : config.findChildren<QWidget *>()) {
        if (!child->isVisible() || child->isWindow())
            continue;
        EXPECT_GE(child->width(), child->minimumSizeHint().width()) << child->metaObject()->className();
        EXPECT_GE(child->height(), child->minimumSizeHint().height()) << child->metaObject()->className();
    }
    for (QLabel *label : config.findChildren<QLabel *>())
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
}

TEST(ConfigTempFolder, ShowsWhatTempHoldsAndFreesOnlyWhatNoOrderNeeds)
{
    TempDatabase db;
    // The temp panel's order lookups run under this user code; it is reset at the end so later
    // tests see no user.
    setLoggedInUserCodeProvider([] { return QStringLiteral("CLI0042"); });
    // A confirmed order's folder (1.5 MB), a waiting order's (1 MB) and a folder no order holds
    // (0.5 MB).
    const auto pedido = [&](const QString &pasta, const QString &status, int bytes) {
        db.write(QStringLiteral("temp/%1/foto.jpg").arg(pasta), QByteArray(bytes, 'f'));
        if (status.isEmpty())
            return;
        TPedido p;
        p.setPathArq(db.file(QStringLiteral("temp/%1/").arg(pasta)));
        p.Save();
        if (status != StatusPedido::Aguardando)
            p.updateStatus(status);
    };
    // 3 << 19 is 1.5 MB, 1 << 20 is 1 MB, 1 << 19 is 0.5 MB: 3.0 MB in all, and 1.5 + 0.5 = 2.0 MB
    // freeable, since only the waiting order's 1 MB is needed.
    pedido(QStringLiteral("01062024100000"), StatusPedido::Enviado, 3 << 19);
    pedido(QStringLiteral("01062024100001"), StatusPedido::Aguardando, 1 << 20);
    pedido(QStringLiteral("01062024100002"), QString(), 1 << 19);

    TfConfig config;
    auto *temp = config.findChild<TPainelTemp *>();
    ASSERT_NE(temp, nullptr);
    // medido fires when a measurement ends; the wait gives it up to 30 s.
    QSignalSpy medido(temp, &TPainelTemp::medido);
    ASSERT_TRUE(medido.wait(30000));
    EXPECT_EQ(temp->title(), QStringLiteral("Arquivos Temporários"));
    EXPECT_EQ(temp->lblOcupado()->text(), QStringLiteral("Ocupado: 3,0 MB"));
    EXPECT_EQ(temp->lblLiberavel()->text(), QStringLiteral("Liberável: 2,0 MB"));
    ASSERT_TRUE(temp->btnLiberar()->isEnabled());

    // "Cancelar" keeps everything.
    {
        // Cancel: a single confirmation quoting the 2,0 MB, and nothing is deleted.
        ModalAnswerer resposta(QMessageBox::Cancel);
        temp->btnLiberar()->click();
        ASSERT_EQ(resposta.texts().size(), 1);
        EXPECT_TRUE(resposta.texts()[0].contains(QStringLiteral("2,0 MB")));
    }
    EXPECT_TRUE(QFileInfo::exists(db.file(QStringLiteral("temp/01062024100000/foto.jpg"))));

    ModalAnswerer resposta(QMessageBox::Ok);
    temp->btnLiberar()->click();
    // Freeing ends with a new measurement, which the spy waits for.
    ASSERT_TRUE(medido.wait(30000));
    EXPECT_EQ(temp->lblOcupado()->text(), QStringLiteral("Ocupado: 1,0 MB"));
    // Nothing freeable shows as "0 KB" and disables the button.
    EXPECT_EQ(temp->lblLiberavel()->text(), QStringLiteral("Liberável: 0 KB"));
    EXPECT_FALSE(temp->btnLiberar()->isEnabled());
    // Only the waiting order's folder remains under temp.
    EXPECT_EQ(QDir(db.file(QStringLiteral("temp"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("01062024100001")});
    setLoggedInUserCodeProvider(nullptr);
}

TEST_F(ConfigTest, TheSendingSettingsAreWrittenAtOnceAndTheQuietHoursFieldsFollowTheirChoice)
{
    TfConfig config(services());
    const TSendSettingsBox *envio = config.sendSettings();
    // At the start the limit shows "Sem limite" and the quiet-hours times are disabled.
    EXPECT_EQ(envio->spnLimite()->text(), "Sem limite");
    EXPECT_FALSE(envio->edtInicio()->isEnabled());
    envio->spnLimite()->setValue(2);
    // The unit is stored as its text, "Mbit/s", not as the index.
    envio->cboUnidade()->setCurrentIndex(1);
    EXPECT_EQ(ini("Envio", "Limite"), "2");
    EXPECT_EQ(ini("Envio", "LimiteUnidade"), "Mbit/s");
    // The mode itself is stored as its index, "2".
    envio->cboHorario()->setCurrentIndex(2); // "Não enviar"
    EXPECT_TRUE(envio->edtInicio()->isEnabled());
    // Choosing "Não enviar" enables the times but disables the cap for that window.
    EXPECT_FALSE(envio->spnLimiteHorario()->isEnabled()) << "a window that sends nothing has no cap";
    envio->edtFim()->setTime(QTime(20, 30));
    EXPECT_EQ(ini("Envio", "HorarioModo"), "2");
    // Times are stored as hh:mm.
    EXPECT_EQ(ini("Envio", "HorarioFim"), "20:30");
}
