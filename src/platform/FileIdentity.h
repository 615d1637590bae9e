// TFileIdentity: what tells that a file is still the very file, with the
// very content, that was seen before - its size, its last-write time and
// its change time at the full precision the file system keeps, and the
// identity of the file itself on its volume.
//
// The change time is set by the system whenever the file's content or its
// entry changes (a write, a time set back, a rename onto its name); no
// program can set it back. The file id and the volume id tell one file from
// another that took its name. Two identities compare equal only when every
// field agrees.
//
// FileIdentityOf follows a link to what it names. Thread-safe, no shared
// state. How each field is read on a system is told at the top of its
// platform file (FileIdentity_linux.cpp).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

struct TFileIdentity {
    int64_t Size = 0;
    // Nanoseconds since 1970-01-01 00:00 UTC.
    int64_t WriteTimeNs = 0;
    int64_t ChangeTimeNs = 0;
    uint64_t FileId = 0;
    uint64_t VolumeId = 0;

    bool operator==(const TFileIdentity&) const = default;
};

// The identity of the file or folder at the path; nullopt when nothing is
// there or it cannot be read.
std::optional<TFileIdentity> FileIdentityOf(const QString& path);

} // namespace platform
