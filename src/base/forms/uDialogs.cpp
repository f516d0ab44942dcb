/*
 * Builds the program's confirmations on one shared message box whose negative answer is the
 * default. Also provides a cursor guard that sets Qt's override cursor and restores it.
 */
#include "uDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

bool ask(const QString &question, QWidget *parent, QMessageBox::StandardButton yes,
         const QString &yesText, QMessageBox::StandardButton no, const QString &noText)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Lumivista"), question, yes | no,
                    parent ? parent : QApplication::activeWindow());
    box.button(yes)->setText(yesText);
    box.button(no)->setText(noText);
    // The negative button takes both Enter and Escape, so a stray keystroke never confirms; only
    // pressing the positive button returns true.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    return box.exec() == yes;
}

} // namespace

bool confirmOkCancel(const QString &question, QWidget *parent)
{
    return ask(question, parent, QMessageBox::Ok, QStringLiteral("OK"), QMessageBox::Cancel,
               QStringLiteral("Cancelar"));
}

bool confirmYesNo(const QString &question, QWidget *parent)
{
    return ask(question, parent, QMessageBox::Yes, QStringLiteral("Sim"), QMessageBox::No,
               QStringLiteral("Não"));
}

TCursorOcupado::TCursorOcupado()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TCursorOcupado::~TCursorOcupado()
{
    QApplication::restoreOverrideCursor();
}
