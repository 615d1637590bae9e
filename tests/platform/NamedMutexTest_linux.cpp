// Linux: named objects live in a private folder, $XDG_RUNTIME_DIR/ClientUpdater
// or a per-uid folder in the temporary folder, with mode 0700.
#include "NamedMutexTest.h"

#include "platform/NamedMutex.h"
#include "platform/NamedObjects.h"
#include "platform/OsError.h"
#include "platform/PlatformErrors.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using platform::TNamedMutex;
using platformtest::NamedMutexTest;
using TCreateResult = platform::TNamedMutex::TCreateResult;

namespace {

TEST_F(NamedMutexTest, FolderIsPrivateAndAnUnsafeOneIsRefused)
{
    const QString folder = platform::NamedObjectFolder();
    EXPECT_EQ(folder, FRuntime.Path() + "/ClientUpdater/");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Without XDG_RUNTIME_DIR: a per-user folder in the temporary folder.
    testkit::TempDir tmp;
    testkit::TScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    testkit::TScopedEnv tmpdir("TMPDIR", tmp.Path().toUtf8());
    EXPECT_EQ(platform::NamedObjectFolder(), tmp.Path() + "/ClientUpdater-" + QString::number(::getuid()) + "/");

    // A folder that others may write to is never used.
    const QString planted = tmp.Path() + "/ClientUpdater-" + QString::number(::getuid());
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0777), 0);
    EXPECT_THROW(platform::NamedObjectFolder(), errors::EOSError);
    TCreateResult result;
    EXPECT_EQ(TNamedMutex::Create("x", &result), nullptr);
    const platform::TOsError error = platform::LastOsError();
    EXPECT_EQ(result, TCreateResult::Failed);
    // The failure's reason is left for the caller to read.
    EXPECT_EQ(error.Code, EACCES) << error.Text().toStdString();
}

} // namespace
