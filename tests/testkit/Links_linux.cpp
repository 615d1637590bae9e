/*
 * Makes symbolic and hard links with the POSIX calls on the path's local 8-bit encoding, and reads
 * how many names a file has.
 */
#include "testkit/Links.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

bool MakeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool MakeHardLink(const QString& existing, const QString& link)
{
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
}

unsigned LinkCount(const QString& path)
{
    struct stat st {};
    // lstat, not stat: for a symbolic link the count is the link's own, not its target's.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return unsigned(st.st_nlink);
}

} // namespace testkit
