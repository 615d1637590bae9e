// Server jobs and tasks against the real reference application server: the
// poll intervals of a job that outlives many of them, the status window of
// an unwaited run, a cancelled job, and a server killed in the middle of a
// job, whose lost connection reaches its handler and is retried once the
// server is back; the TRUST_CODE of a task; the pollers of a job the server
// never finishes, which end on cancel and at the end of a client process;
// Wait with a status callable.
#include "AppServerSessionFixture.h"

#include "errors/ENError.h"
#include "server/NServerErrorHandlers.h"
#include "server/NServerJob.h"
#include "server/NServerTask.h"
#include "testkit/RecordingPollWaits.h"
#include "testkit/RecordingServerDialogs.h"
#include "testkit/RecordingStatusForm.h"
#include "testkit/ChildRun.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <openssl/evp.h>

#include <utility>
#include <vector>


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

// The MD5 digest of the bytes as lower-case hexadecimal, by OpenSSL's EVP.
QString Md5LowerHex(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &size, EVP_md5(), nullptr), 1);
    static const char Hex[] = "0123456789abcdef";
    QString text;
    for (unsigned int i = 0; i < size; ++i) {
        text += QLatin1Char(Hex[digest[i] >> 4]);
        text += QLatin1Char(Hex[digest[i] & 15]);
    }
    return text;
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

// TRUST_CODE: the lower-case MD5 of the root's name and the values of action,
// ID, VERSION, DOCUMENT_ID, DOCUMENTCLASS_ID and ref_name in this order
// (missing ones add nothing, others are not part of it), whatever order the
// document has them in; the server takes the task.
TEST_F(AppServerSession, TrustCodeCoversTheNameAndTheListedAttributesInOrder)
{
    StartServer();
    InitSession();
    Session.OpenNoBody();
    using TAttributes = std::vector<std::pair<QString, QString>>;
    const struct {
        const char* Name;
        QString Root;
        TAttributes Attributes; // in document order
        QByteArray Digested;
    } cases[] = {
        {"all six, written in another order, and others",
         "REFERENCE",
         {{"ref_name", "Справочник"},
          {"DOCUMENTCLASS_ID", "77"},
          {"comment", "not covered"},
          {"DOCUMENT_ID", "5001"},
          {"VERSION", "3"},
          {"ID", "42"},
          {"action", "get_description"},
          {"timeout", "5"}},
         (QStringLiteral("REFERENCE") + "get_description" + "42" + "3" + "5001" + "77" + "Справочник").toUtf8()},
        {"some missing", "CLIENTUPDATE", {{"VERSION", "2.1"}, {"action", "get_resource_description"}},
         "CLIENTUPDATEget_resource_description2.1"},
        {"letter case of the names counts", "CLIENTUPDATE",
         {{"action", "get_resource_description"}, {"id", "9"}, {"Version", "8"}},
         "CLIENTUPDATEget_resource_description"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        support::XmlNode root = support::XmlNode::NewDocument().AppendElement(c.Root);
        for (const auto& [name, value] : c.Attributes)
            root.SetAttribute(name, value);
        QString result;
        Session.ExecJob(root, true, [&](const INServerJobPtr& job, bool&) { result = job->GetResultData(); });
        const QString code = root.Attribute(QStringLiteral("TRUST_CODE"));
        EXPECT_EQ(code, Md5LowerHex(c.Digested));
        EXPECT_EQ(code, code.toLower());
        EXPECT_EQ(code.size(), 32);
        // The server found the code right: whatever it answers, it is not
        // the refusal of a wrong TRUST_CODE.
        EXPECT_FALSE(result.contains("TRUST_CODE")) << result.toStdString();
    }
    EXPECT_FALSE(Server->LogText().contains("wrong TRUST_CODE")) << Server->LogText().toStdString();
}

// A job the server never finishes (it takes the cancel request and goes on)
// in a real client process: cancelled, its poller gives it up and the result
// arrives; left running, the process still ends when main returns. The
// bound only tells "ends" from "hangs for ever".
TEST_F(AppServerSession, PollersOfAJobTheServerNeverFinishesEnd)
{
    PublishRelease();
    StartServer(QStringLiteral("[jobs]\nbackground=CLIENTUPDATE.compare_files\nhold=1\n"));
    const struct {
        const char* Mode;
        const char* Seen;
    } cases[] = {
        {"cancel", "result exception:<ERROR code=\"-1\"><MESSAGE><![CDATA[Задание отменено.]]></MESSAGE></ERROR>"},
        {"leave", "status "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        testkit::TempDir work;
        const QString errors = work.File(QStringLiteral("stderr.txt"));
        const testkit::TChildRun run = testkit::RunChild(
            QStringLiteral(UPDATER_JOB_EXIT_PROBE_PATH), {Server->Url(), QString::fromLatin1(c.Mode)},
            QProcessEnvironment::systemEnvironment(), work.Path(), errors, 180000);
        QFile file(errors);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Standard error is in text mode on Windows: each "\n" comes as "\r\n".
        const QByteArray text = file.readAll().replace("\r\n", "\n");
        ASSERT_TRUE(run.Started);
        EXPECT_TRUE(run.Finished) << text.toStdString();
        EXPECT_EQ(run.Code, 0) << text.toStdString();
        EXPECT_TRUE(text.contains(c.Seen)) << text.toStdString();
        EXPECT_TRUE(text.contains("status ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("end\n")) << text.toStdString();
    }
    EXPECT_TRUE(Server->LogText().contains("cancel requested")) << Server->LogText().toStdString();
}

// Wait on the main thread for an unwaited job with a status callable: the
// poller's status hand-overs are served inside Wait, which returns once the
// job is done.
TEST_F(AppServerSession, WaitServesTheStatusCallableOfAnUnwaitedJob)
{
    // 8 steps of 200 ms outlast the run's timeout, so the job is polled.
    StartServer(JobSettings.arg(200));
    InitSession();
    Session.OpenNoBody();
    testkit::TRecordingPollWaits waits(50);

    INServerTaskPtr task = CompareTask(8);
    int statuses = 0;
    QString result;
    INServerJobPtr job = NewServerJob(&Session, task->GetDoc(), JobFlagSubmitInCaller);
    job->SetStatusProc([&](const TNServerJobStatus&) { ++statuses; });
    job->Execute(false, [&](const INServerJobPtr& done, bool&) { result = done->GetResultData(); });
    ASSERT_TRUE(job->IsRunning());
    job->Wait();
    EXPECT_FALSE(job->IsRunning());
    EXPECT_GT(statuses, 0);
    EXPECT_TRUE(job->GetResultData().startsWith("<CLIENTUPDATE")) << job->GetResultData().toStdString();
    // The result callable still comes through the event loop.
    ASSERT_TRUE(PumpUntil([&] { return !result.isEmpty(); }));
    EXPECT_EQ(result, job->GetResultData());
}
