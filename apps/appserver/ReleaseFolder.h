// ReleaseFolder: the published client release on disk.
//
// Lists the release's files for a set of Windows-style masks (TFilesList:
// parts split at backslashes, each matched ignoring case at its level; links
// leading outside are not followed), resolves a client-given relative name to a file inside the
// release (letter case ignored, "..", absolute names, drive letters and
// symlinks leading outside the release refused), reads one part of a file
// at an offset, and keeps CRC32 values cached by (path, size, write time).
// Where a name leads (its spelling on disk, its links resolved) is reused
// like the listing, for up to listCacheMs, so that the parts of a download
// do not walk the path each time; the size and time of the file it leads
// to are read afresh for every part.
// The inventory of a mask set (listing, upper-cased names, CRC32 values and
// an index by name) is what a comparison reads; it is kept for up to
// listCacheMs and built by one thread at a time, so a crowd of clients
// comparing at once neither walks the folder nor looks up CRCs each time.
// Thread-safe; holds no file contents in memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace appserver {

struct TReleaseFile {
    std::string Name; // relative, backslash-separated, case as on disk
    std::string FullPath; // absolute native path
    int64_t Size = 0;
    int64_t WriteTime = 0; // local wall-clock milliseconds since 1970
};

// One listing of the release for a mask set, with what a comparison needs of
// each file. Immutable once built; shared by the requests that read it.
struct TReleaseInventory {
    struct TEntry {
        TReleaseFile File;
        std::string Key; // upper-cased name
        bool Offered = false; // a safe relative name: offered to clients
        uint32_t Crc = 0; // CRC32 of the content; set for offered files only
    };
    std::vector<TEntry> Files; // sorted by Key, each name once

    // The position of the offered file with this upper-cased name, or -1.
    long Find(std::string_view key) const;

private:
    friend class TReleaseFolder;
    std::unordered_map<std::string_view, size_t> FIndex; // views of Files[i].Key
};

class TReleaseFolder {
public:
    // Throws std::runtime_error when the folder does not exist.
    explicit TReleaseFolder(const std::string& folder);

    // Files matching any of the masks, sorted by upper-cased name, each once;
    // always listed afresh.
    std::vector<TReleaseFile> List(const std::vector<std::string>& masks) const;
    // The inventory of the masks: reused for up to listCacheMs (0: always
    // built afresh). One thread at a time builds it; meanwhile the others get
    // the previous inventory (so it may be older by the time of one walk),
    // or wait for the walk when there is none yet. Throws
    // std::runtime_error when a file cannot be read.
    std::shared_ptr<const TReleaseInventory> Inventory(const std::vector<std::string>& masks);
    void SetListCacheMs(int ms) { FListCacheMs = ms; }
    // Works out the CRCs of the files of the masks ahead of the first
    // comparison; the listing itself is not kept (the release may still be
    // being written). Throws std::runtime_error when a file cannot be read.
    void PrepareCrcs(const std::vector<std::string>& masks) { BuildInventory(masks); }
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
    // The real path inside the release that a safe client-given name stands
    // for (empty: none), found afresh or reused for up to listCacheMs.
    std::string RealPathOf(const std::string& relName) const;

    std::string FRoot; // real path, no trailing slash
    struct TCrcEntry {
        int64_t Size;
        int64_t WriteTime;
        uint32_t Crc;
    };
    std::shared_ptr<const TReleaseInventory> BuildInventory(const std::vector<std::string>& masks);

    int FListCacheMs = 0;
    struct TCachedInventory {
        std::chrono::steady_clock::time_point Taken; // when its walk began
        std::shared_ptr<const TReleaseInventory> Inventory; // null until the first walk ends
        bool Building = false; // a thread is walking for it
    };
    std::mutex FInventoryMutex; // guards FInventories
    std::condition_variable FBuilt; // a walk ended
    std::map<std::vector<std::string>, TCachedInventory> FInventories;
    struct TResolvedName {
        std::chrono::steady_clock::time_point Taken; // when it was resolved
        std::string RealPath;
    };
    static constexpr size_t kMaxResolvedNames = 4096;
    mutable std::mutex FResolvedMutex; // guards FResolved
    mutable std::unordered_map<std::string, TResolvedName> FResolved; // client-given name -> its real path
    std::mutex FCrcMutex;
    std::unordered_map<std::string, TCrcEntry> FCrcCache;
};

std::string UpperName(const std::string& s);

} // namespace appserver
