#pragma once

#include <QString>
#include <any>
#include <functional>
#include <vector>

// A drop-down list as the catalog and option rules see it: entries with a caption and a record
// copy that the entry owns, a selection (-1 for none) and an enabled flag. Windows adapt their
// combo boxes to it; the rules work on it without widgets.
class IChoiceList
{
public:
    virtual ~IChoiceList() = default;

    virtual int count() const = 0;
    virtual QString text(int index) const = 0;
    // The record the entry owns (a TTamanhos, TAcabamento, …), or nullptr for a bad index.
    virtual const std::any *record(int index) const = 0;
    // Removes every entry and the records they own.
    virtual void clear() = 0;
    virtual void addItem(const QString &text, std::any record) = 0;
    virtual int itemIndex() const = 0;
    // -1 clears the selection. Like a combo box, a change of selection runs the change step.
    virtual void setItemIndex(int index) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;

    // The selected entry's record as T, or nullptr when nothing (or something else) is selected.
    template <class T>
    const T *selected() const
    {
        const std::any *r = record(itemIndex());
        return r ? std::any_cast<T>(r) : nullptr;
    }
};

// The plain implementation: for tests and for the core's own use.
class ChoiceList : public IChoiceList
{
public:
    int count() const override { return int(m_entries.size()); }
    QString text(int index) const override;
    const std::any *record(int index) const override;
    void clear() override;
    void addItem(const QString &text, std::any record) override;
    int itemIndex() const override { return m_index; }
    void setItemIndex(int index) override;
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }

    // Runs after every change of the selection (the new index, -1 for none).
    std::function<void(int)> onChange;

private:
    struct Entry
    {
        QString text;
        std::any record;
    };
    std::vector<Entry> m_entries;
    int m_index = -1;
    bool m_enabled = true;
};
