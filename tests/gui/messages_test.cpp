// Message boxes and Qt's standard dialogs as the customer sees them, in each style: every text
// whole, the program's own buttons in Portuguese, Qt's dialogs translated.
#include "TestSupport.h"
#include "uAppearance.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uTraducoes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Every message is checked in each of these styles; TearDown returns to native after each test.
const char *const kStyles[] = {"jet", "diamond", "native"};

// The label shows its whole text: the text laid out at the label's width (wrapped where the label
// wraps) fits inside the label.
bool textFits(const QLabel *label)
{
    // contentsRect leaves out the frame and margins, so only the space the text can use is
    // compared.
    const QRect room = label->contentsRect();
    const int flags = Qt::TextExpandTabs | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    // A height of 1 << 20 lets the layout grow downward freely, so the returned height is what the
    // wrapped text needs. Text wrapped into more lines than fit shows up as a height larger than
    // the room.
    const QRect need =
        label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, label->text());
    return need.width() <= room.width() && need.height() <= room.height();
}

// iconNearText defaults to true, so a box without an icon passes that check.
struct Shown
{
    QString text;
    bool whole = false;
    bool iconNearText = true;
    QStringList buttons;
};

// Runs `open`, which shows a modal message box; while the box is on screen, records what it shows
// and then answers it with its escape button (or its only one).
Shown inspect(const std::function<void()> &open)
{
    Shown shown;
    // open() blocks until the box closes, so a zero-interval timer inspects it from inside the
    // box's own event loop.
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Ticks that come before the box is up just return and try again.
        if (!box || !box->isVisible())
            return;
        // The timer stops before the click below ends the modal loop, so no later tick looks at
        // another box.
        timer.stop();
        // The text label is found by the object name QMessageBox gives it.
        const QLabel *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        shown.text = label->text();
        shown.whole = textFits(label);
        if (const QLabel *icon = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
            icon && !icon->pixmap().isNull()) {
            // The text starts right after the icon, not across a gap as wide as the icon again.
            const int iconWidth = int(icon->pixmap().deviceIndependentSize().width());
            const int textLeft = label->x() + label->contentsRect().left();
            // Example: a 32-pixel icon at x 10 ends at 42; text starting at 60 leaves a gap of 18,
            // under 32, so it counts as near.
            shown.iconNearText = textLeft - (icon->x() + iconWidth) < iconWidth;
        }
        for (QAbstractButton *b : box->buttons())
            shown.buttons << b->text();
        // The escape button gives the cancelling answer; when none is set, the first button is
        // clicked.
        QAbstractButton *answer = box->escapeButton() ? box->escapeButton() : box->buttons().first();
        answer->click();
    });
    timer.start();
    open();
    return shown;
}

class MessagesTest : public ::testing::Test
{
protected:
    void TearDown() override { applyStyle(QStringLiteral("native")); }
    TempProgramFolder folder;
};

} // namespace

TEST_F(MessagesTest, EveryMessageShowsItsWholeTextInEachStyle)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> show;
        QString text;
        QStringList buttons;
    };
    // Three ways of showing a message: a plain notice, a yes/no question and an OK/Cancel
    // question.
    const auto notice = [](const QString &m) { TLibClient::msgLumivista(m); };
    const auto yesNo = [](const QString &m) { confirmYesNo(m); };
    const auto okCancel = [](const QString &m) { confirmOkCancel(m); };
    const Case cases[] = {
        {"a file name", notice,
         QStringLiteral("Erro ao renderizar o arquivo: /tmp/nc-pics/bairro-da-lapa-2026-12-13-0001.jpg"),
         {QStringLiteral("OK")}},
        {"no connection", notice, QStringLiteral("Sem conexão com o servidor neste momento."),
         {QStringLiteral("OK")}},
        {"a short notice", notice, QStringLiteral("Selecione uma imagem antes de prosseguir."),
         {QStringLiteral("OK")}},
        {"the login", notice,
         QStringLiteral("Sem conexão com o servidor para validar seu login. Tente novamente daqui "
                        "alguns instantes."),
         {QStringLiteral("OK")}},
        {"two lines", notice,
         QStringLiteral("O pedido foi gravado.\nEle será enviado pela Fila de Envio assim que "
                        "houver conexão com o servidor."),
         {QStringLiteral("OK")}},
        {"a question", yesNo, QStringLiteral("Deseja realmente excluir o pedido selecionado ?"),
         {QStringLiteral("Sim"), QStringLiteral("Não")}},
        {"a long question", okCancel,
         QStringLiteral("Existem pedidos ainda não enviados. Deseja realmente encerrar o Lumivista ?"),
         {QStringLiteral("OK"), QStringLiteral("Cancelar")}},
    };
    for (const char *style : kStyles) {
        // The style is applied application-wide before its cases run.
        applyStyle(QString::fromLatin1(style));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(style) + ": " + c.what);
            const Shown shown = inspect([&] { c.show(c.text); });
            EXPECT_EQ(shown.text, c.text);
            EXPECT_TRUE(shown.whole) << "the text is cut off";
            EXPECT_TRUE(shown.iconNearText) << "a gap between the icon and the text";
            // Both lists are sorted, so only which buttons appear is compared, not their order.
            QStringList buttons = shown.buttons;
            buttons.sort();
            QStringList expected = c.buttons;
            expected.sort();
            EXPECT_EQ(buttons, expected);
        }
    }
}

TEST_F(MessagesTest, QtDialogsSpeakPortuguese)
{
    ASSERT_TRUE(loadQtTranslations()) << "Qt's Portuguese translations (qt6-translations-l10n)";
    QFileDialog dialog(nullptr, QString(), folder.path());
    // Qt's own dialog, not the platform's, is used so its labels and buttons exist as widgets that
    // can be read.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    QStringList texts;
    // The texts of all labels and of the first button box's buttons are gathered; none may be one
    // of Qt's English captions.
    for (const QLabel *l : dialog.findChildren<QLabel *>())
        texts << l->text();
    for (const QAbstractButton *b : dialog.findChildren<QDialogButtonBox *>().value(0)->buttons())
        texts << b->text();
    const QString all = texts.join(QLatin1Char('|'));
    for (const char *english : {"Look in:", "Choose", "Cancel", "Files of type:", "Directory:"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english << " in " << all.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cancelar"))) << all.toStdString();
    // The standard buttons of a message box too.
    EXPECT_EQ(QMessageBox(QMessageBox::NoIcon, {}, {}, QMessageBox::Cancel).button(QMessageBox::Cancel)->text(),
              QStringLiteral("Cancelar"));

    // A locale without Qt translations leaves Qt's own English texts.
    EXPECT_FALSE(loadQtTranslations(QLocale(QLocale::Yoruba)));
    // The failed load leaves Qt's English texts in place, as this check shows.
    EXPECT_EQ(QMessageBox(QMessageBox::NoIcon, {}, {}, QMessageBox::Cancel).button(QMessageBox::Cancel)->text(),
              QStringLiteral("Cancel"));
    // Translators are application-wide, so the Portuguese ones are loaded again for the tests that
    // follow.
    loadQtTranslations();
}
