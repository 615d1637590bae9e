// The environment variable that names the user's data folder, where the
// boot log and the program's data go (platform/Folders.h): XDG_DATA_HOME on
// Linux, APPDATA on Windows. Tests point it at a temporary folder.
#pragma once

namespace testkit {

#ifdef _WIN32
inline constexpr const char* kDataHomeVariable = "APPDATA";
#else
inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
#endif

} // namespace testkit
