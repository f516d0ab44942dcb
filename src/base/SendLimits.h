#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

// How fast, and when, the send queue may use the customer's line: a cap on the upload rate and an
// optional daily window of quiet hours in which the queue sends at a second cap or not at all.
// Kept in section "Envio" of "lumivista.ini"; read again at every file, so a change made while the
// queue works takes effect at the next file at the latest.
struct TLimitesEnvio
{
    enum class Unidade { KBs, Mbits };  // KB/s (1024 bytes) or Mbit/s (1,000,000 bits)
    enum class Horario { Desligado, Limite, Parar };

    int limite = 0;                     // "Limite": 0 = no cap
    Unidade unidade = Unidade::KBs;     // "LimiteUnidade": "KB/s" or "Mbit/s"
    Horario horario = Horario::Desligado; // "HorarioModo": 0, 1 (second cap), 2 (nothing sent)
    QTime inicio{8, 0};                 // "HorarioInicio" (hh:mm): the quiet hours begin
    QTime fim{19, 0};                   // "HorarioFim": they end (may be past midnight: 22:00–06:00)
    int limiteHorario = 0;              // "HorarioLimite": the cap inside the window (same unit)

    static qint64 bytesPorSegundo(int valor, Unidade unidade);
    bool operator==(const TLimitesEnvio &) const = default;
};

// What applies at one moment.
struct TRegimeEnvio
{
    bool permitido = true;   // false inside quiet hours that send nothing
    qint64 limiteBps = 0;    // bytes per second, 0 = no cap
    QTime retomada;          // when sending may begin again (valid when not permitido)
};

TLimitesEnvio getLimitesEnvio();
void setLimitesEnvio(const TLimitesEnvio &limites);

// The rule for `agora` (a local date-time): inside [inicio, fim) the quiet hours apply.
TRegimeEnvio regimeEnvio(const TLimitesEnvio &limites, const QDateTime &agora);
// The settings as they are now, at the injectable clock's time.
TRegimeEnvio regimeEnvioAgora();

// "Aguardando horário de envio (a partir das 19:00)."
QString textoAguardandoHorario(const QTime &retomada);
// "2 Mbit/s", "500 KB/s".
QString textoLimite(int valor, TLimitesEnvio::Unidade unidade);
