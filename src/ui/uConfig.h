#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class TSendQueueState;
class TSendSettingsBox;

// What the configuration window needs from the main window and the session.
struct TConfigServices
{
    std::function<int()> openTabs;  // the number of tabs open in the main window
    TSendQueueState *sendQueue = nullptr;
    std::function<void()> doLogoff; // forgets the remembered user and password
};

// "Configurações do Sistema": the style, the drawing switch, the size of the picture thumbnails,
// the space the temporary files take (TPainelTemp) and the logoff. Every change is written to the
// settings at once.
class TfConfig : public QDialog
{
    Q_OBJECT
public:
    explicit TfConfig(TConfigServices services = {}, QWidget *parent = nullptr);

    // "logoff" after a logoff, empty otherwise.
    QString TagString() const { return m_tag; }
    // The drawing switch differs from its value at opening: the program ends once the window has
    // closed, so that the next start uses it.
    bool restartRequired() const { return m_restartRequired; }

    QComboBox *cboStyles() const { return m_cboStyles; }
    QCheckBox *chkDirect2D() const { return m_chkDirect2D; }
    QSlider *trkWidth() const { return m_trkWidth; }
    QLabel *lblSlideSize() const { return m_lblSlideSize; }
    QPushButton *btnLogout() const { return m_btnLogout; }
    TSendSettingsBox *sendSettings() const { return m_sendSettings; }

    void btnLogoutClick();
    void done(int result) override;

    // The window's fixed size: its four groups and "Arquivos Temporários" between the thumbnail
    // size and the session, and "Envio de Pedidos" under the session.
    static constexpr int kLargura = 340;
    static constexpr int kAltura = 540;

    static constexpr int kSlideMin = 200;
    static constexpr int kSlideMax = 400;
    static constexpr int kSlideStep = 20;

private:
    void cboStylesChange(int index);
    void chkDirect2DChange(bool checked);
    void trkWidthChange(int value);
    void showSlideSize(int value);

    TConfigServices m_services;
    QString m_tag;
    bool m_direct2DAtOpening = true;
    bool m_restartRequired = false;
    bool m_closing = false;

    QComboBox *m_cboStyles = nullptr;
    QCheckBox *m_chkDirect2D = nullptr;
    QSlider *m_trkWidth = nullptr;
    QLabel *m_lblSlideSize = nullptr;
    QPushButton *m_btnLogout = nullptr;
    TSendSettingsBox *m_sendSettings = nullptr;
};
