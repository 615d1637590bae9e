/*
 * Reads and sets POSIX permission bits and the owner with lstat, chmod and lchown on the encoded
 * path.
 */
#include "testkit/FileModes.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

uint32_t FileMode(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    return st.st_mode & 07777;
}

bool SetFileMode(const QString& path, uint32_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool GiveToAnotherUser(const QString& path)
{
    constexpr uid_t kNobody = 65534;
    // Fails when already running as 65534, since the file would not change hands.
    return ::geteuid() != kNobody && ::lchown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0;
}

bool LetEveryoneWrite(const QString& path)
{
    const uint32_t mode = FileMode(path);
    // A missing file reads as 0 and fails.
    return mode != 0 && SetFileMode(path, (mode & 07777) | 0002);
}

} // namespace testkit
