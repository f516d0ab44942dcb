#pragma once

#include "ChoiceList.h"

#include <QComboBox>
#include <QWidget>

// Small pieces shared by the digital-print windows.

// A combo box seen as the catalog's drop-down list: each entry owns its record copy.
class ComboChoiceList : public IChoiceList
{
public:
    explicit ComboChoiceList(QComboBox *combo) : m_combo(combo) {}
    int count() const override { return m_combo->count(); }
    QString text(int index) const override { return m_combo->itemText(index); }
    const std::any *record(int index) const override;
    void clear() override;
    void addItem(const QString &text, std::any record) override;
    int itemIndex() const override { return m_combo->currentIndex(); }
    void setItemIndex(int index) override { m_combo->setCurrentIndex(index); }
    bool isEnabled() const override { return m_combo->isEnabled(); }
    void setEnabled(bool enabled) override { m_combo->setEnabled(enabled); }

private:
    QComboBox *m_combo;
    std::vector<std::any> m_records;
};

// The red glow that marks a missing choice: off when made.
void addGlow(QWidget *w);
void setGlow(QWidget *w, bool on);
bool glowOn(const QWidget *w);
