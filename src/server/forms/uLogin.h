#pragma once

#include <QDialog>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The login window: code and password, "Lembrar ?", "Sair" (or Escape) and "Entrar". A fixed
// 320 by 282 window centred on the screen. It only asks; the session (uSession.h) does the login.
class TfLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfLogin(QWidget *parent = nullptr);

    // True when the session is authenticated: already (a remembered login) or through the window.
    static bool Execute();

    QLineEdit *edtUsuario = nullptr;
    QLineEdit *edtSenha = nullptr;
    QAction *actMostrarSenha = nullptr; // the button that shows the password's characters
    QCheckBox *chkLembrar = nullptr;
    QPushButton *btnSair = nullptr;
    QPushButton *btnOk = nullptr;

    void btnOkClick();
    void btnSairClick();
};
