/*
 * Keeps entries in a vector in insertion order and checks every index against 0..count()-1,
 * answering an empty text or nullptr outside it.
 */
#include "ChoiceList.h"

QString ChoiceList::text(int index) const
{
    return index >= 0 && index < count() ? m_entries[size_t(index)].text : QString();
}

const std::any *ChoiceList::record(int index) const
{
    return index >= 0 && index < count() ? &m_entries[size_t(index)].record : nullptr;
}

void ChoiceList::clear()
{
    // The selection is cleared first, so onChange sees -1 while the entries still exist.
    setItemIndex(-1);
    m_entries.clear();
}

void ChoiceList::addItem(const QString &text, std::any record)
{
    m_entries.push_back({text, std::move(record)});
}

void ChoiceList::setItemIndex(int index)
{
    // Any out-of-range index becomes -1; with three entries, 5 clears the selection.
    if (index < -1 || index >= count())
        index = -1;
    if (index == m_index)
        return;
    m_index = index;
    if (onChange)
        onChange(m_index);
}
