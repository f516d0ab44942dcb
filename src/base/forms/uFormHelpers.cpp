/*
 * Small widget helpers: a style follower, an italic hint label and an Escape shortcut.
 */
#include "uFormHelpers.h"

#include "uStyle.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QWidget>

void followStyle(QObject *owner, std::function<void()> reload)
{
    reload();
    // The connection uses owner as its context, so it ends when owner is destroyed. reload runs
    // once first so the widget starts in the current style.
    QObject::connect(TStyleNotifier::instance(), &TStyleNotifier::styleChanged, owner,
                     [reload = std::move(reload)] { reload(); });
}

QLabel *makeHint(const QString &text, QWidget *parent)
{
    auto *hint = new QLabel(text, parent);
    hint->setObjectName(QStringLiteral("lblDica"));
    hint->setWordWrap(true);
    QFont f = hint->font();
    f.setItalic(true);
    hint->setFont(f);
    return hint;
}

void closeOnEscape(QWidget *window)
{
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, window, [window] { window->close(); });
}
