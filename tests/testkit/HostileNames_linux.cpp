// The hostile runs' folders on Linux: the path limit, and removal by raw
// byte names (some are no UTF-8).
#include "testkit/HostileNames.h"

#include <QFile>

#include <gtest/gtest.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

const qsizetype kHostileMaxPath = 4096; // PATH_MAX

static int RemoveEntry(const char* path, const struct stat*, int, struct FTW* ftw)
{
    if (ftw->level > 0)
        ::remove(path);
    return 0;
}

THostileFolders::~THostileFolders()
{
    ::nftw(QFile::encodeName(FBase.Path()).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace testkit
