// The environment variables that name the user's data folder, where the
// boot log and the program's data go, and the user's cache folder of this
// machine (platform/Folders.h): XDG_DATA_HOME and XDG_CACHE_HOME on Linux,
// APPDATA and LOCALAPPDATA on Windows. Tests point them at temporary
// folders; every test executable points the cache folder at one of its own
// for its whole run (testkit/main), so no test leaves a cache in the
// user's.
#pragma once

namespace testkit {

#ifdef _WIN32
inline constexpr const char* kDataHomeVariable = "APPDATA";
inline constexpr const char* kCacheHomeVariable = "LOCALAPPDATA";
#else
inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
inline constexpr const char* kCacheHomeVariable = "XDG_CACHE_HOME";
#endif

} // namespace testkit
