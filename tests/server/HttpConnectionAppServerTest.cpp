// The HTTP transport against the real reference application server on
// 127.0.0.1: an anonymous login through each request form, the session id
// bound to the following requests, and refusal once it is unbound.
#include "server/HttpConnection.h"

#include "support/IniFile.h"
#include "support/XmlRawText.h"
#include "testkit/AppServerProcess.h"
#include "testkit/QtPrinters.h"
#include "testkit/TempDir.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace server;

namespace {

// A task document as the client writes it: TRUST_CODE is the lower-case hex
// MD5 of the task name followed by the action.
QString Task(const QString& name, const QString& action, const QString& attributes = {})
{
    const QByteArray trust = QCryptographicHash::hash((name + action).toUtf8(), QCryptographicHash::Md5).toHex();
    return QStringLiteral("<%1 action=\"%2\" %3 TRUST_CODE=\"%4\" compress_result=\"0\"/>")
        .arg(name, action, attributes, QString::fromLatin1(trust));
}

} // namespace

TEST(HttpConnectionAppServer, LogsInAsNobodyAndBindsTheSession)
{
    testkit::TempDir release;
    release.Write("MAINCONTROLLER.EXE", "main");
    testkit::AppServerProcess server(QStringLiteral(UPDATER_APPSERVER_PATH),
                                     {QStringLiteral("--release"), release.Path()});
    ASSERT_TRUE(server.Started());
    const auto ini = support::TMemIniFile::FromText("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + server.Url() + "\n");
    TfxHTTPConnection connection(&ini);

    const QString login = Task("SESSIONPROVIDER", "authentication",
                               "LOGIN=\"nobody\" PASSWORD=\"ver3:D41D8CD98F00B204E9800998ECF8427E\" "
                               "BUDGET_ID=\"0\" CURDATE=\"2026-03-04\"");
    const struct {
        const char* Form;
        bool Compress;
        QString Task;
    } cases[] = {
        {"form", false, login},
        {"binary", true, login},
        // Above 8192 bytes the binary body goes packed.
        {"packed binary", true, login.left(login.size() - 2) + " PAD=\"" + QString(9000, u'p') + "\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Form);
        const QString reply = connection.ProcessJob(c.Task, c.Compress);
        ASSERT_FALSE(reply.startsWith("error:")) << reply.toStdString();
        const qint64 session = support::ExtractVal(reply, "SESSION_ID=\"", "\"").toLongLong();
        ASSERT_GT(session, 0) << reply.toStdString();

        connection.SetSessionID(session);
        const QString description = Task("CLIENTUPDATE", "get_resource_description");
        const QString published = connection.ProcessJob(description, c.Compress);
        EXPECT_FALSE(published.startsWith("error:")) << published.toStdString();

        connection.Disconnect();
        const QString refused = connection.ProcessJob(description, c.Compress);
        EXPECT_TRUE(refused.startsWith("error:")) << refused.toStdString();
        EXPECT_TRUE(refused.contains("code=\"8\"")) << refused.toStdString();
    }
}
