// SnapshotFolder on Linux: lstat and the raw bytes of every name, so names
// that are no UTF-8 are pictured too.
#include "testkit/FolderSnapshot.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace testkit {

namespace {

// Reads the file in 64 KiB blocks until read reports its end or an error, keeping what came
// before. A file that cannot be opened reads as "<unreadable>".
std::string ReadAll(const std::string& path)
{
    std::string content;
    // O_NOFOLLOW makes the open fail on a link that took the file's place after lstat, so a link's
    // target is never pictured as the file's content.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        content.append(buffer, size_t(n));
    }
    ::close(fd);
    return content;
}

// Adds every entry below root/rel to out. The map orders keys by their bytes, so readdir's order
// leaves no trace in the snapshot.
void Walk(const std::string& root, const std::string& rel, TFolderSnapshot& out)
{
    const std::string folder = rel.empty() ? root : root + '/' + rel;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        // A folder that cannot be listed is keyed with a trailing slash: "client/" for rel
        // "client", or "/" for the root itself.
        out[rel + "/"] = "<unreadable folder>";
        return;
    }
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // The listing is read to its end and closed before any entry is examined, so the recursion
    // holds at most one directory open.
    for (const std::string& name : names) {
        const std::string r = rel.empty() ? name : rel + '/' + name;
        const std::string full = root + '/' + r;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) {
            out[r] = "<vanished>";
            continue;
        }
        const std::string mode = std::to_string(st.st_mode & 07777);
        // lstat describes the link itself, so a link is recorded by its target and never descended
        // into.
        if (S_ISLNK(st.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
            target.resize(n > 0 ? size_t(n) : 0);
            out[r] = "link -> " + target;
        } else if (S_ISDIR(st.st_mode)) {
            out[r] = "folder mode " + mode;
            Walk(root, r, out);
        } else if (S_ISREG(st.st_mode)) {
            out[r] = "file mode " + mode + " time " + std::to_string(st.st_mtim.tv_sec) + "."
                + std::to_string(st.st_mtim.tv_nsec) + " content " + ReadAll(full);
        } else {
            out[r] = "other mode " + std::to_string(st.st_mode);
        }
    }
}

} // namespace

TFolderSnapshot SnapshotFolder(const QString& root)
{
    TFolderSnapshot result;
    Walk(QFile::encodeName(root).toStdString(), {}, result);
    return result;
}

} // namespace testkit
