// A program for the job poller tests: logs in anonymously at the server named
// by the first argument (HTTP), starts an unwaited comparison job with a
// status callable, waits for its first status, and then, by the second
// argument, either cancels the job and waits for its result ("cancel") or
// returns from main at once with the job still polled ("leave"). What it
// sees goes to standard error, one line each: "status <done>/<total>",
// "result <text>", "end". The process must end in both cases; the job's
// poller is the only thing that could keep it alive.
#include "server/NServer.h"
#include "server/NServerJob.h"
#include "support/IniFile.h"
#include "support/NXmlUtils.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdio>

namespace {

void Say(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        Say(QStringLiteral("usage: job_exit_probe <server url> cancel|leave"));
        return 2;
    }
    try {
        const auto ini = support::TMemIniFile::FromText(QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=")
                                                        + args[1] + u'\n');
        // The session lives to the very end of the process (it is never
        // freed, so no logout at exit meets the end of the TLS library).
        server::TNServer& session = *new server::TNServer;
        session.Init(&ini);
        session.OpenNoBody();

        support::XmlNode root = support::NewXMLRoot(QStringLiteral("CLIENTUPDATE"));
        root.SetAttribute(QStringLiteral("action"), QStringLiteral("compare_files"));
        root.AppendElement(QStringLiteral("RESOURCE"));
        const support::XmlNode files = root.AppendElement(QStringLiteral("FILE"));
        for (int i = 0; i < 3; ++i) {
            const support::XmlNode file = files.AppendElement(QStringLiteral("FILE"));
            file.SetAttribute(QStringLiteral("NAME"), QStringLiteral("CLIENT%1.BPL").arg(i));
            file.SetAttribute(QStringLiteral("SIZE"), QStringLiteral("1"));
        }
        std::atomic<int> statuses{0};
        bool delivered = false;
        server::INServerJobPtr job = server::NewServerJob(&session, root, server::JobFlagSubmitInCaller);
        job->SetStatusProc([&](const server::TNServerJobStatus& status) {
            Say(QStringLiteral("status %1/%2").arg(status.globalCompletionStatus).arg(status.globalWorkAmount));
            ++statuses;
        });
        job->Execute(false, [&](const server::INServerJobPtr& done, bool&) {
            Say(QStringLiteral("result ") + done->GetResultData());
            delivered = true;
        });
        while (job->IsRunning() && statuses == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (args[2] == QStringLiteral("cancel")) {
            job->Cancel();
            while (!delivered)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    } catch (const std::exception& e) {
        Say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 1;
    }
    Say(QStringLiteral("end"));
    return 0;
}
