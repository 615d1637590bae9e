// ReleaseFolder: the published client release on disk.
//
// Lists the release's files for a set of Windows-style masks (TFilesList:
// parts split at backslashes, each matched ignoring case at its level; links
// leading outside are not followed), resolves a client-given relative name to a file inside the
// release (letter case ignored, "..", absolute names, drive letters and
// symlinks leading outside the release refused), reads one part of a file
// with pread, and keeps CRC32 values cached by (path, size, write time).
// Thread-safe; holds no file contents in memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace appserver {

struct TReleaseFile {
    std::string Name; // relative, backslash-separated, case as on disk
    std::string FullPath; // absolute native path
    int64_t Size = 0;
    int64_t WriteTime = 0; // local wall-clock milliseconds since 1970
};

class TReleaseFolder {
public:
    // Throws std::runtime_error when the folder does not exist.
    explicit TReleaseFolder(const std::string& folder);

    // Files matching any of the masks, sorted by upper-cased name, each once.
    // A listing is reused for up to listCacheMs (0: always listed afresh), so
    // a crowd of clients comparing at once does not walk the folder each time.
    std::shared_ptr<const std::vector<TReleaseFile>> List(const std::vector<std::string>& masks) const;
    void SetListCacheMs(int ms) { FListCacheMs = ms; }
    // Whether a relative name matches one of the masks (same rules as List).
    static bool MatchesAny(const std::string& relName, const std::vector<std::string>& masks);

    // The file a client-given relative name stands for; nullopt when the name
    // is unsafe, missing, not a regular file or outside the release.
    std::optional<TReleaseFile> Resolve(const std::string& relName) const;

    uint32_t Crc32(const TReleaseFile& file);
    // Reads up to size bytes at offset into out (resized to what was read).
    // Throws std::runtime_error on a read error.
    static void ReadPart(const TReleaseFile& file, int64_t offset, size_t size, std::string& out);

    // Whether a client-given relative name is acceptable at all (no "..", no
    // absolute or drive-letter form, no control characters).
    static bool IsSafeRelativeName(const std::string& relName);

private:
    bool Inside(const std::string& realPath) const;

    std::string FRoot; // real path, no trailing slash
    struct TCrcEntry {
        int64_t Size;
        int64_t WriteTime;
        uint32_t Crc;
    };
    int FListCacheMs = 0;
    struct TListing {
        std::chrono::steady_clock::time_point Taken;
        std::shared_ptr<const std::vector<TReleaseFile>> Files;
    };
    mutable std::mutex FListMutex;
    mutable std::map<std::vector<std::string>, TListing> FListings;
    std::mutex FCrcMutex;
    std::unordered_map<std::string, TCrcEntry> FCrcCache;
};

std::string UpperName(const std::string& s);

} // namespace appserver
