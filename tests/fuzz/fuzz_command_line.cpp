// Fuzzes the command-line text: parsing any text must not fail, and any list
// of arguments written as text must parse back to the same list.
#include "support/CmdLineSwitches.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList parsed = support::ParseCommandLine(text);
    if (support::ParseCommandLine(support::JoinCommandLine(parsed)) != parsed)
        std::abort();
    // The raw text split at NUL bytes, taken as arguments, also survives.
    const QStringList arguments = text.split(QChar(0));
    if (support::ParseCommandLine(support::JoinCommandLine(arguments)) != arguments)
        std::abort();
    return 0;
}
