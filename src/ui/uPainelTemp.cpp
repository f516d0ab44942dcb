/*
 * Shows how much the temp folder holds and how much may be freed, and frees it on request. Two
 * future watchers run the measure and the cleaning on a worker thread and deliver their results
 * through their finished signals, which are handled in the panel's own thread where the widgets
 * live. The constructor starts a measure at once. mostrar keeps the survey in m_ultima, which
 * btnLiberarClick reads to guard and word its confirmation. Every cleaning ends in a new measure,
 * so the labels always show what is left.
 */
#include "uPainelTemp.h"

#include "Clock.h"
#include "LvError.h"
#include "uDialogs.h"
#include "uLibClient.h"
#include "uTools.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>

namespace {

using TempHousekeeping::Mode;

} // namespace

TPainelTemp::TPainelTemp(QWidget *parent) : QGroupBox(QStringLiteral("Arquivos Temporários"), parent)
{
    setObjectName(QStringLiteral("grpTemp"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(8, 4, 8, 6);
    l->setSpacing(4);
    m_lblOcupado = new QLabel(this);
    m_lblOcupado->setObjectName(QStringLiteral("lblTempOcupado"));
    m_lblLiberavel = new QLabel(this);
    m_lblLiberavel->setObjectName(QStringLiteral("lblTempLiberavel"));
    m_btnLiberar = new QPushButton(QStringLiteral("Liberar espaço"), this);
    m_btnLiberar->setObjectName(QStringLiteral("btnLiberarTemp"));
    m_btnLiberar->setAutoDefault(false);
    m_btnLiberar->setAccessibleName(QStringLiteral("Liberar espaço dos arquivos temporários"));
    auto *linha = new QHBoxLayout;
    auto *textos = new QVBoxLayout;
    textos->addWidget(m_lblOcupado);
    textos->addWidget(m_lblLiberavel);
    linha->addLayout(textos, 1);
    linha->addWidget(m_btnLiberar, 0, Qt::AlignVCenter);
    l->addLayout(linha);

    connect(&m_medida, &QFutureWatcher<TempHousekeeping::Survey>::finished, this,
            [this] { mostrar(m_medida.result()); });
    // An error message wins over everything else. A cleaning that left some folders behind reports
    // the freed size and the folder count. A full success shows no message.
    connect(&m_limpeza, &QFutureWatcher<TLimpeza>::finished, this, [this] {
        const TLimpeza l = m_limpeza.result();
        if (!l.erro.isEmpty())
            TLibClient::msgLumivista(l.erro);
        else if (l.resultado.failedFolders > 0)
            TLibClient::msgLumivista(
                QStringLiteral("Foram liberados %1. %2 pasta(s) não puderam ser removidas por completo; "
                               "feche os programas que usam esses arquivos e tente novamente.")
                    .arg(tamanhoTexto(l.resultado.freedBytes))
                    .arg(l.resultado.failedFolders));
        // Measures again after any outcome, including an error, so the labels and the button's
        // state match what is now on disk.
        medir();
    });
    connect(m_btnLiberar, &QPushButton::clicked, this, &TPainelTemp::btnLiberarClick);
    medir();
}

TPainelTemp::~TPainelTemp()
{
    // Blocks until any measure or cleaning under way has ended, so neither task is still running
    // when the watchers are destroyed.
    m_medida.waitForFinished();
    m_limpeza.waitForFinished();
}

// Uses binary steps. Example: 1572864 bytes is at least kMB (1048576), giving 1.5 and "1,5 MB" in
// the Brazilian locale. 839680 bytes gives "820 KB". Anything under 512 bytes rounds to "0 KB".
QString TPainelTemp::tamanhoTexto(qint64 bytes)
{
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    constexpr double kKB = 1024.0, kMB = kKB * 1024, kGB = kMB * 1024;
    if (bytes >= kGB)
        return br.toString(bytes / kGB, 'f', 1) + QStringLiteral(" GB");
    if (bytes >= kMB)
        return br.toString(bytes / kMB, 'f', 1) + QStringLiteral(" MB");
    return br.toString(qRound64(bytes / kKB)) + QStringLiteral(" KB");
}

void TPainelTemp::medir()
{
    // The button stays off until mostrar decides from the new survey.
    m_btnLiberar->setEnabled(false);
    m_lblOcupado->setText(QStringLiteral("Calculando ..."));
    m_lblLiberavel->clear();
    // The clock is read here and copied into the task, so the survey is judged against the moment
    // the measure was asked for.
    const QDateTime agora = clockNow();
    m_medida.setFuture(QtConcurrent::run([agora] {
        return TempHousekeeping::survey(Mode::Safe, agora, getTempKeepDays());
    }));
}

void TPainelTemp::mostrar(const TempHousekeeping::Survey &s)
{
    m_ultima = s;
    m_lblOcupado->setText(QStringLiteral("Ocupado: %1").arg(tamanhoTexto(s.bytes)));
    m_lblLiberavel->setText(s.ordersRead ? QStringLiteral("Liberável: %1").arg(tamanhoTexto(s.removableBytes))
                                         : QStringLiteral("Liberável: —"));
    m_btnLiberar->setEnabled(s.ordersRead && s.removableFolders > 0);
    emit medido();
}

void TPainelTemp::btnLiberarClick()
{
    // This check does not rely on the button being disabled, because btnLiberarClick is public and
    // may be called directly. It also blocks a second cleaning, or a cleaning during a measure.
    if (m_medida.isRunning() || m_limpeza.isRunning() || m_ultima.removableFolders == 0)
        return;
    // The folder count and size come from the last survey, not from a fresh measure.
    if (!confirmOkCancel(QStringLiteral("Remover os arquivos de %1 pedido(s) já confirmado(s) pelo laboratório "
                                        "ou não enviado(s), liberando %2? Os pedidos que aguardam envio não "
                                        "são afetados.")
                             .arg(m_ultima.removableFolders)
                             .arg(tamanhoTexto(m_ultima.removableBytes)),
                         this))
        return;
    m_btnLiberar->setEnabled(false);
    m_lblOcupado->setText(QStringLiteral("Liberando espaço ..."));
    m_lblLiberavel->clear();
    const QDateTime agora = clockNow();
    m_limpeza.setFuture(QtConcurrent::run([agora] {
        TLimpeza l;
        // Both exception kinds are caught inside the task and turned into erro, so the finished
        // handler always receives a TLimpeza.
        try {
            l.resultado = TempHousekeeping::clean(Mode::Safe, agora, getTempKeepDays());
        } catch (const ELumivista &e) {
            l.erro = e.message();
        } catch (const std::exception &e) {
            l.erro = QString::fromLocal8Bit(e.what());
        }
        return l;
    }));
}
