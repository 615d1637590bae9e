/*
 * Sorts a file's first bytes into ELF image, "#!" script, "MZ" Windows image or unknown, testing
 * in that order.
 */
#include "platform/ProgramFormat.h"

namespace platform {

TProgramFormat ProgramFormatOf(const QByteArray& head)
{
    if (head.startsWith(QByteArrayView("\177ELF", 4)))
        return TProgramFormat::Elf;
    if (head.startsWith("#!"))
        return TProgramFormat::Script;
    if (head.startsWith("MZ"))
        return TProgramFormat::WindowsPe;
    return TProgramFormat::Unknown;
}

} // namespace platform
