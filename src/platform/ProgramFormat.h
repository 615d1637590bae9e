// The kind of program a file holds, by its first bytes, and whether this
// system starts programs of that kind.
//
// ProgramFormatOf looks at the first bytes of a file (kProgramHeadSize of
// them, fewer when the file is shorter): an ELF image ("\x7F" "ELF"), a
// Windows (PE) image ("MZ"), a script with an interpreter line ("#!"), or
// none of these. IsStartableProgram says whether this system can start a
// file of that format as a program.
//
// Thread: any. Raises nothing.
#pragma once

#include <QByteArray>

namespace platform {

enum class TProgramFormat { Unknown, Elf, WindowsPe, Script };

inline constexpr int kProgramHeadSize = 4;

TProgramFormat ProgramFormatOf(const QByteArray& head);
bool IsStartableProgram(TProgramFormat format);

} // namespace platform
