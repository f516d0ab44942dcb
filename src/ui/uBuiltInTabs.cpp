#include "uBuiltInTabs.h"

#include "uDMClient.h"
#include "uEncadernacaoForm.h"
#include "uGrandesFormatos.h"
#include "uImpressaoDigital.h"
#include "uMeusPedidos.h"
#include "uPedidoLocal.h"
#include "uTabRegistry.h"

void registerBuiltInTabs()
{
    registerTabFactory(TTabType::ttGrandesForm,
                       [](const TTabContext &c) { return new TfrmGrandesFormatos(c); });
    registerTabFactory(TTabType::ttImprDigital,
                       [](const TTabContext &c) { return new TfrmImpressaoDigital(c); });

    // Order tracking: the orders on the server and the local ones.
    registerTabFactory(TTabType::ttMeusPedidos, [](const TTabContext &c) { return new TfMeusPedidos(c); });
    registerTabFactory(TTabType::ttPedidosLocais, [](const TTabContext &c) { return new TfPedidoLocal(c); });
    registerTabFactory(TTabType::ttEncadern,
                       [](const TTabContext &c) -> QWidget * {
                           // The composer needs the catalog module (made at start-up).
                           return dmClient ? new TfrmEncadernacao(c) : nullptr;
                       });
}
