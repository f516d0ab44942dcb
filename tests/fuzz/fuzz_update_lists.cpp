// What the update check and the catalog update read from the server: the program-file list (XML)
// and the catalog package (count + UTF-16LE + JSON). The first byte picks the reader.
#include "CatalogPackage.h"
#include "FuzzSupport.h"
#include "LvError.h"
#include "uUpdateApp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::app();
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    if (data[0] % 2 == 0) {
        try {
            for (const ListedFile &f : parseUpdateList(QString::fromUtf8(bytes)))
                (void)f.name.size();
        } catch (const ELumivista &) {
        }
    } else if (auto p = CatalogPackage::read(bytes)) {
        for (const TCatalogTable &t : p->tables)
            for (const auto &row : t.rows)
                for (const TCatalogValue &v : row)
                    (void)CatalogPackage::bindValue(v.value, t.column(v.column));
        (void)CatalogPackage::isPlainIdentifier(p->versionDb);
    }
    return 0;
}
