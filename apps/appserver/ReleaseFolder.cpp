#include "ReleaseFolder.h"

#include <QString>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace appserver {

std::string UpperName(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUpper().toStdString();
}

namespace {

std::vector<std::string> SplitMask(std::string mask)
{
    std::replace(mask.begin(), mask.end(), '/', '\\');
    // Collapse doubled separators after the first character, drop trailing ones.
    std::string norm;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (i > 1 && mask[i] == '\\' && norm.back() == '\\') continue;
        norm += mask[i];
    }
    while (norm.size() >= 2 && norm.back() == '\\') norm.pop_back();
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t bs = norm.find('\\', start);
        parts.push_back(norm.substr(start, bs == std::string::npos ? std::string::npos : bs - start));
        if (bs == std::string::npos) break;
        start = bs + 1;
    }
    return parts;
}

bool MatchPart(const std::string& part, const std::string& name)
{
    if (part == "*.*" || part == "*") return true;
    // fnmatch's case folding is ASCII only; fold both sides for other letters.
    return fnmatch(UpperName(part).c_str(), UpperName(name).c_str(), FNM_NOESCAPE) == 0;
}

std::string ToDisk(std::string rel)
{
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return rel;
}

} // namespace

TReleaseFolder::TReleaseFolder(const std::string& folder)
{
    char buf[PATH_MAX];
    if (folder.empty() || !realpath(folder.c_str(), buf)) throw std::runtime_error("release folder not found: " + folder);
    struct stat st{};
    if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error("not a folder: " + folder);
    FRoot = buf;
    while (FRoot.size() > 1 && FRoot.back() == '/') FRoot.pop_back();
}

bool TReleaseFolder::Inside(const std::string& realPath) const
{
    return realPath.size() > FRoot.size() && realPath.compare(0, FRoot.size(), FRoot) == 0 &&
           (FRoot == "/" || realPath[FRoot.size()] == '/');
}

std::optional<TReleaseFile> TReleaseFolder::Describe(const std::string& fullPath, const std::string& relName) const
{
    struct stat st{};
    if (lstat(fullPath.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (!realpath(fullPath.c_str(), buf) || !Inside(buf)) return std::nullopt;
        if (stat(buf, &st) != 0) return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    TReleaseFile f;
    f.Name = relName;
    f.FullPath = fullPath;
    f.Size = st.st_size;
    f.MTime = st.st_mtim.tv_sec;
    f.MTimeMs = static_cast<int>(st.st_mtim.tv_nsec / 1000000);
    f.MTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return f;
}

void TReleaseFolder::Scan(const std::string& dir, const std::string& rel, const std::vector<std::string>& parts,
                          size_t index, std::vector<TReleaseFile>& out) const
{
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return;
    while (dirent* e = readdir(d.get())) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || !MatchPart(parts[index], name)) continue;
        std::string full = dir + "/" + name;
        std::string relName = rel.empty() ? name : rel + "\\" + name;
        struct stat st{};
        if (lstat(full.c_str(), &st) != 0) continue;
        bool isDir = S_ISDIR(st.st_mode);
        if (S_ISLNK(st.st_mode)) {
            char buf[PATH_MAX];
            if (!realpath(full.c_str(), buf) || !Inside(buf) || stat(buf, &st) != 0) continue;
            isDir = S_ISDIR(st.st_mode);
            if (isDir) continue; // linked folders are not followed (no loops, no escapes)
        }
        if (isDir) {
            if (index + 1 < parts.size()) Scan(full, relName, parts, index + 1, out);
        } else if (auto f = Describe(full, relName)) {
            out.push_back(std::move(*f));
        }
    }
}

std::vector<TReleaseFile> TReleaseFolder::List(const std::vector<std::string>& masks) const
{
    std::vector<TReleaseFile> all;
    for (const auto& m : masks) {
        if (m.empty()) continue;
        auto parts = SplitMask(m);
        Scan(FRoot, "", parts, 0, all);
    }
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) keys.emplace_back(UpperName(all[i].Name), i);
    std::sort(keys.begin(), keys.end());
    std::vector<TReleaseFile> out;
    for (size_t i = 0; i < keys.size(); ++i)
        if (i == 0 || keys[i].first != keys[i - 1].first) out.push_back(std::move(all[keys[i].second]));
    return out;
}

bool TReleaseFolder::MatchesAny(const std::string& relName, const std::vector<std::string>& masks)
{
    std::vector<std::string> nameParts = SplitMask(relName);
    for (const auto& m : masks) {
        if (m.empty()) continue;
        auto parts = SplitMask(m);
        // Folders match their level's part; the file matches the part of its own level.
        if (nameParts.size() > parts.size()) continue;
        bool ok = true;
        for (size_t i = 0; i < nameParts.size() && ok; ++i) ok = MatchPart(parts[i], nameParts[i]);
        if (ok) return true;
    }
    return false;
}

bool TReleaseFolder::IsSafeRelativeName(const std::string& relName)
{
    if (relName.empty() || relName.size() > 4096) return false;
    if (relName[0] == '\\' || relName[0] == '/') return false;
    if (relName.size() >= 2 && relName[1] == ':') return false;
    for (unsigned char c : relName)
        if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return false;
    std::string disk = ToDisk(relName);
    size_t start = 0;
    for (;;) {
        size_t slash = disk.find('/', start);
        std::string comp = disk.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (comp.empty() || comp == "." || comp == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

std::optional<TReleaseFile> TReleaseFolder::Resolve(const std::string& relName) const
{
    if (!IsSafeRelativeName(relName)) return std::nullopt;
    std::string disk = ToDisk(relName);
    std::string full = FRoot + "/" + disk;
    struct stat st{};
    if (lstat(full.c_str(), &st) != 0) {
        // Walk the components, matching each without regard to case.
        std::string dir = FRoot;
        size_t start = 0;
        for (;;) {
            size_t slash = disk.find('/', start);
            std::string comp = disk.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            std::string want = UpperName(comp), found;
            std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
            if (!d) return std::nullopt;
            while (dirent* e = readdir(d.get())) {
                std::string n = e->d_name;
                if (n == comp) { found = n; break; }
                if (found.empty() && n != "." && n != ".." && UpperName(n) == want) found = n;
            }
            if (found.empty()) return std::nullopt;
            dir += "/" + found;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        full = dir;
    }
    char buf[PATH_MAX];
    if (!realpath(full.c_str(), buf) || !Inside(buf)) return std::nullopt;
    auto f = Describe(buf, relName);
    if (f) f->FullPath = buf;
    return f;
}

uint32_t TReleaseFolder::Crc32(const TReleaseFile& file)
{
    {
        std::lock_guard lock(FCrcMutex);
        auto it = FCrcCache.find(file.FullPath);
        if (it != FCrcCache.end() && it->second.Size == file.Size && it->second.MTimeNs == file.MTimeNs)
            return it->second.Crc;
    }
    int fd = open(file.FullPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + file.Name);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::unique_ptr<char[]> buf(new char[1 << 16]);
    for (;;) {
        ssize_t n = read(fd, buf.get(), 1 << 16);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            throw std::runtime_error("cannot read " + file.Name);
        }
        if (n == 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.get()), static_cast<uInt>(n));
    }
    close(fd);
    std::lock_guard lock(FCrcMutex);
    FCrcCache[file.FullPath] = {file.Size, file.MTimeNs, static_cast<uint32_t>(crc)};
    return static_cast<uint32_t>(crc);
}

void TReleaseFolder::ReadPart(const TReleaseFile& file, int64_t offset, size_t size, std::string& out)
{
    out.resize(size);
    if (size == 0) return;
    int fd = open(file.FullPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + file.Name);
    size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, out.data() + got, size - got, offset + static_cast<int64_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            throw std::runtime_error("cannot read " + file.Name);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    out.resize(got);
}

} // namespace appserver
