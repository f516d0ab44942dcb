#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        if (box == m_handled)
            return;
        m_handled = box;
        m_texts << box->text();
        QAbstractButton *button = box->button(m_answer);
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (button)
            button->click();
        return;
    }
    if (modal != m_handled && m_handler) {
        m_handled = modal;
        // Through a timer of its own: the handler may open a message box of its own, which this
        // (still running) timer could not answer.
        QPointer<QWidget> target = modal;
        QTimer::singleShot(0, this, [this, target] {
            if (target)
                m_handler(target);
        });
    }
}
