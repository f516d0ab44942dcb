#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

// Answers the modal windows a widget test provokes, without waiting on time: while a modal window
// runs its own event loop, a zero-interval timer finds it and
//  - for a message box: records its text and presses the button given (or its only button);
//  - for any other modal window: hands it to the handler given (which must close it).
// Nothing is answered outside a modal loop, so the timer costs nothing elsewhere.
class ModalAnswerer : public QObject
{
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start();
    }

    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    void setHandler(std::function<void(QWidget *)> handler) { m_handler = std::move(handler); }

    // The texts of the message boxes answered so far, in order.
    const QStringList &texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

private:
    void poll();

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    std::function<void(QWidget *)> m_handler;
    QStringList m_texts;
    QPointer<QWidget> m_handled;
};
