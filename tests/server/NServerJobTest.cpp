// Server jobs and tasks against the real reference application server: the
// poll intervals of a job that outlives many of them, the status window of
// an unwaited run, a cancelled job, and a server killed in the middle of a
// job, whose lost connection reaches its handler and is retried once the
// server is back.
#include "AppServerSessionFixture.h"

#include "errors/ENError.h"
#include "server/NServerErrorHandlers.h"
#include "server/NServerJob.h"
#include "server/NServerTask.h"
#include "testkit/RecordingPollWaits.h"
#include "testkit/RecordingServerDialogs.h"
#include "testkit/RecordingStatusForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>


using namespace server;
using servertest::AppServerSession;

namespace {

const QString JobSettings = QStringLiteral("[jobs]\nbackground=CLIENTUPDATE.compare_files\nstep_delay_ms=%1\n");

// Runs the main thread's event loop until the condition holds (at most 20 s).
template <typename TCondition> bool PumpUntil(TCondition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Keeps a handler registered for a code for the lifetime of the object.
class THandlerGuard {
public:
    THandlerGuard(int64_t code, TNServerResultHandlerProc handler)
        : FCode(code), FOld(TNServerErrorHandlers::Handler(code))
    {
        TNServerErrorHandlers::RegisterHandler(code, std::move(handler));
    }
    ~THandlerGuard() { TNServerErrorHandlers::RegisterHandler(FCode, FOld); }

private:
    int64_t FCode;
    TNServerResultHandlerProc FOld;
};

} // namespace

TEST_F(AppServerSession, JobIsPolledAtTheGrowingIntervals)
{
    // 30 steps of 40 ms against waits of 5 ms: far more queries than the 26
    // intervals of the table.
    StartServer(JobSettings.arg(40));
    InitSession();
    Session.OpenNoBody();
    testkit::TRecordingPollWaits waits(5);

    INServerTaskPtr task = CompareTask(30);
    const QString result = task->Exec();
    EXPECT_TRUE(result.startsWith("<CLIENTUPDATE")) << result.toStdString();
    const std::vector<int> seen = waits.Waits();
    ASSERT_GT(seen.size(), PollIntervals.size() + 2);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], PollIntervals[std::min(i, PollIntervals.size() - 1)]) << "wait " << i + 1;
    // Written on the task: its trust code and the result packing, no timeout
    // for a waited run.
    EXPECT_FALSE(task->GetAttribute("TRUST_CODE").isNull());
    EXPECT_EQ(task->GetAttribute("compress_result").toString(), "1");
    EXPECT_TRUE(task->GetAttribute("timeout").isNull());
}

TEST_F(AppServerSession, UnwaitedRunShowsTheStatusUntilTheResultArrives)
{
    // The server waits the run's timeout (1000 ms) before it answers "job
    // started"; 8 steps of 200 ms outlast it.
    StartServer(JobSettings.arg(200));
    InitSession();
    Session.OpenNoBody();
    testkit::TRecordingPollWaits waits(50);
    testkit::TRecordingStatusForms forms; // modal: runs the loop until Close

    INServerTaskPtr task = CompareTask(8);
    const QString result = task->ExecText(false, TaskFlagsDefault);
    EXPECT_TRUE(result.startsWith("<CLIENTUPDATE")) << result.toStdString();
    EXPECT_EQ(task->GetAttribute("timeout").toString(), "1000");
    ASSERT_EQ(forms.Forms.size(), 1u);
    const auto& form = *forms.Forms.front();
    EXPECT_EQ(form.Flags, StatusFlagCancel | StatusFlagHide);
    EXPECT_TRUE(form.Calls.contains("SetInfo:Сравнение файлов")) << form.Calls.join(',').toStdString();
    EXPECT_TRUE(form.ProgressMode);
    EXPECT_EQ(form.Max, 8);
    EXPECT_EQ(form.Calls.first(), "ShowModal");
    EXPECT_EQ(form.Calls.mid(form.Calls.size() - 2), (QStringList{"Hide", "Close"}));
}

TEST_F(AppServerSession, CancelledJobEndsWithTheServersAnswer)
{
    StartServer(JobSettings.arg(300));
    InitSession();
    Session.OpenNoBody();
    testkit::TRecordingPollWaits waits(50);
    testkit::TRecordingStatusForms forms(StatusCancelResult); // "Отмена" at once
    testkit::TRecordingServerDialogs dialogs;

    INServerTaskPtr task = CompareTask(20);
    EXPECT_EQ(task->ExecText(false, TaskFlagsDefault), "");
    ASSERT_TRUE(PumpUntil([&] { return !dialogs.Exceptions.isEmpty(); }));
    EXPECT_EQ(dialogs.Exceptions, QStringList{"Задание отменено."});
    EXPECT_TRUE(Server->LogText().contains("cancel")) << Server->LogText().toStdString();
    // Cancelled at the first step or so, not after all 20 (6 s).
    EXPECT_LT(waits.Waits().size(), 20u);
}

TEST_F(AppServerSession, LostConnectionInAJobIsRetriedOnceTheServerIsBack)
{
    const QString settings = JobSettings.arg(100);
    StartServer(settings);
    const int port = Server->Port();
    InitSession();
    Session.OpenNoBody();

    testkit::TRecordingPollWaits waits(20);
    waits.OnWait = [this](int number) {
        if (number == 2)
            Server->Kill();
    };
    testkit::TRecordingServerDialogs dialogs;
    dialogs.ConfirmAnswers = {true};
    // The user brings the server back and logs in again before answering.
    dialogs.OnConfirm = [&] {
        StartServer(settings, port);
        Session.Close(false);
        Session.OpenNoBody();
    };
    std::vector<std::pair<int32_t, QString>> seen;
    THandlerGuard guard(int64_t(errors::ENError::ServerConnectionLost),
                        [&](const INServerJobPtr& job, const INServerErrorPtr& error, bool& redo) {
                            seen.emplace_back(error->GetCode(), error->GetSourceType());
                            ConnectionLostHandler(job, error, redo);
                        });

    const QString result = CompareTask(10)->Exec();
    EXPECT_TRUE(result.startsWith("<CLIENTUPDATE")) << result.toStdString();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, errors::ENError::ServerConnectionLost);
    EXPECT_EQ(seen[0].second, "exception:");
    EXPECT_EQ(dialogs.Confirmations, QStringList{ConnectionLostQuestion()});
    EXPECT_EQ(Session.InteractiveLockCount(), 0);
}
