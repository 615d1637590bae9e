// The hostile runs' folders on Linux: symbolic links and a read-only victim
// by mode bits; removal by raw byte names (some are no UTF-8).
#include "testkit/HostileNames.h"
#include "testkit/FileModes.h"
#include "testkit/Links.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

const qsizetype kHostileMaxPath = 4096; // PATH_MAX

THostileFolders::THostileFolders()
{
    for (const auto& [name, content] : ClientFiles())
        FBase.Write(QStringLiteral("client/") + QString::fromUtf8(name), content);
    FBase.Write(QStringLiteral("outside/victim.dll"), QByteArray(kHostileContent.size(), 'V'));
    FBase.Write(QStringLiteral("outside/evil.dll"), "untouched");
    EXPECT_TRUE(SetFileMode(Outside() + "/victim.dll", 0444));
    QDir().mkpath(Share());
    EXPECT_TRUE(MakeLink(Outside(), Client() + "/link"));
    EXPECT_TRUE(MakeLink(Outside() + "/missing", Client() + "/dangling"));
    EXPECT_TRUE(MakeLink(Outside() + "/victim.dll", Client() + "/alias.dll"));
    EXPECT_TRUE(MakeLink(Outside() + "/victim.dll", Client() + "/planted.dll.~new"));
    FLinksMade = true;
}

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
