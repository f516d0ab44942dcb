/*
 * Configuration dialog of fixed size built from stacked group boxes. The constructor reads the
 * current settings into the controls before connecting their signals, so filling them writes
 * nothing back. After that, each control change is written at once through the settings setters,
 * and an ELumivista is shown as a message. Logoff checks for open tabs and unsent orders, asks for
 * confirmation, calls the services' doLogoff, then tags the dialog "logoff" and accepts; done
 * records whether the Direct2D box changed, so the caller can end the program.
 */
#include "uConfig.h"

#include "LvError.h"
#include "SendQueueState.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uPainelTemp.h"
#include "uSendSettings.h"
#include "uTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

TfConfig::TfConfig(TConfigServices services, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      m_services(std::move(services))
{
    setObjectName(QStringLiteral("fConfig"));
    setWindowTitle(QStringLiteral("Configurações do Sistema"));
    setFixedSize(kLargura, kAltura);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);

    // Each call adds a new group box to the bottom of root and returns its inner layout, so the
    // order of calls is the order on screen.
    auto group = [&](const QString &title) {
        auto *g = new QGroupBox(title, this);
        auto *l = new QVBoxLayout(g);
        l->setContentsMargins(8, 4, 8, 6);
        l->setSpacing(4);
        root->addWidget(g);
        return l;
    };

    QVBoxLayout *colours = group(QStringLiteral("Esquema de Cores"));
    m_cboStyles = new QComboBox(this);
    m_cboStyles->setObjectName(QStringLiteral("cboStyles"));
    m_cboStyles->addItems({QStringLiteral("Jet"), QStringLiteral("Diamond"), QStringLiteral("Native")});
    m_cboStyles->setAccessibleName(QStringLiteral("Esquema de Cores"));
    colours->addWidget(m_cboStyles);

    // The drawing switch chooses a Windows drawing back end; here Qt draws its own way, so the box
    // would change nothing the customer can see. Its group stays hidden; the setting is still read
    // and kept, so one settings file serves every installation.
    QVBoxLayout *global = group(QStringLiteral("Parâmetros Globais"));
    m_chkDirect2D = new QCheckBox(QStringLiteral("Usar Direct2D ao renderizar ?"), this);
    m_chkDirect2D->setObjectName(QStringLiteral("chkDirect2D"));
    global->addWidget(m_chkDirect2D);
    global->parentWidget()->hide();

    QVBoxLayout *slide = group(QStringLiteral("Dimensão da Visualização de Imagens"));
    m_trkWidth = new QSlider(Qt::Horizontal, this);
    m_trkWidth->setObjectName(QStringLiteral("trkWidth"));
    m_trkWidth->setRange(kSlideMin, kSlideMax);
    m_trkWidth->setSingleStep(kSlideStep);
    m_trkWidth->setPageStep(kSlideStep);
    m_trkWidth->setTickInterval(kSlideStep);
    m_trkWidth->setTickPosition(QSlider::TicksBelow);
    m_trkWidth->setAccessibleName(QStringLiteral("Dimensão da Visualização de Imagens"));
    slide->addWidget(m_trkWidth);
    m_lblSlideSize = new QLabel(this);
    m_lblSlideSize->setObjectName(QStringLiteral("lblSlideSize"));
    m_lblSlideSize->setAlignment(Qt::AlignCenter);
    slide->addWidget(m_lblSlideSize);

    // The temporary-files panel sits directly in root, between the thumbnail group and the session
    // group.
    root->addWidget(new TPainelTemp(this));

    QVBoxLayout *session = group(QStringLiteral("Sessão"));
    m_btnLogout = new QPushButton(QStringLiteral("Encerrar Sessão (Logoff)"), this);
    m_btnLogout->setObjectName(QStringLiteral("btnLogout"));
    m_btnLogout->setAutoDefault(false);
    session->addWidget(m_btnLogout);
    m_sendSettings = new TSendSettingsBox(this);
    root->addWidget(m_sendSettings);
    root->addStretch(1);

    // Opening: the settings as they are, without writing anything back.
    m_direct2DAtOpening = getDirect2D();
    m_chkDirect2D->setChecked(m_direct2DAtOpening);
    const QString style = getStyleName();
    // Matching ignores case, so a stored "diamond" selects "Diamond"; with no match the first item
    // stays shown, and nothing is written because the signal is not yet connected.
    for (int i = 0; i < m_cboStyles->count(); ++i)
        if (m_cboStyles->itemText(i).compare(style, Qt::CaseInsensitive) == 0)
            m_cboStyles->setCurrentIndex(i);
    // Out-of-range stored sizes are clamped (150 becomes 200, 500 becomes 400); a value off the
    // 20-pixel grid is shown as it is, since the snapping slot is connected afterwards.
    const int width = std::clamp(getSlideSize().width(), kSlideMin, kSlideMax);
    m_trkWidth->setValue(width);
    showSlideSize(m_trkWidth->value());

    // Connected only now, so the initial values above trigger none of the setters.
    connect(m_cboStyles, &QComboBox::currentIndexChanged, this, &TfConfig::cboStylesChange);
    connect(m_chkDirect2D, &QCheckBox::toggled, this, &TfConfig::chkDirect2DChange);
    connect(m_trkWidth, &QSlider::valueChanged, this, &TfConfig::trkWidthChange);
    connect(m_btnLogout, &QPushButton::clicked, this, &TfConfig::btnLogoutClick);
}

void TfConfig::showSlideSize(int value)
{
    m_lblSlideSize->setText(QStringLiteral("Largura: %1px X Altura: %1px").arg(value));
}

void TfConfig::cboStylesChange(int index)
{
    // An index of -1 means the combo box has no current item, so there is nothing to store.
    if (index < 0)
        return;
    try {
        // Stores the name and applies it; every open window follows at once.
        setStyleName(m_cboStyles->itemText(index).toLower());
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    }
}

void TfConfig::chkDirect2DChange(bool checked)
{
    try {
        setDirect2D(checked);
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    }
}

void TfConfig::trkWidthChange(int value)
{
    // The slider moves in steps of 20.
    const int snapped = kSlideMin + qRound((value - kSlideMin) / double(kSlideStep)) * kSlideStep;
    if (snapped != value) {
        // The nested call stores the setting; this outer call returns, so the setting is written
        // once per move.
        m_trkWidth->setValue(snapped); // comes back here with the snapped value
        return;
    }
    try {
        setSlideSize(value, value); // thumbnails are square
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    }
    // The label follows the slider even when storing the size failed.
    showSlideSize(value);
}

void TfConfig::btnLogoutClick()
{
    // Each check is skipped when its service was not provided; open tabs are checked before unsent
    // orders, and both before the confirmation.
    if (m_services.openTabs && m_services.openTabs() > 0) {
        TLibClient::msgLumivista(QStringLiteral("Feche todas as abas antes de encerrar."));
        return;
    }
    if (m_services.sendQueue && m_services.sendQueue->pendingCount() > 0) {
        TLibClient::msgLumivista(QStringLiteral(
            "Não é possível encerrar a sessão, pois existe pelo menos um pedido não enviado. Aguarde a "
            "conclusão do envio, ou cancele os pedidos pendentes antes de encerrar."));
        return;
    }
    if (!confirmOkCancel(QStringLiteral("Deseja realmente encerrar o aplicativo, e esquecer o usuário e a senha ?"),
                         this))
        return;
    try {
        if (m_services.doLogoff)
            m_services.doLogoff();
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
        // When doLogoff fails, the dialog stays open and the tag stays empty.
        return;
    }
    // The caller reads TagString after exec to know that it must end the program.
    m_tag = QStringLiteral("logoff");
    accept();
}

void TfConfig::done(int result)
{
    // The guard makes the restart message appear at most once, even if done runs again.
    if (!m_closing) {
        m_closing = true;
        // Compared with the value at opening, so switching the box on and then off again asks for
        // no restart.
        if (m_chkDirect2D->isChecked() != m_direct2DAtOpening) {
            TLibClient::msgLumivista(
                QStringLiteral("O aplicativo será fechado para aplicar as alterações. Execute-o novamente."));
            m_restartRequired = true;
        }
    }
    QDialog::done(result);
}
