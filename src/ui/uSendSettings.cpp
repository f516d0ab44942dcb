/*
 * Holds two things: the "Envio de Pedidos" group, which edits the send limits and an optional
 * reserved time window, and the connection-test dialog. The group loads the stored TLimitesEnvio
 * into its widgets. After that, each change to any widget rebuilds the whole record from every
 * widget and stores it through setLimitesEnvio. The dialog runs verificarConexaoAtual on a worker
 * thread, streams each step into a read-only report, and appends the end of the final report when
 * the task finishes.
 */
#include "uSendSettings.h"

#include "LvError.h"
#include "QueueConnectionCheck.h"
#include "SendLimits.h"
#include "uEnviarPedido.h"
#include "uLibClient.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

TSendSettingsBox::TSendSettingsBox(QWidget *parent) : QGroupBox(QStringLiteral("Envio de Pedidos"), parent)
{
    setObjectName(QStringLiteral("grpEnvio"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 6);
    grid->setSpacing(4);

    // Each label gets its field as buddy, so the label's & mnemonic moves focus to that field.
    auto rotulo = [&](const QString &texto, QWidget *buddy, int row) {
        auto *l = new QLabel(texto, this);
        l->setBuddy(buddy);
        grid->addWidget(l, row, 0);
    };
    // At the minimum value of 0, the spin box shows "Sem limite" instead of the number.
    auto spin = [&](const QString &name, const QString &accessible) {
        auto *s = new QSpinBox(this);
        s->setObjectName(name);
        s->setRange(0, 1000000);
        s->setSpecialValueText(QStringLiteral("Sem limite"));
        s->setAccessibleName(accessible);
        return s;
    };

    m_spnLimite = spin(QStringLiteral("spnLimite"), QStringLiteral("Limite de envio"));
    m_cboUnidade = new QComboBox(this);
    m_cboUnidade->setObjectName(QStringLiteral("cboUnidade"));
    // Index 1 is read as Mbits and any other index as KBs, both when loading and in gravar.
    m_cboUnidade->addItems({QStringLiteral("KB/s"), QStringLiteral("Mbit/s")});
    m_cboUnidade->setAccessibleName(QStringLiteral("Unidade do limite de envio"));
    rotulo(QStringLiteral("&Limite de envio:"), m_spnLimite, 0);
    auto *linha = new QHBoxLayout;
    linha->addWidget(m_spnLimite, 1);
    linha->addWidget(m_cboUnidade);
    grid->addLayout(linha, 0, 1);

    m_cboHorario = new QComboBox(this);
    m_cboHorario->setObjectName(QStringLiteral("cboHorario"));
    // The combo index is cast to and from TLimitesEnvio::Horario, so the item order must follow
    // that enum's values. Index 0 is taken as "no reserved time" by mostrarHorario.
    m_cboHorario->addItems({QStringLiteral("Sem horário reservado"), QStringLiteral("Enviar com outro limite"),
                            QStringLiteral("Não enviar")});
    rotulo(QStringLiteral("&Horário reservado:"), m_cboHorario, 1);
    grid->addWidget(m_cboHorario, 1, 1);

    m_edtInicio = new QTimeEdit(this);
    m_edtInicio->setObjectName(QStringLiteral("edtInicio"));
    m_edtInicio->setDisplayFormat(QStringLiteral("HH:mm"));
    m_edtInicio->setAccessibleName(QStringLiteral("Início do horário reservado"));
    m_edtFim = new QTimeEdit(this);
    m_edtFim->setObjectName(QStringLiteral("edtFim"));
    m_edtFim->setDisplayFormat(QStringLiteral("HH:mm"));
    m_edtFim->setAccessibleName(QStringLiteral("Fim do horário reservado"));
    rotulo(QStringLiteral("&Das:"), m_edtInicio, 2);
    auto *horas = new QHBoxLayout;
    horas->addWidget(m_edtInicio);
    horas->addWidget(new QLabel(QStringLiteral("às"), this));
    horas->addWidget(m_edtFim);
    grid->addLayout(horas, 2, 1);

    m_spnLimiteHorario = spin(QStringLiteral("spnLimiteHorario"), QStringLiteral("Limite no horário reservado"));
    rotulo(QStringLiteral("Li&mite no horário:"), m_spnLimiteHorario, 3);
    grid->addWidget(m_spnLimiteHorario, 3, 1);

    m_btnTestar = new QPushButton(QStringLiteral("&Testar conexão"), this);
    m_btnTestar->setObjectName(QStringLiteral("btnTestarConexao"));
    m_btnTestar->setAutoDefault(false);
    grid->addWidget(m_btnTestar, 4, 0, 1, 2);

    // The stored values are applied before any signal is connected, so loading them does not write
    // them back.
    const TLimitesEnvio l = getLimitesEnvio();
    m_spnLimite->setValue(l.limite);
    m_cboUnidade->setCurrentIndex(l.unidade == TLimitesEnvio::Unidade::Mbits ? 1 : 0);
    m_cboHorario->setCurrentIndex(int(l.horario));
    m_edtInicio->setTime(l.inicio);
    m_edtFim->setTime(l.fim);
    m_spnLimiteHorario->setValue(l.limiteHorario);
    mostrarHorario();
    // gravar does nothing while m_carregando is set.
    m_carregando = false;

    connect(m_spnLimite, &QSpinBox::valueChanged, this, &TSendSettingsBox::gravar);
    connect(m_cboUnidade, &QComboBox::currentIndexChanged, this, &TSendSettingsBox::gravar);
    // Enables or disables the window fields before saving, so the widgets reflect the new choice
    // as soon as it is stored.
    connect(m_cboHorario, &QComboBox::currentIndexChanged, this, [this] {
        mostrarHorario();
        gravar();
    });
    connect(m_edtInicio, &QTimeEdit::timeChanged, this, &TSendSettingsBox::gravar);
    connect(m_edtFim, &QTimeEdit::timeChanged, this, &TSendSettingsBox::gravar);
    connect(m_spnLimiteHorario, &QSpinBox::valueChanged, this, &TSendSettingsBox::gravar);
    // A modal dialog on the stack, parented to the top-level window; it is destroyed when exec
    // returns.
    connect(m_btnTestar, &QPushButton::clicked, this, [this] {
        TfTesteConexao dlg(window());
        dlg.exec();
    });
}

void TSendSettingsBox::mostrarHorario()
{
    // The start and end times apply to any choice except index 0. The separate limit applies only
    // to the choice whose index equals Horario::Limite.
    const bool ativo = m_cboHorario->currentIndex() != 0;
    m_edtInicio->setEnabled(ativo);
    m_edtFim->setEnabled(ativo);
    m_spnLimiteHorario->setEnabled(m_cboHorario->currentIndex() == int(TLimitesEnvio::Horario::Limite));
}

// Writes every field on each change, not only the one that changed. If storing fails, the message
// is shown and the widgets keep the values the user entered.
void TSendSettingsBox::gravar()
{
    if (m_carregando)
        return;
    TLimitesEnvio l;
    l.limite = m_spnLimite->value();
    l.unidade = m_cboUnidade->currentIndex() == 1 ? TLimitesEnvio::Unidade::Mbits : TLimitesEnvio::Unidade::KBs;
    l.horario = TLimitesEnvio::Horario(m_cboHorario->currentIndex());
    l.inicio = m_edtInicio->time();
    l.fim = m_edtFim->time();
    l.limiteHorario = m_spnLimiteHorario->value();
    try {
        setLimitesEnvio(l);
    } catch (const ELumivista &e) {
        TLibClient::msgLumivista(e.message());
    }
}

TfTesteConexao::TfTesteConexao(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fTesteConexao"));
    setWindowTitle(QStringLiteral("Teste de conexão"));
    resize(620, 420);
    auto *root = new QVBoxLayout(this);
    m_relatorio = new QPlainTextEdit(this);
    m_relatorio->setObjectName(QStringLiteral("memRelatorio"));
    m_relatorio->setReadOnly(true);
    m_relatorio->setAccessibleName(QStringLiteral("Resultado do teste de conexão"));
    m_relatorio->setPlainText(QStringLiteral("Testando a conexão com o servidor...\n"));
    root->addWidget(m_relatorio, 1);
    m_btnFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    m_btnFechar->setObjectName(QStringLiteral("btnFechar"));
    root->addWidget(m_btnFechar, 0, Qt::AlignRight);
    connect(m_btnFechar, &QPushButton::clicked, this, &QDialog::reject);

    // The credentials are read on this thread and copied into the task.
    const auto [user, password] = sendCredentials();
    // The task holds a guarded pointer, so a step that arrives after the report widget is gone is
    // dropped instead of written.
    QPointer<QPlainTextEdit> saida = m_relatorio;
    auto *watcher = new QFutureWatcher<TRelatorioConexao>(this);
    // section with -2 keeps the last two newline-separated parts of the report. For example,
    // "a\nb\nc" gives "b\nc".
    connect(watcher, &QFutureWatcher<TRelatorioConexao>::finished, this, [this, watcher] {
        const TRelatorioConexao r = watcher->result();
        m_relatorio->appendPlainText(r.texto.section(QLatin1Char('\n'), -2));
        m_concluido = true;
    });
    watcher->setFuture(QtConcurrent::run([user, password, saida] {
        return verificarConexaoAtual(user, password, [saida](const QString &passo) {
            // The callback runs on the worker thread, so each step is posted to the application
            // object's thread, where the report widget can be changed.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [saida, passo] {
                if (saida)
                    saida->appendPlainText(passo.trimmed());
            });
        });
    }));
}
