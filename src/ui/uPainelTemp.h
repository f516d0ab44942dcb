#pragma once

// The configuration window's group "Arquivos Temporários": how much the program's temp/ folder
// holds and how much of it may go, and "Liberar espaço", which removes what no order still needs
// (folders left by composes given up, and the folders of orders the laboratory confirmed, finished
// or cancelled; never anything of an order waiting to be sent). Measuring and removing run on a
// worker thread; the group shows "Calculando ..." or "Liberando espaço ..." meanwhile.

#include "TempHousekeeping.h"

#include <QFutureWatcher>
#include <QGroupBox>

class QLabel;
class QPushButton;

class TPainelTemp : public QGroupBox
{
    Q_OBJECT
public:
    explicit TPainelTemp(QWidget *parent = nullptr);
    ~TPainelTemp() override; // waits for a measure or a cleaning under way

    QLabel *lblOcupado() const { return m_lblOcupado; }
    QLabel *lblLiberavel() const { return m_lblLiberavel; }
    QPushButton *btnLiberar() const { return m_btnLiberar; }

    // "Liberar espaço": asks, then removes what may go.
    void btnLiberarClick();

    // "1,5 MB", "820 KB", "2,1 GB" (comma decimals).
    static QString tamanhoTexto(qint64 bytes);

signals:
    // A measure was shown (at opening, after a cleaning).
    void medido();

private:
    void medir();
    void mostrar(const TempHousekeeping::Survey &s);

    QLabel *m_lblOcupado = nullptr;
    QLabel *m_lblLiberavel = nullptr;
    QPushButton *m_btnLiberar = nullptr;
    // A cleaning's outcome, or the message of what kept it from starting.
    struct TLimpeza
    {
        TempHousekeeping::Result resultado;
        QString erro;
    };

    TempHousekeeping::Survey m_ultima;
    QFutureWatcher<TempHousekeeping::Survey> m_medida;
    QFutureWatcher<TLimpeza> m_limpeza;
};
