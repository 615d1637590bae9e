// Fuzzes the gzip member reader: any input either decodes or raises the data
// error; a decoded member must compress and decode back to the same bytes.
#include "support/Compression.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray out;
    try {
        out = support::GZipDecompress(input);
    } catch (const support::EDataError&) {
        return 0;
    }
    if (support::GZipDecompress(support::GZipCompress(out)) != out)
        std::abort();
    QByteArray marked = QByteArray("gzipv2") + input.toByteArray();
    support::DecompressIfMarked(marked);
    if (marked != support::TrimTrailingControls(out))
        std::abort();
    return 0;
}
