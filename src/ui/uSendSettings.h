#pragma once

#include <QDialog>
#include <QGroupBox>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// "Envio de Pedidos" in the configuration window: the upload cap ("Limite de envio", KB/s or
// Mbit/s, 0 = no limit), the quiet hours (a daily window that sends at a second cap or not at
// all) and "Testar conexão". Every change is written to the settings at once; the send queue
// reads them before each file.
class TSendSettingsBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit TSendSettingsBox(QWidget *parent = nullptr);

    QSpinBox *spnLimite() const { return m_spnLimite; }
    QComboBox *cboUnidade() const { return m_cboUnidade; }
    QComboBox *cboHorario() const { return m_cboHorario; }
    QTimeEdit *edtInicio() const { return m_edtInicio; }
    QTimeEdit *edtFim() const { return m_edtFim; }
    QSpinBox *spnLimiteHorario() const { return m_spnLimiteHorario; }
    QPushButton *btnTestarConexao() const { return m_btnTestar; }

private:
    void gravar();
    void mostrarHorario();

    QSpinBox *m_spnLimite = nullptr;
    QComboBox *m_cboUnidade = nullptr;
    QComboBox *m_cboHorario = nullptr;
    QTimeEdit *m_edtInicio = nullptr;
    QTimeEdit *m_edtFim = nullptr;
    QSpinBox *m_spnLimiteHorario = nullptr;
    QPushButton *m_btnTestar = nullptr;
    bool m_carregando = true;
};

// "Teste de conexão": runs the connection check on a worker thread with the session's
// credentials and shows each step as it ends.
class TfTesteConexao : public QDialog
{
    Q_OBJECT
public:
    explicit TfTesteConexao(QWidget *parent = nullptr);
    QPlainTextEdit *relatorio() const { return m_relatorio; }
    // True once the check has ended.
    bool concluido() const { return m_concluido; }

private:
    QPlainTextEdit *m_relatorio = nullptr;
    QPushButton *m_btnFechar = nullptr;
    bool m_concluido = false;
};
