// Results and error handling: error texts recognised, an ignorable server
// error ignored once and then always (sent again with its ignore requests),
// warnings and hints shown and removed from the result, batch results.
#include "AppServerSessionFixture.h"

#include "errors/ENError.h"
#include "server/ErrorListDialog.h"
#include "server/NServerErrorIntf.h"
#include "server/NServerResults.h"
#include "server/NServerTask.h"
#include "support/NXmlUtils.h"
#include "testkit/RecordingServerDialogs.h"

using namespace server;
using servertest::AppServerSession;

TEST(ServerErrorText, RecognisedByPrefix)
{
    const struct {
        QString Text;
        bool IsError;
        QString SourceType;
        int32_t Code;
        QString Message;
        bool Ignorable;
        int IgnoreParams;
    } cases[] = {
        {"ZUV-0042: нет данных", true, "ZUV-", 42, "Произошла серверная ошибка\rZUV-0042: нет данных", false, 0},
        {"ZUV-12: x", true, "ZUV-", -1, "Произошла серверная ошибка\rZUV-12: x", false, 0},
        {"zuv-0042: x", false, {}, 0, {}, false, 0},
        {"error:  <ERROR><MESSAGE><![CDATA[m]]></MESSAGE><IGNORE_PARAMS/></ERROR>", true, "error:", -1, "m", true, 0},
        {"exception:<ERROR code=\"5\"><MESSAGE><![CDATA[e]]></MESSAGE><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"41\" "
         "PARAM=\"X\"/><ignore_params CODE=\"1\" PARAM=\"\"/></IGNORE_PARAMS></ERROR>",
         true, "exception:", 5, "e", true, 1},
        {"<CLIENTUPDATE/>", false, {}, 0, {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const INServerErrorPtr error = TryParseServerError(c.Text);
        ASSERT_EQ(error != nullptr, c.IsError);
        if (!error)
            continue;
        EXPECT_EQ(error->GetSourceType(), c.SourceType);
        EXPECT_EQ(error->GetCode(), c.Code);
        EXPECT_EQ(error->GetMessage(), c.Message);
        EXPECT_EQ(error->GetIgnorable(), c.Ignorable);
        EXPECT_EQ(error->GetIgnoreParamCount(), c.IgnoreParams);
        EXPECT_EQ(error->GetResponseData().isEmpty(), c.SourceType != "error:");
    }
}

// ReRaise: an exception caught elsewhere goes on as it is while the error is
// not handled; once handled it is dropped for the silent abort.
TEST(ServerErrorText, ReRaiseRaisesTheExceptionOrTheSilentAbort)
{
    const struct {
        const char* Name;
        bool Given;
        bool Handled;
        const char* Raised; // "" for nothing
    } cases[] = {
        {"no exception", false, false, ""},
        {"no exception, handled", false, true, ""},
        {"not handled", true, false, "given"},
        {"handled", true, true, "abort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const INServerErrorPtr error = TryParseServerError(QStringLiteral("ZUV-0042: нет данных"));
        ASSERT_TRUE(error);
        error->SetHandled(c.Handled);
        std::exception_ptr exception =
            c.Given ? std::make_exception_ptr(errors::ENError(QStringLiteral("given"), -1)) : nullptr;
        QString raised;
        try {
            error->ReRaise(exception);
        } catch (const errors::EAbort&) {
            raised = QStringLiteral("abort");
        } catch (const errors::ENError& e) {
            raised = e.Message();
        }
        EXPECT_EQ(raised, QString::fromLatin1(c.Raised));
        EXPECT_EQ(exception != nullptr, c.Given && !c.Handled);
    }
}

TEST(ServerResultText, WarningsAndHintsAreCollectedOnceAndNumbered)
{
    const TStrippedResult stripped = StripWarningsAndHints(
        "<TASK><A completed=\"true\"><WARNINGS><W>w1</W></WARNINGS><HINTS><H>h</H></HINTS></A>"
        "<B completed=\"true\"><warnings><W>w1</W><W>w2</W></warnings></B></TASK>");
    EXPECT_EQ(stripped.Warnings, "1. w1\r\n2. w2\r\n");
    EXPECT_EQ(stripped.Hints, "h\r\n");
    EXPECT_EQ(support::XmlText(stripped.Document).contains("WARN", Qt::CaseInsensitive), false);
    EXPECT_EQ(ProcessResultText(""), "");
}

TEST_F(AppServerSession, IgnorableErrorIsIgnoredOnceOrAlways)
{
    PublishRelease();
    StartServer();
    InitSession();
    Session.OpenNoBody();
    const struct {
        const char* Name;
        int32_t Answer;
        bool WithParam;
    } cases[] = {{"once", ErrorListIgnore, true}, {"always", ErrorListIgnoreAll, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testkit::TRecordingServerDialogs dialogs;
        dialogs.ErrorListAnswers = {c.Answer};
        INServerTaskPtr task = CompareTask(1, QStringLiteral("NOSUCH"));
        const QString result = task->Exec();
        EXPECT_TRUE(result.startsWith("<CLIENTUPDATE")) << result.toStdString();
        EXPECT_EQ(dialogs.ErrorLists, QStringList{"Ресурс \"NOSUCH\" не входит в опубликованный выпуск."});
        const support::XmlNode ignore = support::GetChildNode(task->GetDoc(), QStringLiteral("ignore_exception"));
        EXPECT_EQ(ignore.Attribute(QStringLiteral("id")), "41");
        EXPECT_EQ(ignore.HasAttribute(QStringLiteral("param")), c.WithParam);
        if (c.WithParam) {
            EXPECT_EQ(ignore.Attribute(QStringLiteral("param")), "NOSUCH");
        }
    }
    // "Нет": handled, nothing sent again, the silent abort.
    testkit::TRecordingServerDialogs dialogs;
    EXPECT_THROW(CompareTask(1, QStringLiteral("NOSUCH"))->Exec(), errors::EAbort);
    EXPECT_EQ(dialogs.ErrorLists.size(), 1);
}

TEST_F(AppServerSession, UnresolvedServerErrorIsRaisedAsENError)
{
    PublishRelease();
    StartServer();
    InitSession();
    Session.OpenNoBody();
    try {
        GetNServerTaskIntf(&Session, 1, QStringLiteral("CLIENTUPDATE"), QStringLiteral("no_such_action"))->Exec();
        ADD_FAILURE() << "no error";
    } catch (const errors::ENError& e) {
        EXPECT_EQ(e.Code(), 21);
        EXPECT_TRUE(e.Msg().startsWith("Действие не поддерживается")) << e.Msg().toStdString();
        EXPECT_TRUE(e.Message().startsWith("<")) << e.Message().toStdString(); // the error document
    }
}

TEST_F(AppServerSession, WarningsAndHintsAreShownAndRemoved)
{
    PublishRelease();
    StartServer(QStringLiteral("[warnings]\nCLIENTUPDATE.get_resource_description=Осторожно\n"
                               "[hints]\nCLIENTUPDATE.get_resource_description=Подсказка\n"));
    InitSession();
    Session.OpenNoBody();
    testkit::TRecordingServerDialogs dialogs;
    const QString raw = GetNServerTaskIntf(&Session, 1, QStringLiteral("CLIENTUPDATE"),
                                           QStringLiteral("get_resource_description"))
                            ->Exec();
    ASSERT_TRUE(raw.contains("WARNINGS")) << raw.toStdString();
    const QString text = ProcessResultText(raw);
    EXPECT_FALSE(text.contains("WARNINGS")) << text.toStdString();
    EXPECT_FALSE(text.contains("HINTS")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("<CLIENTUPDATE")) << text.toStdString();
    ASSERT_EQ(dialogs.Shown.size(), 2u);
    EXPECT_EQ(dialogs.Shown[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(dialogs.Shown[0].Message, "Осторожно\r\n");
    EXPECT_EQ(dialogs.Shown[0].Buttons, mbOK);
    EXPECT_EQ(dialogs.Shown[1].Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(dialogs.Shown[1].Message, "Подсказка\r\n");
}

TEST_F(AppServerSession, BatchFailureKeepsTheUnfinishedSubTasks)
{
    PublishRelease();
    StartServer();
    InitSession();
    Session.OpenNoBody();
    testkit::TRecordingServerDialogs dialogs;
    dialogs.ErrorListAnswers = {ErrorListIgnore};
    const support::XmlNode root = support::NewXMLRoot(QStringLiteral("TASK"));
    const QString subTasks[] = {"<CLIENTUPDATE action=\"get_resource_description\"/>",
                                "<CLIENTUPDATE action=\"compare_files\"><RESOURCE><RESOURCE NAME=\"NOSUCH\"/>"
                                "</RESOURCE><FILE/></CLIENTUPDATE>",
                                "<CLIENTUPDATE action=\"get_resource_description\"/>"};
    for (const QString& sub : subTasks)
        root.AppendChild(support::LoadXMLRoot(sub));
    INServerTaskPtr task = GetNServerTaskIntf(&Session, root);
    const QString result = task->Exec();
    // The first sub-task, completed before the failure, is not sent again:
    // the second run answers for the other two, which then leave the
    // document as well.
    EXPECT_EQ(result.count("completed=\"true\""), 2) << result.toStdString();
    EXPECT_EQ(task->GetXML().count("<CLIENTUPDATE"), 0) << task->GetXML().toStdString();
    EXPECT_TRUE(task->GetXML().contains("ignore_exception")) << task->GetXML().toStdString();
    EXPECT_EQ(dialogs.ErrorLists.size(), 1);
}
