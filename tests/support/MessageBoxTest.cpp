/*
 * Checks ShowMessageBox in its two modes: with no host installed it writes the application title
 * and the text to stderr and returns the first button of the flags' button set, and with a
 * recording host it hands over caption, text and flags and returns the host's answer. Each test
 * keeps process settings inside a scoped guard, so the title set in one does not leak into the
 * other.
 */
#include "support/MessageBox.h"

#include "support/ProcessSettings.h"
#include "testkit/RecordingMessageBoxHost.h"
#include "testkit/ScopedProcessSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, HeadlessDefaultWritesToStderrAndAnswersTheFirstButton)
{
    const testkit::TScopedProcessSettings settings;
    struct Case {
        int flags;
        int answer;
    };
    // Each button set answers its first button: Ok for none or OkCancel, Yes for YesNo, Retry for
    // RetryCancel; the icon bits do not change the answer.
    const Case cases[] = {
        {support::mb::IconInformation, support::mb::IdOk},
        {support::mb::IconError | support::mb::OkCancel, support::mb::IdOk},
        {support::mb::IconQuestion | support::mb::YesNo, support::mb::IdYes},
        {support::mb::RetryCancel, support::mb::IdRetry},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const int answer = support::ShowMessageBox(QStringLiteral("Процесс обновления завершен"), c.flags);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << c.flags;
        EXPECT_EQ(QString::fromUtf8(err), QStringLiteral("Обновление клиентской части: Процесс обновления завершен\n"));
    }
}

TEST(MessageBox, InstalledHostGetsTitleTextAndFlags)
{
    const testkit::TScopedProcessSettings settings;
    // Only constructing the host is needed for ShowMessageBox to reach it instead of stderr.
    testkit::RecordingMessageBoxHost host;
    host.Answer = support::mb::IdNo;
    support::SetApplicationTitle(QStringLiteral("Title"));
    EXPECT_EQ(support::ShowMessageBox(QStringLiteral("text"), support::mb::IconError | support::mb::YesNo),
              support::mb::IdNo);
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes[0].Caption, QStringLiteral("Title"));
    EXPECT_EQ(host.Boxes[0].Text, QStringLiteral("text"));
    // The flags arrive unchanged: 0x14 is the value of IconError | YesNo passed at 224.
    EXPECT_EQ(host.Boxes[0].Flags, 0x14);
}

} // namespace
