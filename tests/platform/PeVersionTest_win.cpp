// The version reader of our own against the system's (GetFileVersionInfoW,
// VerQueryValueW), on real images: the updater built here, which carries a
// version resource, and test images with and without one.
#include "platform/PeVersion.h"
#include "testkit/PeImage.h"
#include "testkit/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

using namespace platform;

namespace {

// The fixed block as the system reads it; false when it finds none.
bool SystemFixedInfo(const QString& fileName, VS_FIXEDFILEINFO& out)
{
    // The W functions take a wide, null-terminated name. A size of 0 means the system found no
    // version resource or could not read the file.
    const std::wstring name = fileName.toStdWString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, block.data()))
        return false;
    void* fixed = nullptr;
    UINT fixedSize = 0;
    // The root query "\\" yields the fixed block. A result shorter than VS_FIXEDFILEINFO counts as
    // having none.
    if (!VerQueryValueW(block.data(), L"\\", &fixed, &fixedSize) || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    out = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
    return true;
}

bool OwnFixedInfo(const QString& fileName, TVSFixedFileInfo& out)
{
    return ParseFixedFileInfo(ReadPeVersionResource(fileName), out);
}

void ExpectSameAsSystem(const QString& fileName)
{
    VS_FIXEDFILEINFO system{};
    TVSFixedFileInfo own;
    const bool systemHasIt = SystemFixedInfo(fileName, system);
    // Both readers must agree on whether a fixed block exists before any field is compared, and
    // only the fields below are compared.
    ASSERT_EQ(OwnFixedInfo(fileName, own), systemHasIt) << fileName.toStdString();
    if (!systemHasIt)
        return;
    EXPECT_EQ(own.dwSignature, system.dwSignature);
    EXPECT_EQ(own.dwFileVersionMS, system.dwFileVersionMS);
    EXPECT_EQ(own.dwFileVersionLS, system.dwFileVersionLS);
    EXPECT_EQ(own.dwProductVersionMS, system.dwProductVersionMS);
    EXPECT_EQ(own.dwProductVersionLS, system.dwProductVersionLS);
    EXPECT_EQ(own.dwFileOS, system.dwFileOS);
    EXPECT_EQ(own.dwFileType, system.dwFileType);
}

} // namespace

TEST(PeVersionWin, TheUpdatersVersionReadsAsTheSystemReadsIt)
{
    TVSFixedFileInfo own;
    // UPDATER_UPDATER_PATH names the updater image built with the tests. This assertion comes
    // first so the comparison cannot pass merely because both readers find nothing.
    ASSERT_TRUE(OwnFixedInfo(QStringLiteral(UPDATER_UPDATER_PATH), own)) << "updater.exe carries no version resource";
    ExpectSameAsSystem(QStringLiteral(UPDATER_UPDATER_PATH));
}

TEST(PeVersionWin, TestImagesReadAsTheSystemReadsThem)
{
    testkit::TempDir dir;
    const struct {
        const char* Name;
        QByteArray Image;
    } cases[] = {
        {"with.dll", testkit::MakePeWithVersion(12, 3, 4, 5, testkit::PeKind::Pe32Plus)},
        {"with32.dll", testkit::MakePeWithVersion(1, 2, 3, 4, testkit::PeKind::Pe32)},
        {"without.dll", testkit::MakePeWithoutVersion(testkit::PeKind::Pe32Plus)},
    };
    for (const auto& c : cases) {
        const QString path = dir.Path() + u'/' + QString::fromLatin1(c.Name);
        // The system functions read from a file, so each image is written to disk and closed
        // before the comparison.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Image);
        file.close();
        ExpectSameAsSystem(path);
    }
}
