/*
 * Tests the environment set-up. InitEnvironment reads the major and minor version of the client's
 * main executable and builds the registry root from it, followed by the "/PREFIX" and "/REGNAME"
 * switches, and it fills in the new root's "Path" value from an earlier minor version's key. The
 * fixture holds a scoped registry, scoped process settings and scoped switches for each test.
 * MainExe writes an executable image with a chosen version into a temporary folder. Further tests
 * check the ini file name, the "developer" variable and number formatting that ignores the
 * regional settings.
 */
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "support/BootLog.h"
#include "support/CmdLineSwitches.h"
#include "startup/Environment.h"
#include "support/ProcessSettings.h"
#include "testkit/PeImage.h"
#include "testkit/ScopedCmdLineSwitches.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <map>

using namespace startup;
using namespace support;

namespace {

// Every expected root starts with this, followed by "major.minor", an optional "_name" part and a
// closing backslash, as in "12.3_P_R\\".
const QString Base = QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\");

class EnvironmentTest : public ::testing::Test {
protected:
    // The client's main executable with the given version, spelt as the
    // updater passes it: its folder, a backslash and the name.
    QString MainExe(uint16_t major, uint16_t minor, const QString& nameOnDisk = "MainController.exe")
    {
        // The last two version fields never show in a root; only major and minor do.
        FClient.Write(nameOnDisk, testkit::MakePeWithVersion(major, minor, 7, 8));
        // The returned name is always "MainController.exe", whatever name is on disk, so a file
        // written as "MAINCONTROLLER.EXE" is reached only if the lookup ignores case.
        return FClient.Path() + "\\MainController.exe";
    }

    static void WritePath(const QString& root, const QString& value)
    {
        platform::TRegistry reg;
        // The helper returns void because gtest's ASSERT macros can only be used in functions that
        // return void.
        ASSERT_TRUE(reg.OpenKey(root + "Updater", true));
        reg.WriteString("Path", value);
    }
    // Value "Path" under root + "Updater"; "<no key>" when the root is missing.
    static QString ReadPath(const QString& root)
    {
        platform::TRegistry reg;
        // A missing root key is told apart from a key without "Path", so "<no key>" proves that
        // migration created nothing for the new version.
        if (!reg.KeyExists(root))
            return QStringLiteral("<no key>");
        if (!reg.OpenKeyReadOnly(root + "Updater") || !reg.ValueExists("Path"))
            return QStringLiteral("<no value>");
        return reg.ReadString("Path");
    }

    const testkit::TScopedRegistry FRegistry;
    const testkit::TScopedProcessSettings FSettings;
    const testkit::TScopedCmdLineSwitches FSwitches;
    testkit::TempDir FClient;
};

} // namespace

TEST_F(EnvironmentTest, MigrationFromEarlierMinorVersions)
{
    struct Case {
        const char* title;
        uint16_t major, minor;
        std::map<QString, QString> stored; // version key -> value of Path
        const char* expected; // Path under the new root
    };
    // Example: for 12.3, "12.2" is tried, then "12.1", but never "12.0". For 12.0, "11.9" is never
    // reached. Own keys win over migrated ones.
    const Case cases[] = {
        {"previous minor", 12, 3, {{"12.2", "from 12.2"}}, "from 12.2"},
        {"skips one missing minor", 12, 3, {{"12.1", "from 12.1"}}, "from 12.1"},
        {"never two missing minors", 12, 3, {{"12.0", "from 12.0"}}, "<no key>"},
        {"nearest wins", 12, 3, {{"12.2", "from 12.2"}, {"12.1", "from 12.1"}}, "from 12.2"},
        {"own key kept", 12, 3, {{"12.3", "own"}, {"12.2", "from 12.2"}}, "own"},
        {"minor 1 from minor 0", 12, 1, {{"12.0", "from 12.0"}}, "from 12.0"},
        {"never across major", 12, 0, {{"11.9", "from 11.9"}}, "<no key>"},
        {"other registry names ignored", 12, 3, {{"12.2_X", "x"}}, "<no key>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh registry and fresh settings for each case, so keys written by one case cannot
        // feed the migration of the next.
        const testkit::TScopedRegistry registry;
        const testkit::TScopedProcessSettings settings;
        for (const auto& [version, value] : c.stored)
            WritePath(Base + version + "\\", value);

        InitEnvironment(MainExe(c.major, c.minor));

        const QString root = Base + QStringLiteral("%1.%2\\").arg(c.major).arg(c.minor);
        EXPECT_EQ(RegRoot(), root);
        EXPECT_EQ(ReadPath(root), QString::fromUtf8(c.expected));
        // Migration copies the value: every old key still holds its value afterwards.
        for (const auto& [version, value] : c.stored) // the old keys stay
            EXPECT_EQ(ReadPath(Base + version + "\\"), value);
    }
}

TEST_F(EnvironmentTest, PrefixAndRegistryName)
{
    // The prefix and the name are joined as "P_R". Migration then reads "12.2_P_R" and ignores the
    // plain "12.2".
    SetCmdLineSwitches({"/UPDATEMODE", "/PREFIX:P", "/REGNAME:R"});
    WritePath(Base + "12.2_P_R\\", "mine");
    WritePath(Base + "12.2\\", "plain");

    InitEnvironment(MainExe(12, 3));

    EXPECT_EQ(InstancePrefix(), "P");
    EXPECT_EQ(RegName(), "P_R");
    EXPECT_EQ(LogPrefix(), "P");
    EXPECT_EQ(RegRoot(), Base + "12.3_P_R\\");
    EXPECT_EQ(ReadPath(RegRoot()), "mine");
    EXPECT_TRUE(BootLogFileName().endsWith("/ZuvBoot_P.log")) << BootLogFileName().toStdString();
}

TEST_F(EnvironmentTest, RootWithoutVersion)
{
    struct Case {
        QStringList switches;
        const char* root;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/REGNAME:R"}, "R\\"},
        {{"/PREFIX:P", "/REGNAME:R"}, "P_R\\"},
        {{"/PREFIX:P"}, "P\\"},
    };
    for (const Case& c : cases) {
        SetCmdLineSwitches(c.switches);
        // An executable without a readable version, and then a missing one, both give a root with
        // no version segment. For example, "/PREFIX:P" alone gives Base + "P\\".
        FClient.Write("MainController.exe", "not an executable");
        InitEnvironment(FClient.Path() + "\\MainController.exe");
        EXPECT_EQ(RegRoot(), Base + c.root) << c.switches.join(' ').toStdString();
        InitEnvironment(FClient.Path() + "\\Missing.exe");
        EXPECT_EQ(RegRoot(), Base + c.root);
    }
}

TEST_F(EnvironmentTest, MainExecutableNameIgnoresCase)
{
    InitEnvironment(MainExe(12, 3, "MAINCONTROLLER.EXE"));
    EXPECT_EQ(RegRoot(), Base + "12.3\\");
}

TEST_F(EnvironmentTest, IniFileName)
{
    InitIniFileName();
    // Without "/INI" the file sits in the executable's folder. With "/INI" the value is used
    // exactly as given, relative path included.
    EXPECT_EQ(IniFileName(), platform::ExecutableFolder() + "Zuv2Clnt.ini");
    SetCmdLineSwitches({"/INI:conf\\client.ini"});
    InitIniFileName();
    EXPECT_EQ(IniFileName(), "conf\\client.ini");
}

TEST(Environment, DeveloperOnlyForExactlyOne)
{
    struct Case {
        const char* value; // nullptr: unset
        bool developer;
    };
    // Only the exact string "1" counts: surrounding spaces, "0" and "11" do not.
    const Case cases[] = {{nullptr, false}, {"1", true}, {"1 ", false}, {" 1", false}, {"0", false}, {"11", false}};
    for (const Case& c : cases) {
        // Passing nullopt unsets the variable for this case.
        const testkit::TScopedEnv developer("developer", c.value ? std::optional<QByteArray>(c.value) : std::nullopt);
        EXPECT_EQ(IsDeveloper(), c.developer) << (c.value ? c.value : "<unset>");
    }
}

TEST(Environment, NumbersIgnoreRegionalSettings)
{
    const QLocale before;
    // The German locale groups with dots and uses a decimal comma, so plain output shows that
    // InitApplicationSettings overrides it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // "1.234.567,5"
    InitApplicationSettings();
    EXPECT_EQ(QLocale().toString(1234567.5, 'f', 1), "1234567.5");
    EXPECT_TRUE(ApplicationHelpFile().isEmpty());
    // The default locale is restored so later tests format numbers as before.
    QLocale::setDefault(before);
}
