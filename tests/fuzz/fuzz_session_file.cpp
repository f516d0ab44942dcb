// The remembered-session reader: the tagged line parser and the deciphering of the file's line.
#include "FuzzSupport.h"
#include "ProgramFolder.h"
#include "SessionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::app();
    static const bool once = [] {
        ProgramFolder::set(FuzzSupport::scratch(QString()));
        return true;
    }();
    (void)once;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qint64(size));
    const QString text = QString::fromUtf8(bytes);
    if (auto r = SessionFile::parseLine(text)) {
        // What parses must survive a round trip through the writer.
        auto again = SessionFile::parseLine(SessionFile::formatLine(*r));
        if (!again || again->user != r->user || again->codigo != r->codigo)
            __builtin_trap();
    }
    (void)SessionFile::decipher(text);
    const QString path = FuzzSupport::writeScratch(QStringLiteral("lumivista.cfg"), data, size);
    (void)SessionFile::read(path);
    return 0;
}
