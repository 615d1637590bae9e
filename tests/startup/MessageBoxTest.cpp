/*
 * Tests ShowMessageBox with and without an installed host. With no host, it writes "title: text"
 * to stderr and returns the first button of the button set in the flags. With a recording host, it
 * hands over the caption, text and flags unchanged and returns the host's answer.
 * ResetProcessSettings comes first so the title is known.
 */
#include "startup/MessageBox.h"

#include "startup/ProcessSettings.h"
#include "testkit/RecordingMessageBoxHost.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, HeadlessDefaultWritesToStderrAndAnswersTheFirstButton)
{
    startup::ResetProcessSettings();
    struct Case { int flags; int answer; };
    // Icons alone mean OK. Yes/No gives IDYES, and Retry/Cancel gives IDRETRY.
    const Case cases[] = {
        {startup::MB_ICONINFORMATION, startup::IDOK},
        {startup::MB_ICONERROR | startup::MB_OKCANCEL, startup::IDOK},
        {startup::MB_ICONQUESTION | startup::MB_YESNO, startup::IDYES},
        {startup::MB_RETRYCANCEL, startup::IDRETRY},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const int answer = startup::ShowMessageBox(QStringLiteral("Процесс обновления завершен"), c.flags);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << c.flags;
        EXPECT_EQ(QString::fromUtf8(err),
                  QStringLiteral("Обновление клиентской части: Процесс обновления завершен\n"));
    }
}

TEST(MessageBox, InstalledHostGetsTitleTextAndFlags)
{
    startup::ResetProcessSettings();
    testkit::RecordingMessageBoxHost host;
    host.Answer = startup::IDNO;
    startup::SetApplicationTitle(QStringLiteral("Title"));
    EXPECT_EQ(startup::ShowMessageBox(QStringLiteral("text"), startup::MB_ICONERROR | startup::MB_YESNO),
              startup::IDNO);
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes[0].Caption, QStringLiteral("Title"));
    EXPECT_EQ(host.Boxes[0].Text, QStringLiteral("text"));
    // The host gets the flags as the plain number that the two constants combine to.
    EXPECT_EQ(host.Boxes[0].Flags, 0x14);
    // Reset again so "Title" does not carry over into later tests.
    startup::ResetProcessSettings();
}

} // namespace
