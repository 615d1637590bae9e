/*
 * Implements the release folder on disk. The constructor fixes the root as a resolved native path.
 * List walks it through update::TFilesList and drops repeated names; BuildInventory adds
 * upper-cased keys, a safe-name flag, CRCs and an index of offered names; Inventory caches that
 * per mask set and lets one thread build it while others wait on FBuilt. Resolve checks a client
 * name, maps it through the cached RealPathOf and Inside, then reads size and time afresh. Crc32
 * caches checksums by full path while size and write time stay the same; ReadPart reads one slice.
 */
#include "ReleaseFolder.h"

#include "AsciiCase.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "support/Crc32.h"
#include "update/FilesList.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace appserver {

// Gives the key that names are compared by. A name made only of bytes below 0x80 goes through
// AsciiUpper; any other is read as UTF-8 and upper-cased by QString, so names with non-ASCII
// letters also compare without regard to case.
std::string UpperName(const std::string& s)
{
    // Plain ASCII names (nearly all) need no Unicode case mapping.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return AsciiUpper(s);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Splits a path into one entry per folder level at backslashes, after update::NormalizePath;
// MatchesAny compares these entries level by level.
QStringList Parts(const std::string& path) { return update::NormalizePath(Q(path)).split(u'\\'); }

// The native path with every link resolved, or empty when it cannot be
// resolved.
std::string RealNativePath(const std::string& path)
{
    const QString real = platform::RealPath(platform::EnginePath(Q(path)));
    return real.isEmpty() ? std::string() : platform::NativePath(real).toStdString();
}

} // namespace

TReleaseFolder::TReleaseFolder(const std::string& folder)
{
    // An empty setting is not resolved at all, so it is reported as not found.
    const std::string real = folder.empty() ? std::string() : RealNativePath(folder);
    if (real.empty())
        throw std::runtime_error("release folder not found: " + folder);
    // The resolved path may name a plain file, which is refused here.
    if (!platform::DirectoryExists(platform::EnginePath(Q(real))))
        throw std::runtime_error("not a folder: " + folder);
    // FRoot is the resolved path, so Inside can compare it with other resolved paths by prefix.
    FRoot = real;
}

bool TReleaseFolder::Inside(const std::string& realPath) const
{
    // The path must be longer than the root, start with it and continue with '/'. With root
    // "/srv/rel", "/srv/release/x" shares the prefix but has 'e' at that position, so it is
    // refused; the root itself is refused for not being longer. A root of "/" already ends in '/',
    // so only the prefix is checked.
    return realPath.size() > FRoot.size() && realPath.compare(0, FRoot.size(), FRoot) == 0
        && (FRoot == "/" || realPath[FRoot.size()] == '/');
}

std::vector<TReleaseFile> TReleaseFolder::List(const std::vector<std::string>& masks) const
{
    QStringList qmasks;
    for (const auto& m : masks)
        qmasks << Q(m);
    update::TFilesList list;
    list.BuildFileList(qmasks, platform::EnginePath(Q(FRoot)));
    std::vector<TReleaseFile> out;
    std::string lastKey;
    for (int i = 0; i < list.Count(); ++i) {
        const update::TFileInfo* info = list.Data(i);
        std::string key = UpperName(list.Strings(i).toStdString());
        // Only a key equal to the one just kept is skipped, so a file reached through two masks is
        // dropped only when its entries lie next to each other. The out.empty() test keeps the
        // first file even when its key is empty like the starting lastKey.
        if (!out.empty() && key == lastKey)
            continue; // matched by two masks
        lastKey = key;
        out.push_back({list.Strings(i).toStdString(), platform::NativePath(info->FullPath()).toStdString(),
                       info->Size(), update::DateTimeToLocalMs(info->FileTime())});
    }
    return out;
}

long TReleaseInventory::Find(std::string_view key) const
{
    auto it = FIndex.find(key);
    // Names that are absent and names that are listed but not offered both give -1, because only
    // offered entries are indexed.
    return it == FIndex.end() ? -1 : static_cast<long>(it->second);
}

std::shared_ptr<const TReleaseInventory> TReleaseFolder::BuildInventory(const std::vector<std::string>& masks)
{
    auto inventory = std::make_shared<TReleaseInventory>();
    std::vector<TReleaseFile> files = List(masks);
    inventory->Files.reserve(files.size());
    for (auto& f : files) {
        TReleaseInventory::TEntry e;
        e.Key = UpperName(f.Name);
        // An unsafe name stays in Files so the listing is complete, but it gets no CRC (Crc stays
        // 0) and no index entry. A read error from Crc32 leaves BuildInventory as
        // std::runtime_error.
        e.Offered = IsSafeRelativeName(f.Name);
        if (e.Offered)
            e.Crc = Crc32(f);
        e.File = std::move(f);
        inventory->Files.push_back(std::move(e));
    }
    // The index views the keys in place: Files no longer changes.
    inventory->FIndex.reserve(inventory->Files.size());
    // If two entries had the same key, emplace would keep the first one.
    for (size_t i = 0; i < inventory->Files.size(); ++i)
        if (inventory->Files[i].Offered)
            inventory->FIndex.emplace(inventory->Files[i].Key, i);
    return inventory;
}

std::shared_ptr<const TReleaseInventory> TReleaseFolder::Inventory(const std::vector<std::string>& masks)
{
    // With zero or a negative value there is no cache and no lock: every call walks the folder.
    if (FListCacheMs <= 0)
        return BuildInventory(masks);
    const auto maxAge = std::chrono::milliseconds(FListCacheMs);
    std::unique_lock lock(FInventoryMutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // The whole mask vector is the key, so the same masks in another order have their own
        // entry.
        auto it = FInventories.find(masks);
        if (it == FInventories.end()) {
            // Entries being built stay, because their builder still holds the reference `cached`
            // into the map. If every entry is being built, the map grows past 64.
            if (FInventories.size() >= 64) // many mask sets: forget the idle ones
                std::erase_if(FInventories, [](const auto& e) { return !e.second.Building; });
            it = FInventories.emplace(masks, TCachedInventory{}).first;
        }
        TCachedInventory& cached = it->second;
        // Age counts from `now`, taken before the walk. With listCacheMs 1000 and a 300 ms walk,
        // the result is served for about 700 ms after the walk ends.
        if (cached.Inventory && now - cached.Taken < maxAge)
            return cached.Inventory;
        if (!cached.Building) {
            // This thread walks; the entry stays in the map while Building.
            cached.Building = true;
            // The walk runs unlocked, so other mask sets and readers of this cache are not held up
            // by it.
            lock.unlock();
            std::shared_ptr<const TReleaseInventory> fresh;
            try {
                fresh = BuildInventory(masks);
            } catch (...) {
                // After a failed walk, Building is cleared and the waiters are woken, so one of
                // them walks again; any earlier inventory is kept.
                lock.lock();
                cached.Building = false;
                FBuilt.notify_all();
                throw;
            }
            lock.lock();
            // `cached` still refers to the entry, because an entry with Building set is never
            // erased.
            cached = {now, fresh, false};
            FBuilt.notify_all();
            return fresh;
        }
        // Another thread is walking: the previous inventory serves meanwhile;
        // without one, wait for that walk.
        if (cached.Inventory)
            return cached.Inventory;
        // After waking, the loop looks the entry up again by key, since it may have been erased
        // once its walk ended. The loop also absorbs spurious wakeups.
        FBuilt.wait(lock);
    }
}

bool TReleaseFolder::MatchesAny(const std::string& relName, const std::vector<std::string>& masks)
{
    QStringList name = Parts(relName);
    for (const auto& m : masks) {
        if (m.empty())
            continue;
        // A name with more levels than the mask cannot match it. A shorter name is checked against
        // the mask's leading parts only, so folder "bin" matches mask "bin\*.dll", and
        // "bin\app.exe" matches "bin\*.exe" level by level.
        QStringList parts = Parts(m);
        // Folders match their level's part, the file the part of its own level.
        if (name.size() > parts.size())
            continue;
        bool ok = true;
        for (qsizetype i = 0; i < name.size() && ok; ++i)
            ok = platform::MatchesMask(name[i], parts[i]);
        if (ok)
            return true;
    }
    return false;
}

bool TReleaseFolder::IsSafeRelativeName(const std::string& relName)
{
    // Names longer than 4096 bytes are refused before any other check.
    if (relName.empty() || relName.size() > 4096)
        return false;
    if (relName[0] == '\\' || relName[0] == '/')
        return false;
    // Refuses control characters, ':' (which rules out drive letters such as "C:x") and the
    // wildcard and quoting characters.
    for (unsigned char c : relName)
        if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
    std::string norm = relName;
    std::replace(norm.begin(), norm.end(), '/', '\\');
    size_t start = 0;
    for (;;) {
        size_t sep = norm.find('\\', start);
        std::string comp = norm.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        // An empty component refuses doubled or trailing separators ("a\\b", "a\"), and "." or
        // ".." are refused at any level: "data/../x" fails at "..".
        if (comp.empty() || comp == "." || comp == "..")
            return false;
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    return true;
}

std::string TReleaseFolder::RealPathOf(const std::string& relName) const
{
    const auto now = std::chrono::steady_clock::now();
    const auto maxAge = std::chrono::milliseconds(FListCacheMs);
    // The cache key is the name exactly as the client gave it, so "A/b" and "a\b" are cached
    // apart.
    if (FListCacheMs > 0) {
        std::lock_guard lock(FResolvedMutex);
        auto it = FResolved.find(relName);
        if (it != FResolved.end() && now - it->second.Taken < maxAge)
            return it->second.RealPath;
    }
    std::string rel = relName;
    std::replace(rel.begin(), rel.end(), '/', '\\');
    // The path is found under the root without regard to letter case, giving its spelling on disk.
    QString engine = platform::ResolvePathNoCase(platform::EnginePath(Q(FRoot)), Q(rel));
    std::string native = platform::NativePath(engine).toStdString();
    std::string real = RealNativePath(native);
    // Links are resolved first, so a symlink that leads outside the root gives an empty result.
    // Failures are not cached and are looked up again on every call.
    if (real.empty() || !Inside(real))
        return {};
    if (FListCacheMs > 0) {
        std::lock_guard lock(FResolvedMutex);
        // When the cache is full, expired names are dropped; if it is still full, the new name is
        // not stored, so the cache never grows beyond kMaxResolvedNames.
        if (FResolved.size() >= kMaxResolvedNames) // names come from clients: forget the stale ones
            std::erase_if(FResolved, [&](const auto& e) { return now - e.second.Taken >= maxAge; });
        if (FResolved.size() < kMaxResolvedNames)
            FResolved[relName] = {now, real};
    }
    return real;
}

std::optional<TReleaseFile> TReleaseFolder::Resolve(const std::string& relName) const
{
    // Unsafe names are refused before they reach the filesystem or the resolve cache.
    if (!IsSafeRelativeName(relName))
        return std::nullopt;
    const std::string real = RealPathOf(relName);
    if (real.empty())
        return std::nullopt;
    // FileSize is -1 for anything but a regular file (a link is followed).
    const QString path = platform::EnginePath(Q(real));
    const int64_t size = platform::FileSize(path);
    auto time = platform::GetLastWriteTime(path);
    if (size < 0 || !time)
        return std::nullopt;
    // Name keeps the spelling the client sent, not the spelling found on disk.
    return TReleaseFile{relName, real, size, *time};
}

uint32_t TReleaseFolder::Crc32(const TReleaseFile& file)
{
    {
        std::lock_guard lock(FCrcMutex);
        auto it = FCrcCache.find(file.FullPath);
        // A cached CRC is used only while the file's size and write time match the ones recorded
        // with it; any change causes a full re-read.
        if (it != FCrcCache.end() && it->second.Size == file.Size && it->second.WriteTime == file.WriteTime)
            return it->second.Crc;
    }
    // The CRC starts at 0 and is chained across 256 KiB blocks, so no whole file is held in
    // memory.
    uint32_t crc = 0;
    constexpr size_t kBlock = 256 * 1024;
    try {
        platform::ReadFileBlocks(platform::EnginePath(Q(file.FullPath)), kBlock,
                                 [&crc](const char* data, size_t size) { crc = support::Crc32(crc, data, size); });
    } catch (const errors::Exception&) {
        throw std::runtime_error("cannot read " + file.Name);
    }
    std::lock_guard lock(FCrcMutex);
    // Two threads may compute the same file at the same moment; both store the same value.
    FCrcCache[file.FullPath] = {file.Size, file.WriteTime, crc};
    return crc;
}

void TReleaseFolder::ReadPart(const TReleaseFile& file, int64_t offset, size_t size, std::string& out)
{
    // out is sized first so ReadFileAt can write into its buffer, then cut to the count read:
    // asking for 1000 bytes where 300 remain leaves 300.
    out.resize(size);
    if (size == 0)
        return;
    try {
        out.resize(platform::ReadFileAt(platform::EnginePath(Q(file.FullPath)), offset, out.data(), size));
    } catch (const errors::Exception&) {
        throw std::runtime_error("cannot read " + file.Name);
    }
}

} // namespace appserver
