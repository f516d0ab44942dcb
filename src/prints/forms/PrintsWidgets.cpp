/*
 * Presents a QComboBox as a choice list, keeping each row's record in a vector aligned with the
 * combo's rows, and switches a red glow effect on widgets.
 */
#include "PrintsWidgets.h"

#include <QGraphicsDropShadowEffect>

const std::any *ComboChoiceList::record(int index) const
{
    if (index < 0 || index >= int(m_records.size()))
        return nullptr;
    return &m_records[size_t(index)];
}

void ComboChoiceList::clear()
{
    m_combo->clear();
    m_records.clear();
}

void ComboChoiceList::addItem(const QString &text, std::any record)
{
    // The record goes in before the row, so a handler that the combo fires when it adds its first
    // row already finds record(0).
    m_records.push_back(std::move(record));
    m_combo->addItem(text);
}

void addGlow(QWidget *w)
{
    auto *glow = new QGraphicsDropShadowEffect(w);
    glow->setColor(Qt::red);
    glow->setOffset(0, 0);
    glow->setBlurRadius(14);
    glow->setEnabled(false);
    w->setGraphicsEffect(glow);
}

void setGlow(QWidget *w, bool on)
{
    if (w->graphicsEffect())
        w->graphicsEffect()->setEnabled(on);
}

bool glowOn(const QWidget *w)
{
    return w->graphicsEffect() && w->graphicsEffect()->isEnabled();
}
