// Windows: the system starts Windows (PE) images; a script with a "#!" line
// means nothing to it, and an ELF image is a foreign program.
#include "platform/ProgramFormat.h"

namespace platform {

bool IsStartableProgram(TProgramFormat format) { return format == TProgramFormat::WindowsPe; }

} // namespace platform
