// The customer's order list as MeusPedidos answers it: any text either parses into rows of seven
// columns or raises the program's own error.
#include "FuzzSupport.h"
#include "LvError.h"
#include "ServerOrders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::app();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qint64(size));
    try {
        for (const QStringList &row : ServerOrders::parseMeusPedidos(text))
            if (row.size() != 7)
                __builtin_trap();
    } catch (const ELumivista &) {
    }
    return 0;
}
