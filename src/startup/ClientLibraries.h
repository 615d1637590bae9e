// RegisterClientLibraries: makes the COM classes of the client's libraries
// creatable through the COM object loader (support/KsComObj.h), without any
// system registration. Client processes only: the updater skips it.
//
// The connection setting "LibPath" (the merged connection settings of the
// ini file IniFileName, server/DefaultConnectionParams.h), trimmed and split
// at ';' and white space (double quotes group), names file masks; relative
// ones are taken from the program's folder. Every file matching an entry is
// registered; an entry leading out of the program's folder is skipped. No
// ini file or no entries: every "*.ocx" of the program's folder. Raises the
// loader's errors for a file that holds no type library. The work is done by
// server::RegisterClientLibraries (server/ClientLibraries.h).
// Main thread only.
#pragma once

namespace startup {

void RegisterClientLibraries();

} // namespace startup
