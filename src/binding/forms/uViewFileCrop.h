#pragma once

// The page file check window "Visualizador de Recorte": the file's size and the page's, the
// picture's resolution on the page (a red star and a warning when it is below the page's), the
// picture upright under a red veil with the page frame over it and the green safety margin,
// "Confirmar" (refused with a message when the file does not fit the page) and "Cancelar".

#include "EncConferencia.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TfViewFileCrop : public QDialog
{
    Q_OBJECT
public:
    // Page height, width and margin in millimetres; a resolution of 0 counts as 300.
    TfViewFileCrop(int altura, int largura, int margem, int resolucao, QWidget *parent = nullptr);

    // Prepares the window for a file; false when the file cannot be used (conferencia().problema()
    // says why).
    bool preparar(const QString &arquivo);

    const TConferenciaLamina &conferencia() const { return FConf; }
    QLabel *lblArquivo() const { return FArquivo; }
    QLabel *lblTamanho() const { return FTamanho; }
    QLabel *lblObserv() const { return FObserv; }
    QLabel *lblResolucao() const { return FResolucao; }
    // The star beside the resolution: "star_on" when it reaches the page's, "star_off" below.
    QLabel *imgResolucao() const { return FEstrela; }
    QPushButton *btnConfirmar() const { return FConfirmar; }
    QPushButton *btnCancelar() const { return FCancelar; }
    QWidget *base() const { return FBase; }
    // "Confirmar" was refused because the file does not fit the page.
    bool recusouLimites() const { return FRecusouLimites; }

private:
    void confirmar();

    TConferenciaLamina FConf;
    QLabel *FArquivo;
    QLabel *FTamanho;
    QLabel *FObserv;
    QLabel *FResolucao;
    QLabel *FEstrela;
    QPushButton *FConfirmar;
    QPushButton *FCancelar;
    QWidget *FBase;
    bool FRecusouLimites = false;
};

// The file path when the user confirmed a file that fits the page; empty otherwise (the file
// does not exist or cannot be decoded, "Cancelar", the window closed). Without `motivo` a file
// that cannot be used is refused with a message; with it, the reason of any refusal is written
// there instead (for one notice on many files).
QString conferirArquivoLamina(const QString &arquivo, int altura, int largura, int resolucao,
                              int margem, QString *motivo = nullptr);
