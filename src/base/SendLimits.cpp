/*
 * Reads and writes the send limits in section "Envio" of the settings file and turns them into the
 * rule for one moment. getLimitesEnvio rereads every key at each call and falls back to the
 * struct's defaults. regimeEnvio then decides whether the moment lies inside the quiet window and
 * which cap applies. regimeEnvioAgora combines the two at the clock's time.
 */
#include "SendLimits.h"

#include "Clock.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "uTools.h"

namespace {

const QString kSecao = QStringLiteral("Envio");

QString arquivo()
{
    return ProgramFolder::file(LvFiles::kSettings);
}

QTime lerHora(const QString &chave, const QTime &padrao)
{
    // A missing or malformed value (anything but HH:mm) gives an invalid QTime, so the default
    // passed in is kept.
    const QTime t = QTime::fromString(IniFile::readString(arquivo(), kSecao, chave, QString()), QStringLiteral("HH:mm"));
    return t.isValid() ? t : padrao;
}

} // namespace

qint64 TLimitesEnvio::bytesPorSegundo(int valor, Unidade unidade)
{
    if (valor <= 0)
        return 0;
    // Mbit/s means 125,000 bytes and KB/s means 1024 bytes, so 2 Mbit/s gives 250,000 and 500 KB/s
    // gives 512,000. Zero or a negative value means no cap.
    return unidade == Unidade::Mbits ? qint64(valor) * 125000 : qint64(valor) * 1024;
}

TLimitesEnvio getLimitesEnvio()
{
    TLimitesEnvio l;
    l.limite = qMax(0, IniFile::readInteger(arquivo(), kSecao, QStringLiteral("Limite"), 0));
    // Any unit text other than "Mbit/s" (case ignored), the empty string included, reads as KB/s.
    l.unidade = IniFile::readString(arquivo(), kSecao, QStringLiteral("LimiteUnidade"), QString())
                        .compare(QLatin1String("Mbit/s"), Qt::CaseInsensitive) == 0
                    ? TLimitesEnvio::Unidade::Mbits
                    : TLimitesEnvio::Unidade::KBs;
    const int modo = IniFile::readInteger(arquivo(), kSecao, QStringLiteral("HorarioModo"), 0);
    // Any mode other than 1 or 2 switches the window off.
    l.horario = modo == 1   ? TLimitesEnvio::Horario::Limite
                : modo == 2 ? TLimitesEnvio::Horario::Parar
                            : TLimitesEnvio::Horario::Desligado;
    l.inicio = lerHora(QStringLiteral("HorarioInicio"), l.inicio);
    l.fim = lerHora(QStringLiteral("HorarioFim"), l.fim);
    l.limiteHorario = qMax(0, IniFile::readInteger(arquivo(), kSecao, QStringLiteral("HorarioLimite"), 0));
    return l;
}

void setLimitesEnvio(const TLimitesEnvio &l)
{
    const QString f = arquivo();
    IniFile::writeInteger(f, kSecao, QStringLiteral("Limite"), qMax(0, l.limite));
    IniFile::writeString(f, kSecao, QStringLiteral("LimiteUnidade"),
                         l.unidade == TLimitesEnvio::Unidade::Mbits ? QStringLiteral("Mbit/s") : QStringLiteral("KB/s"));
    IniFile::writeInteger(f, kSecao, QStringLiteral("HorarioModo"), int(l.horario));
    IniFile::writeString(f, kSecao, QStringLiteral("HorarioInicio"), l.inicio.toString(QStringLiteral("HH:mm")));
    IniFile::writeString(f, kSecao, QStringLiteral("HorarioFim"), l.fim.toString(QStringLiteral("HH:mm")));
    IniFile::writeInteger(f, kSecao, QStringLiteral("HorarioLimite"), qMax(0, l.limiteHorario));
}

TRegimeEnvio regimeEnvio(const TLimitesEnvio &l, const QDateTime &agora)
{
    TRegimeEnvio r;
    r.limiteBps = TLimitesEnvio::bytesPorSegundo(l.limite, l.unidade);
    // Equal start and end make an empty window, so only the general cap applies.
    if (l.horario == TLimitesEnvio::Horario::Desligado || l.inicio == l.fim)
        return r;
    const QTime t = agora.time();
    // When start is after end the window wraps past midnight: for 22:00–06:00, both 23:30 and
    // 05:59 are inside, and 06:00 is not.
    const bool dentro = l.inicio < l.fim ? (t >= l.inicio && t < l.fim) // 08:00–19:00
                                         : (t >= l.inicio || t < l.fim); // 22:00–06:00
    if (!dentro)
        return r;
    if (l.horario == TLimitesEnvio::Horario::Parar) {
        r.permitido = false;
        r.limiteBps = 0;
        // Sending may resume at the window's end, the time that textoAguardandoHorario formats.
        r.retomada = l.fim;
        return r;
    }
    const qint64 horario = TLimitesEnvio::bytesPorSegundo(l.limiteHorario, l.unidade);
    // The quiet hours' cap never loosens the general one.
    if (horario > 0 && (r.limiteBps == 0 || horario < r.limiteBps))
        r.limiteBps = horario;
    return r;
}

TRegimeEnvio regimeEnvioAgora()
{
    return regimeEnvio(getLimitesEnvio(), clockNow());
}

QString textoAguardandoHorario(const QTime &retomada)
{
    return QStringLiteral("Aguardando horário de envio (a partir das %1).").arg(retomada.toString(QStringLiteral("HH:mm")));
}

QString textoLimite(int valor, TLimitesEnvio::Unidade unidade)
{
    return QStringLiteral("%1 %2").arg(valor).arg(unidade == TLimitesEnvio::Unidade::Mbits ? QStringLiteral("Mbit/s")
                                                                                           : QStringLiteral("KB/s"));
}
