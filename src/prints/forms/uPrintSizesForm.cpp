/*
 * Implements the print size dialog and two helpers it shares with the wizard's first page.
 * checkSize judges a size against the typed measures. applyPrintSizeChoice refills the paper list
 * and the measure boxes whenever a size is picked. The constructor loads the sizes of kind "I"
 * from dmClient into the size combo through a ComboChoiceList, leaves nothing selected, and wires
 * the size combo to cbTamanhosChange and Confirmar to btnConfirmarClick. Confirmar stores the
 * size, carrying the typed measures, and the paper in m_choice before accepting; choosePrintSize
 * runs the dialog modally and returns that pair.
 */
#include "uPrintSizesForm.h"

#include "LvError.h"
#include "uLibClient.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TSizeCheck checkSize(const TTamanhos *size, int altura, int largura)
{
    TSizeCheck c;
    // No size leaves every flag false, so ok is false as well.
    if (!size)
        return c;
    // A measure counts as missing only when the size leaves it open (zero) and the user typed
    // zero; a fixed size measure is never missing.
    c.missingAltura = size->Tam_Vert() == 0 && altura == 0;
    c.missingLargura = size->Tam_Hor() == 0 && largura == 0;
    // Only a fully open size (both size measures zero) can be too big, and only when both typed
    // values exceed 600: 700 x 650 fails, while 700 x 500 passes, since the smaller measure is
    // then within 600 mm.
    c.tooBig = size->Tam_Vert() == 0 && size->Tam_Hor() == 0 && altura > 600 && largura > 600;
    c.ok = !c.missingAltura && !c.missingLargura && !c.tooBig;
    return c;
}

TfPrintSizes::TfPrintSizes(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tamanhos de Impressão"));
    resize(306, 163);
    auto *grid = new QGridLayout;
    m_cbTamanhos = new QComboBox(this);
    m_cbPapel = new QComboBox(this);
    m_spbAltura = new QSpinBox(this);
    m_spbLargura = new QSpinBox(this);
    // The measures start disabled in a 0..2000 mm range; applyPrintSizeChoice enables them only
    // for a size without fixed measures.
    for (QSpinBox *s : {m_spbAltura, m_spbLargura}) {
        s->setRange(0, 2000);
        s->setEnabled(false);
        addGlow(s);
    }
    addGlow(m_cbTamanhos);
    addGlow(m_cbPapel);
    grid->addWidget(new QLabel(QStringLiteral("Tamanho"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Tipo Papel"), this), 0, 1);
    grid->addWidget(m_cbTamanhos, 1, 0);
    grid->addWidget(m_cbPapel, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Altura (mm)"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Largura (mm)"), this), 2, 1);
    grid->addWidget(m_spbAltura, 3, 0);
    grid->addWidget(m_spbLargura, 3, 1);
    m_btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    m_btnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnCancelar);
    buttons->addWidget(m_btnConfirmar);
    auto *v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(buttons);

    m_tamanhos = std::make_unique<ComboChoiceList>(m_cbTamanhos);
    m_papeis = std::make_unique<ComboChoiceList>(m_cbPapel);
    // Without a client the size list stays empty; a server error is shown and the dialog still
    // opens.
    if (dmClient) {
        try {
            for (const TTamanhos &t : dmClient->GetTamanhos(QStringLiteral("I")))
                m_tamanhos->addItem(t.Descricao(), t);
        } catch (const ELumivista &e) {
            TLibClient::msgLumivista(e.message());
        }
    }
    // Cleared before the connection below is made, so construction never runs cbTamanhosChange;
    // the user's first pick fills the papers.
    m_cbTamanhos->setCurrentIndex(-1);
    connect(m_cbTamanhos, &QComboBox::currentIndexChanged, this, [this] { cbTamanhosChange(); });
    connect(m_btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnConfirmar, &QPushButton::clicked, this, [this] { btnConfirmarClick(); });
}

TfPrintSizes::~TfPrintSizes() = default;

void applyPrintSizeChoice(const TTamanhos *t, ComboChoiceList &papeis, QComboBox *papel, QSpinBox *altura,
                          QSpinBox *largura)
{
    // The paper list is emptied first, so a size whose papers fail to load leaves it empty and
    // Confirmar then marks the paper combo.
    papeis.clear();
    if (!t) {
        altura->setValue(0);
        largura->setValue(0);
        altura->setEnabled(false);
        largura->setEnabled(false);
        return;
    }
    if (dmClient) {
        try {
            dmClient->AtualizarObjPapel(t->ID(), papeis);
        } catch (const ELumivista &e) {
            TLibClient::msgLumivista(e.message());
        }
    }
    // No paper is preselected, so Confirmar finds none until the user picks one.
    papel->setCurrentIndex(-1);
    altura->setValue(t->Tam_Vert());
    largura->setValue(t->Tam_Hor());
    // Fixed only when both measures are set: a 0 x 150 size shows 0 and 150 and keeps both boxes
    // editable so the missing height can be typed.
    const bool fixed = t->Tam_Vert() != 0 && t->Tam_Hor() != 0;
    altura->setEnabled(!fixed);
    largura->setEnabled(!fixed);
    if (!fixed)
        altura->setFocus();
}

void TfPrintSizes::cbTamanhosChange()
{
    applyPrintSizeChoice(m_tamanhos->selected<TTamanhos>(), *m_papeis, m_cbPapel, m_spbAltura, m_spbLargura);
}

void TfPrintSizes::btnConfirmarClick()
{
    const TTamanhos *t = m_tamanhos->selected<TTamanhos>();
    const TAcabamento *p = m_papeis->selected<TAcabamento>();
    const TSizeCheck c = checkSize(t, m_spbAltura->value(), m_spbLargura->value());
    if (t && p && c.ok) {
        // A copy of the catalog size with the typed measures in place of its own, so an open size
        // carries the user's millimetres.
        TTamanhos chosen = *t;
        chosen.setTam_Hor(m_spbLargura->value());
        chosen.setTam_Vert(m_spbAltura->value());
        m_choice = std::make_pair(chosen, *p);
        accept();
        return;
    }
    // The marks are set afresh on every failed attempt, so a field corrected since the last click
    // stops glowing.
    if (t && c.tooBig) {
        TLibClient::msgLumivista(QStringLiteral("A menor medida não pode ultrapassar 600mm."));
        setGlow(m_spbAltura, true);
        setGlow(m_spbLargura, true);
    }
    setGlow(m_cbTamanhos, !t);
    // Without a size the measure marks are left as they were, since checkSize reports nothing
    // then.
    if (t) {
        setGlow(m_spbAltura, c.missingAltura || c.tooBig);
        setGlow(m_spbLargura, c.missingLargura || c.tooBig);
    }
    setGlow(m_cbPapel, !p);
}

std::optional<std::pair<TTamanhos, TAcabamento>> TfPrintSizes::choosePrintSize(QWidget *parent)
{
    // The dialog lives on the stack; choice() returns its pair by value before the dialog is
    // destroyed.
    TfPrintSizes dlg(parent);
    if (dlg.exec() == QDialog::Accepted)
        return dlg.choice();
    return std::nullopt;
}
