// ProgramsHoldingFile: the running programs that have a file open, for the
// details of an error about a file that cannot be replaced: each as
// "<program file name> (<process id>)", in no particular order. Empty when
// nobody holds the file or the system cannot tell (on Windows the answer
// comes from the Restart Manager, which some systems do not implement; on
// Linux from the open and mapped files of the processes this user may look
// at).
//
// The path is an engine path or in Qt's form (Files.h). Any thread. Raises
// nothing. Looks at no more than kMaxFileHolders
// programs.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

inline constexpr int kMaxFileHolders = 16;

QStringList ProgramsHoldingFile(const QString& path);

} // namespace platform
