/*
 * Keeps the fixed title, icon name and composer flag of each tab kind in a table indexed by the
 * enum's value, and a process-wide map from kind to the factory registered for it; registering a
 * kind again replaces its earlier factory.
 */
#include "uTabRegistry.h"

#include <QHash>
#include <array>

namespace {

QHash<int, TTabFactory> &factories()
{
    static QHash<int, TTabFactory> map;
    return map;
}

} // namespace

const TTabKindInfo &tabKindInfo(TTabType kind)
{
    static const std::array<TTabKindInfo, 5> kinds{{
        {QStringLiteral("Meus Pedidos (Servidor)"), QStringLiteral("folder"), false},
        {QStringLiteral("Impressão Digital"), QStringLiteral("pic"), true},
        {QStringLiteral("Grandes Formatos"), QStringLiteral("pics"), true},
        {QStringLiteral("Encadernação"), QStringLiteral("book"), true},
        {QStringLiteral("Meus Pedidos (Local)"), QStringLiteral("folder"), false},
    }};
    // at() throws std::out_of_range for a value past the five entries instead of reading beyond
    // the array.
    return kinds.at(static_cast<size_t>(kind));
}

void registerTabFactory(TTabType kind, TTabFactory factory)
{
    factories().insert(static_cast<int>(kind), std::move(factory));
}

void unregisterTabFactory(TTabType kind)
{
    factories().remove(static_cast<int>(kind));
}

TTabFactory tabFactory(TTabType kind)
{
    // value() answers an empty std::function for a kind with no factory, so callers must test it
    // before calling.
    return factories().value(static_cast<int>(kind));
}
