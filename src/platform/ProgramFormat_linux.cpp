// Linux: the kernel starts ELF images, and scripts through the interpreter
// their "#!" line names. A Windows (PE) image is a foreign program.
#include "platform/ProgramFormat.h"

namespace platform {

bool IsStartableProgram(TProgramFormat format)
{
    return format == TProgramFormat::Elf || format == TProgramFormat::Script;
}

} // namespace platform
