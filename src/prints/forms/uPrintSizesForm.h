#pragma once

#include "PrintsWidgets.h"
#include "uDMClient.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <utility>

class QSpinBox;
class QPushButton;

// The print size dialog "Tamanhos de Impressão": a digital-print size, its paper and, for a custom
// size, its measures. Opened by a slide's add tab.
class QComboBox;
class QSpinBox;

// A size was chosen in a size/paper/measures group (the wizard's first page and this dialog): the
// papers of that size fill the paper list with none selected, and the measures show the size's;
// they stay editable only for a size without fixed measures. No size empties the group.
void applyPrintSizeChoice(const TTamanhos *t, ComboChoiceList &papeis, QComboBox *papel, QSpinBox *altura,
                          QSpinBox *largura);

class TfPrintSizes : public QDialog
{
    Q_OBJECT
public:
    explicit TfPrintSizes(QWidget *parent = nullptr);
    ~TfPrintSizes() override;

    QComboBox *cbTamanhos() const { return m_cbTamanhos; }
    QComboBox *cbEspecPapel() const { return m_cbPapel; }
    QSpinBox *spbAltura() const { return m_spbAltura; }
    QSpinBox *spbLargura() const { return m_spbLargura; }
    QPushButton *btnConfirmar() const { return m_btnConfirmar; }
    QPushButton *btnCancelar() const { return m_btnCancelar; }

    void cbTamanhosChange();
    // Accepts the dialog when the choice is complete; otherwise sets the glows (and the 600 mm
    // message) and stays open.
    void btnConfirmarClick();

    // The chosen size (with the measures typed) and paper, after the dialog was accepted.
    std::optional<std::pair<TTamanhos, TAcabamento>> choice() const { return m_choice; }

    // Opens the dialog modally; the chosen size and paper when the user confirms.
    static std::optional<std::pair<TTamanhos, TAcabamento>> choosePrintSize(QWidget *parent);

private:
    QComboBox *m_cbTamanhos;
    QComboBox *m_cbPapel;
    QSpinBox *m_spbAltura;
    QSpinBox *m_spbLargura;
    QPushButton *m_btnConfirmar;
    QPushButton *m_btnCancelar;
    std::unique_ptr<ComboChoiceList> m_tamanhos;
    std::unique_ptr<ComboChoiceList> m_papeis;
    std::optional<std::pair<TTamanhos, TAcabamento>> m_choice;
};

// The rule shared by this dialog and the wizard's first page. Which measures are missing and
// whether both typed measures exceed 600 mm.
struct TSizeCheck
{
    bool ok = false;
    bool tooBig = false;      // both measures typed (size measure zero) and both above 600 mm
    bool missingAltura = false;
    bool missingLargura = false;
};
TSizeCheck checkSize(const TTamanhos *size, int altura, int largura);
