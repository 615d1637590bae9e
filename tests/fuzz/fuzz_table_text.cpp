// Fuzzes the table-text reader with small array sizes taken from the first
// bytes: any text either fills the array or raises the bounds error; a
// one-row table's fields written back as a value list read back the same.
#include "platform/PlatformErrors.h"
#include "support/ValueListText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int columns = data[0] % 17;
    const int rows = data[1] % 17;
    const bool oneDimensional = data[2] & 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    QVariant table;
    try {
        table = support::TextToVariantArray(text, columns, rows, oneDimensional);
    } catch (const errors::ERangeError&) {
        return 0;
    }
    const QVariantList fields = table.toList();
    if (fields.size() != columns)
        std::abort();
    if (oneDimensional && columns > 0) {
        // Value-list text of the fields, one row terminated by LF, reads back
        // to the same fields.
        const QString list = support::VariantArrayToText(table);
        const QVariantList back = support::TextToVariantArray(list + QStringLiteral(";\n"), columns, 0, true).toList();
        if (back != fields)
            std::abort();
    }
    return 0;
}
