#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class QCloseEvent;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class TSendQueue;

// The window of the background send queue, "Lumivista - Serviço de Envio de Pedidos": a toolbar
// with "Iniciar", "Excluir" and "Parar" and the queue's status, and the table of the orders that
// still have to reach the laboratory. There is one for the whole run, made hidden after the main
// window; closing it only hides it. It owns the queue (TSendQueue), whose pool manager it starts
// half a second after it is made and stops when it is destroyed.
class TfSendManager : public QWidget
{
    Q_OBJECT
public:
    struct Services
    {
        std::function<void()> showMainWindow;       // when the window is closed (hidden)
        std::function<void()> terminateApplication; // after a fatal database failure
    };

    explicit TfSendManager(Services services = {}, QWidget *parent = nullptr);
    // FormDestroy: stops the pool manager, serving its last requests.
    ~TfSendManager() override;

    TSendQueue &queue() const { return *FQueue; }

    QPushButton *btnEnviar() const { return m_btnEnviar; }
    QPushButton *btnExcluir() const { return m_btnExcluir; }
    QPushButton *btnParar() const { return m_btnParar; }
    QLabel *lblStatus() const { return m_lblStatus; }
    QTableView *grid() const { return m_grid; }
    QTimer *Timer1() const { return m_timer; }

    void btnEnviarClick();
    void btnExcluirClick();
    void btnPararClick();
    // "Tentar agora": a row held after a lost connection or set aside after an error goes now.
    void btnTentarAgoraClick();
    QPushButton *btnTentarAgora() const { return m_btnTentarAgora; }
    QLabel *lblProgresso() const { return m_lblProgresso; }
    QLabel *lblFila() const { return m_lblFila; }
    // "Pedido N adicionado à fila de envio." in a corner for a few seconds.
    void mostrarAviso(const QString &texto);
    void Timer1Timer();
    // Answers whether the window may be hidden (asks when the queue is paused).
    bool FormClose();

    // Shows the window maximized, on top.
    void showQueue();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshDisplay();

    Services m_services;
    std::unique_ptr<TSendQueue> FQueue;
    QPushButton *m_btnEnviar = nullptr;
    QPushButton *m_btnExcluir = nullptr;
    QPushButton *m_btnParar = nullptr;
    QPushButton *m_btnTentarAgora = nullptr;
    QLabel *m_lblProgresso = nullptr;
    QLabel *m_lblFila = nullptr;
    QLabel *m_aviso = nullptr; // a top-level notice, freed with the window
    QTimer *m_avisoTimer = nullptr;
    QLabel *m_lblStatus = nullptr;
    QTableView *m_grid = nullptr;
    QTimer *m_timer = nullptr;
};
