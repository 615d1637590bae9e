// The type library of a library of COM classes: its name and its co-classes
// (name and class id), read from the library file without loading it.
//
// Where it lives: in the library file itself, as a text the library's build
// puts there (PLATFORM_COM_TYPELIB, ComAbi.h):
//   library ServIntf
//   coclass ORBProvider {DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}
// One entry a line (UTF-8, LF or CR LF; blank lines and lines starting
// with '#' are skipped). Inside the file rather than in a file beside it:
// the start routine registers a temporary copy of the server interface
// library under another name ("servintf.dll.!!!"), and an update replaces
// the library as one file; a description inside it always travels with the
// code it describes and cannot go out of step with it. Reading it runs
// nothing of the library: the file is read as data, never loaded. (How the
// text is found in the system's library format: ComTypeLib_<os>.cpp.)
//
// LoadTypeLib raises EComError with hr::TypeLibCannotLoad when the file
// cannot be read or is no library of this system's format carrying a type
// library, and with hr::TypeLibInvalidData when the text is malformed (no
// library line, a bad class id, a text above 64 KiB). Thread-safe.
#pragma once

#include "platform/Guid.h"

#include <QString>

#include <vector>

namespace platform {

struct TCoClassInfo {
    QString Name;
    TGUID ClassId;
};

struct TTypeLibInfo {
    QString Name;
    std::vector<TCoClassInfo> CoClasses; // in the order written
};

TTypeLibInfo LoadTypeLib(const QString& fileName);
// The parser of the section text, for the file reader and the tests.
TTypeLibInfo ParseTypeLibText(const QByteArray& text, const QString& fileName);

} // namespace platform
