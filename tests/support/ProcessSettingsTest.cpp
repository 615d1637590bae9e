/*
 * Checks the process settings' defaults, that the setters change them and ResetProcessSettings
 * brings back the defaults, and how JoinNonEmpty joins two parts. Each test holds a scoped
 * settings guard, so its changes end with it.
 */
#include "support/ProcessSettings.h"

#include "testkit/ScopedProcessSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessSettings, InitialValues)
{
    const testkit::TScopedProcessSettings settings;
    EXPECT_EQ(support::AppName(), QStringLiteral("ClientUpdater"));
    EXPECT_EQ(support::MainExeName(), QStringLiteral("MainController.exe"));
    EXPECT_EQ(support::RegRoot(), QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\"));
    // By default the base registry root is the same as the registry root.
    EXPECT_EQ(support::BaseRegRoot(), support::RegRoot());
    EXPECT_EQ(support::HelpDir(), QStringLiteral("\\Help\\"));
    EXPECT_TRUE(support::HelpFileName().isEmpty());
    EXPECT_TRUE(support::InstancePrefix().isEmpty());
    EXPECT_TRUE(support::LogPrefix().isEmpty());
    EXPECT_FALSE(support::ProgressWindowsAllowed());
    EXPECT_EQ(support::ApplicationTitle(), QStringLiteral("Обновление клиентской части"));

    support::SetLogPrefix(QStringLiteral("P"));
    support::SetProgressWindowsAllowed(true);
    EXPECT_EQ(support::LogPrefix(), QStringLiteral("P"));
    EXPECT_TRUE(support::ProgressWindowsAllowed());
    // Reset returns the log prefix to its empty default.
    support::ResetProcessSettings();
    EXPECT_TRUE(support::LogPrefix().isEmpty());
}

TEST(ProcessSettings, JoinNonEmpty)
{
    struct Case {
        const char* first;
        const char* second;
        const char* joined;
    };
    // The underscore goes in only when both parts are non-empty; otherwise the non-empty part, or
    // nothing, is returned.
    const Case cases[] = {
        {"P", "R", "P_R"},
        {"P", "", "P"},
        {"", "R", "R"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::JoinNonEmpty(QString::fromUtf8(c.first), QString::fromUtf8(c.second)),
                  QString::fromUtf8(c.joined))
            << c.first << "|" << c.second;
}

} // namespace
