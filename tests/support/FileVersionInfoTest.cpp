/*
 * Tests reading version numbers from Windows executable images built by the test kit.
 * GetFileVerStr gives "major.minor" or all four parts, or an empty string for text, cut-off or
 * version-less images and for missing files; ToStr splits a 32-bit value into two 16-bit halves.
 */
#include "support/FileVersionInfo.h"
#include "testkit/PeImage.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

using support::TFileVersionInfo;

TEST(FileVersionInfo, VersionTextsOfFiles)
{
    testkit::TempDir dir;
    struct Case {
        const char* name;
        QByteArray content;
        const char* shortVer;
        const char* longVer;
    };
    const QByteArray good = testkit::MakePeWithVersion(12, 3, 4, 5);
    const Case cases[] = {
        {"MainController.exe", good, "12.3", "12.3.4.5"},
        {"x64.exe", testkit::MakePeWithVersion(7, 0, 0, 1, testkit::PeKind::Pe32Plus), "7.0", "7.0.0.1"},
        {"notes.txt", "[COMMON]\r\nLibPath=*.ocx\r\n", "", ""},
        {"truncated.exe", good.left(0x250), "", ""},
        {"noversion.exe", testkit::MakePeWithoutVersion(), "", ""},
    };
    for (const Case& c : cases) {
        const QString path = dir.Write(c.name, c.content);
        EXPECT_EQ(TFileVersionInfo::GetFileVerStr(path, false), c.shortVer) << c.name;
        EXPECT_EQ(TFileVersionInfo::GetFileVerStr(path, true), c.longVer) << c.name;
        TFileVersionInfo info;
        info.Init(path);
        // IsEmpty must match whether a version was found, and FSize must match the size of the
        // data in FInfo.
        EXPECT_EQ(info.IsEmpty(), QByteArray(c.shortVer).isEmpty()) << c.name;
        EXPECT_EQ(info.FSize, info.FInfo.size()) << c.name;
    }
    EXPECT_EQ(TFileVersionInfo::GetFileVerStr(dir.File("missing.exe"), true), QString());
}

TEST(FileVersionInfo, ToStrSplitsHalves)
{
    // The high half comes first: 0x000C0003 gives 12 and 3, so "12.3".
    EXPECT_EQ(TFileVersionInfo::ToStr(0x000C0003u), "12.3");
    EXPECT_EQ(TFileVersionInfo::ToStr(0xFFFF0000u), "65535.0");
}

TEST(FileVersionInfo, RunningExecutableIsNotAWindowsImage)
{
    // The test binary is an ELF file: no version, no failure.
    EXPECT_EQ(TFileVersionInfo::GetExeVerStr(true), QString());
}
