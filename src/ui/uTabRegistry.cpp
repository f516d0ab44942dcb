/*
 * Maps each tab kind to its title, icon base name and composer flag, and to a factory that makes
 * the kind's window. The factories live in one function-local hash keyed by the enum's integer
 * value, filled by registerBuiltInTabs at start-up and read through tabFactory. tabFactory gives
 * back an empty std::function for a kind that nothing registered.
 */
#include "uTabRegistry.h"

#include "uGrandesFormatos.h"
#include "uImpressaoDigital.h"
#include "uMeusPedidos.h"
#include "uPedidoLocal.h"
#include "uDMClient.h"
#include "uEncadernacaoForm.h"

#include <QHash>
#include <array>

namespace {

QHash<int, TTabFactory> &factories()
{
    // As a function-local static, the hash exists on first use whatever the order of static
    // initialisation.
    static QHash<int, TTabFactory> map;
    return map;
}

} // namespace

const TTabKindInfo &tabKindInfo(TTabType kind)
{
    static const std::array<TTabKindInfo, 5> kinds{{
        {QStringLiteral("Meus Pedidos"), QStringLiteral("folder"), false},
        {QStringLiteral("Impressão Digital"), QStringLiteral("pic"), true},
        {QStringLiteral("Grandes Formatos"), QStringLiteral("pics"), true},
        {QStringLiteral("Encadernação"), QStringLiteral("book"), true},
        {QStringLiteral("Meus Pedidos"), QStringLiteral("folder"), false},
    }};
    // at() throws std::out_of_range for a value outside the five kinds; the entries follow the
    // enum's order.
    return kinds.at(static_cast<size_t>(kind));
}

void registerTabFactory(TTabType kind, TTabFactory factory)
{
    // Inserting again for a kind replaces its earlier factory.
    factories().insert(static_cast<int>(kind), std::move(factory));
}

void unregisterTabFactory(TTabType kind)
{
    factories().remove(static_cast<int>(kind));
}

TTabFactory tabFactory(TTabType kind)
{
    return factories().value(static_cast<int>(kind));
}

void registerBuiltInTabs()
{
    // One line per window as it arrives, for example:
    //   registerTabFactory(TTabType::ttGrandesForm, [](const TTabContext &c) {
    //       return new TfrmGrandesFormatos(c); });
    registerTabFactory(TTabType::ttGrandesForm,
                       [](const TTabContext &c) { return new TfrmGrandesFormatos(c); });
    registerTabFactory(TTabType::ttImprDigital,
                       [](const TTabContext &c) { return new TfrmImpressaoDigital(c); });

    // Order tracking: the orders on the server and the local ones.
    registerTabFactory(TTabType::ttMeusPedidos, [](const TTabContext &c) { return new TfMeusPedidos(c); });
    registerTabFactory(TTabType::ttPedidosLocais, [](const TTabContext &c) { return new TfPedidoLocal(c); });
    // Without the catalog module the factory answers nullptr, and no tab opens.
    registerTabFactory(TTabType::ttEncadern,
                       [](const TTabContext &c) -> QWidget * {
                           // The composer needs the catalog module (made at start-up).
                           return dmClient ? new TfrmEncadernacao(c) : nullptr;
                       });
}
