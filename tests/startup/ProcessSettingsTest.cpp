/*
 * Tests the defaults that ResetProcessSettings restores, including that values set through setters
 * are cleared again. It also tests JoinNonEmpty, which joins two parts with an underscore only
 * when both are non-empty.
 */
#include "startup/ProcessSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(ProcessSettings, InitialValues)
{
    startup::ResetProcessSettings();
    EXPECT_EQ(startup::AppName(), QStringLiteral("ClientUpdater"));
    EXPECT_EQ(startup::MainExeName(), QStringLiteral("MainController.exe"));
    EXPECT_EQ(startup::RegRoot(), QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\"));
    // Before any environment set-up adds a version, the base root and the current root are the
    // same string.
    EXPECT_EQ(startup::BaseRegRoot(), startup::RegRoot());
    EXPECT_EQ(startup::HelpDir(), QStringLiteral("\\Help\\"));
    EXPECT_TRUE(startup::HelpFileName().isEmpty());
    EXPECT_TRUE(startup::InstancePrefix().isEmpty());
    EXPECT_TRUE(startup::LogPrefix().isEmpty());
    EXPECT_FALSE(startup::ProgressWindowsAllowed());
    EXPECT_EQ(startup::ApplicationTitle(), QStringLiteral("Обновление клиентской части"));

    startup::SetLogPrefix(QStringLiteral("P"));
    startup::SetProgressWindowsAllowed(true);
    EXPECT_EQ(startup::LogPrefix(), QStringLiteral("P"));
    EXPECT_TRUE(startup::ProgressWindowsAllowed());
    // Reset clears the values set through the setters just above.
    startup::ResetProcessSettings();
    EXPECT_TRUE(startup::LogPrefix().isEmpty());
}

TEST(ProcessSettings, JoinNonEmpty)
{
    struct Case { const char* first; const char* second; const char* joined; };
    // An empty part on either side leaves the other part unchanged with no underscore; two empty
    // parts give an empty string.
    const Case cases[] = {
        {"P", "R", "P_R"}, {"P", "", "P"}, {"", "R", "R"}, {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startup::JoinNonEmpty(QString::fromUtf8(c.first), QString::fromUtf8(c.second)),
                  QString::fromUtf8(c.joined)) << c.first << "|" << c.second;
}

} // namespace
