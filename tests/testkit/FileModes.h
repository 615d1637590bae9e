// File modes for tests, on both systems. On Linux a mode is the permission
// bits; on Windows only the read-only attribute stands behind it: a file
// reads as 0444 when read-only and 0644 otherwise, and setting a mode
// without the owner's write bit makes it read-only. Tests that check more
// than that look at kPosixModes first.
#pragma once

#include <QString>

#include <cstdint>

namespace testkit {

#ifdef _WIN32
inline constexpr bool kPosixModes = false;
#else
inline constexpr bool kPosixModes = true;
#endif

// The mode of the entry itself (a link is not followed); 0 when missing.
uint32_t FileMode(const QString& path);
bool SetFileMode(const QString& path, uint32_t mode);
// Gives the file to a user other than the one running the test (on Linux
// the user 65534, "nobody", which only root may do; on Windows the owner
// becomes the Everyone group, which takes a privilege an ordinary user
// lacks); false where it cannot.
bool GiveToAnotherUser(const QString& path);
// Lets every user write the file (on Linux the others' write bit; on
// Windows an allowing entry for the Everyone group with the rights to
// write).
bool LetEveryoneWrite(const QString& path);

} // namespace testkit
