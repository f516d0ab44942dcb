// The upload cap and the quiet hours: what applies at a moment (a window inside one day and one
// across midnight, a second cap that never loosens the first, a window that sends nothing and says
// until when), the settings as stored, and the time-left texts of the send manager.
#include "DbTestSupport.h"
#include "SendLimits.h"
#include "TestSupport.h"
#include "uFilaEnvio.h"

#include <gtest/gtest.h>

namespace {

using H = TLimitesEnvio::Horario;
using U = TLimitesEnvio::Unidade;

// KB/s count 1024 bytes and Mbit/s count 1000000 bits, so 500 KB/s is 512000 bytes a second and 2
// Mbit/s is 250000. A window includes its start and excludes its end: 8:00 stops sending and 19:00
// sends again. A window from 22:00 to 6:00 wraps midnight, so 1:30 is inside it. Under Limite the
// lower of the two caps applies, giving 102400 whichever cap is lower, and a second cap with no
// first applies by itself.
TEST(SendLimits, TheRuleAtAMomentFollowsTheCapAndTheQuietHours)
{
    struct Case
    {
        const char *name;
        int limite;
        U unidade;
        H horario;
        QTime inicio, fim;
        int limiteHorario;
        QTime agora;
        bool permitido;
        qint64 limiteBps;
    } cases[] = {
        {"no cap, no window", 0, U::KBs, H::Desligado, {8, 0}, {19, 0}, 0, {10, 0}, true, 0},
        {"a cap in KB/s", 500, U::KBs, H::Desligado, {8, 0}, {19, 0}, 0, {10, 0}, true, 512000},
        {"a cap in Mbit/s", 2, U::Mbits, H::Desligado, {8, 0}, {19, 0}, 0, {10, 0}, true, 250000},
        {"before a day window", 500, U::KBs, H::Parar, {8, 0}, {19, 0}, 0, {7, 59}, true, 512000},
        {"inside a day window that sends nothing", 500, U::KBs, H::Parar, {8, 0}, {19, 0}, 0, {8, 0}, false, 0},
        {"at its end", 500, U::KBs, H::Parar, {8, 0}, {19, 0}, 0, {19, 0}, true, 512000},
        {"a night window after midnight", 0, U::KBs, H::Parar, {22, 0}, {6, 0}, 0, {1, 30}, false, 0},
        {"a night window in the afternoon", 0, U::KBs, H::Parar, {22, 0}, {6, 0}, 0, {15, 0}, true, 0},
        {"a lower second cap", 500, U::KBs, H::Limite, {8, 0}, {19, 0}, 100, {12, 0}, true, 102400},
        {"a higher second cap keeps the first", 100, U::KBs, H::Limite, {8, 0}, {19, 0}, 500, {12, 0}, true, 102400},
        {"a second cap without a first", 0, U::Mbits, H::Limite, {8, 0}, {19, 0}, 1, {12, 0}, true, 125000},
        {"a window of no length is none", 0, U::KBs, H::Parar, {8, 0}, {8, 0}, 0, {8, 0}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLimitesEnvio l;
        l.limite = c.limite;
        l.unidade = c.unidade;
        l.horario = c.horario;
        l.inicio = c.inicio;
        l.fim = c.fim;
        l.limiteHorario = c.limiteHorario;
        const TRegimeEnvio r = regimeEnvio(l, QDateTime(QDate(2026, 12, 13), c.agora));
        EXPECT_EQ(r.permitido, c.permitido);
        EXPECT_EQ(r.limiteBps, c.limiteBps);
        // While sending is stopped, retomada is the window's end, so the text names 19:00 for the
        // day window or 06:00 for the night one.
        if (!c.permitido)
            EXPECT_EQ(textoAguardandoHorario(r.retomada), QStringLiteral("Aguardando horário de envio (a partir das %1).")
                                                              .arg(c.fim.toString("HH:mm")));
    }
}

TEST(SendLimits, TheSettingsAreStoredAndUnreadableValuesGiveTheDefaults)
{
    TempProgramFolder folder;
    // With no settings file, every field reads as in a default-constructed TLimitesEnvio.
    EXPECT_EQ(getLimitesEnvio(), TLimitesEnvio{}) << "no file: no cap, no window";
    TLimitesEnvio l;
    l.limite = 2;
    l.unidade = U::Mbits;
    l.horario = H::Limite;
    l.inicio = QTime(22, 0);
    l.fim = QTime(6, 30);
    l.limiteHorario = 1;
    setLimitesEnvio(l);
    EXPECT_EQ(getLimitesEnvio(), l);

    // A negative cap, an unknown unit, mode 9 and hour 25 are all unreadable, and every field then
    // reads as its default.
    folder.write("lumivista.ini", "[Envio]\nLimite=-5\nLimiteUnidade=x\nHorarioModo=9\nHorarioInicio=25:00\n");
    EXPECT_EQ(getLimitesEnvio(), TLimitesEnvio{});
}

TEST(SendLimits, TimeLeftTexts)
{
    struct Case
    {
        qint64 bytes;
        double rate;
        const char *text;
    } cases[] = {
        {0, 0, "cerca de 0 s"},
        {1000, 0, "tempo desconhecido"},
        {45 * 1000, 1000, "cerca de 45 s"},
        {150 * 1000, 1000, "cerca de 3 min"},
        {7500LL * 1000, 1000, "cerca de 2 h 05 min"},
    };
    // 150000 bytes at 1000 a second is 150 s, shown as 3 min, and 7500 s is 2 h 05 min with the
    // minutes padded to two digits. A zero rate with bytes left gives an unknown time, but nothing
    // left gives 0 s even at a zero rate.
    for (const Case &c : cases)
        EXPECT_EQ(textoDuracao(c.bytes, c.rate), QString::fromUtf8(c.text)) << c.bytes;
    // A MB is 1024 × 1024 bytes, written with a decimal comma, so 12.5 MB at 2.5 MB/s is 5 s.
    EXPECT_EQ(textoRestantePedido(12 * 1024 * 1024 + 512 * 1024, 2.5 * 1024 * 1024), "12,5 MB restantes, cerca de 5 s");
    // 120 MB at 2 MB/s is 60 s, shown as 1 min, and an empty queue with no bytes gives no text at
    // all.
    EXPECT_EQ(textoRestanteFila(3, 120 * 1024 * 1024, 2 * 1024 * 1024), "Fila: 3 pedidos, 120,0 MB restantes a 2,0 MB/s, cerca de 1 min");
    EXPECT_EQ(textoRestanteFila(0, 0, 0), "");
}

} // namespace
