// The user's folders: the cache folder of this machine follows its variable
// (XDG_CACHE_HOME / LOCALAPPDATA), is made when missing, and is another
// folder than the data folder that a profile may carry to other machines.
#include "platform/Folders.h"

#include "testkit/DataHome.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;

TEST(Folders, TheCacheFolderFollowsItsVariableAndIsMadeWhenMissing)
{
    testkit::TempDir d;
    const QString cache = d.File(QStringLiteral("cache/home"));
    const testkit::TScopedEnv cacheEnv(testkit::kCacheHomeVariable, QDir::toNativeSeparators(cache).toUtf8());
    const testkit::TScopedEnv dataEnv(testkit::kDataHomeVariable, QDir::toNativeSeparators(d.File("data")).toUtf8());
    const QString folder = CacheFolder();
    EXPECT_EQ(QDir::cleanPath(folder), QDir::cleanPath(cache));
    EXPECT_TRUE(folder.endsWith(u'/'));
    EXPECT_TRUE(QFileInfo(cache).isDir());
    EXPECT_NE(QDir::cleanPath(AppDataFolder()), QDir::cleanPath(folder));
}

TEST(Folders, ARelativeCacheVariableIsIgnored)
{
    const testkit::TScopedEnv cacheEnv(testkit::kCacheHomeVariable, QByteArray("relative/cache"));
    const QString folder = CacheFolder();
    EXPECT_TRUE(QDir::isAbsolutePath(folder)) << folder.toStdString();
    EXPECT_FALSE(folder.contains(QStringLiteral("relative/cache"))) << folder.toStdString();
}
