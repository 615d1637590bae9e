// Task exchange through the session, task and job layers against the
// reference application server on loopback, and the main thread while a long
// job is polled.
//
// 1. The same task document (a comparison of a 200-file client list) sent N
//    times through GetNServerTaskIntf(...)->Exec() — task document, job,
//    result check, callables — and N times as the bare transport exchange
//    (TfxHTTPConnection::ProcessJob of the document's text) on the same
//    connection. Reports both rates and the ratio (goal: at most 1.2).
// 2. A job of about 30 seconds (30 steps of 1 s on the server) run unwaited
//    with its status callable while the main thread runs its event loop with
//    a 1 ms timer; reports the longest gap between two timer ticks (the
//    longest main-thread stall) and the number of status queries.
//
// Usage: bench_task_exchange [exchanges=500] [job_seconds=30]
#include "BenchUtil.h"
#include "server/HttpConnection.h"
#include "server/NServer.h"
#include "server/NServerTask.h"
#include "support/IniFile.h"
#include "support/NXmlUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

struct TServer {
    QProcess Process;
    int Port = 0;

    TServer(const QString& release, int stepDelayMs)
    {
        Process.setProgram(QStringLiteral(UPDATER_APPSERVER_PATH));
        QStringList args{"--port",    "0",
                         "--release", release,
                         "--set",     "server.log_requests=false",
                         "--set",     "jobs.large_compare=100000"};
        if (stepDelayMs > 0)
            args << "--set"
                 << "jobs.background=CLIENTUPDATE.compare_files"
                 << "--set" << QStringLiteral("jobs.step_delay_ms=%1").arg(stepDelayMs);
        Process.setArguments(args);
        Process.start();
        QByteArray out;
        while (!out.contains('\n') && Process.waitForReadyRead(10000))
            out += Process.readAllStandardOutput();
        const int at = out.indexOf("PORT=");
        Port = at < 0 ? 0 : out.mid(at + 5, out.indexOf('\n', at) - at - 5).trimmed().toInt();
        if (Port <= 0) {
            std::fprintf(stderr, "appserver did not start\n");
            std::exit(2);
        }
    }
    ~TServer()
    {
        Process.terminate();
        Process.waitForFinished(5000);
    }
};

server::INServerTaskPtr CompareTask(server::TNServer& session, int files)
{
    auto task = server::GetNServerTaskIntf(&session, 1, QStringLiteral("CLIENTUPDATE"),
                                           QStringLiteral("compare_files"));
    task->GetDoc().AppendElement(QStringLiteral("RESOURCE"));
    const support::XmlNode list = task->GetDoc().AppendElement(QStringLiteral("FILE"));
    for (int i = 0; i < files; ++i) {
        const support::XmlNode file = list.AppendElement(QStringLiteral("FILE"));
        file.SetAttribute(QStringLiteral("NAME"), QStringLiteral("FORMS\\FORM%1.DFM").arg(i));
        file.SetAttribute(QStringLiteral("SIZE"), QString::number(1000 + i));
        file.SetAttribute(QStringLiteral("CRC"), QString::number(12345 + i));
    }
    return task;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : 500;
    const int jobSeconds = argc > 2 ? std::atoi(argv[2]) : 30;

    QTemporaryDir release;
    QFile main(release.filePath(QStringLiteral("MAINCONTROLLER.EXE")));
    main.open(QIODevice::WriteOnly);
    main.write("main");
    main.close();

    {
        // Step delay 0: a comparison answers at once (no job).
        TServer srv(release.path(), 0);
        const auto ini = support::TMemIniFile::FromText(
            QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=http://127.0.0.1:%1/\n").arg(srv.Port));
        server::TNServer session;
        session.Init(&ini);
        session.OpenNoBody();
        server::INServerTaskPtr task = CompareTask(session, 200);
        task->Exec(); // writes TRUST_CODE and compress_result: the body both ways send
        const QString body = task->GetXML();
        server::INServerConnectionPtr transport = session.Connection();

        const double layered = bench::Best(3, [&] {
            for (int i = 0; i < exchanges; ++i)
                server::GetNServerTaskIntf(&session, support::LoadXMLRoot(body))->Exec();
        });
        const double bare = bench::Best(3, [&] {
            for (int i = 0; i < exchanges; ++i)
                transport->ProcessJob(body, session.ClientCompression());
        });
        std::printf("task exchange (%d x %lld-byte document): layers %.1f/s, bare transport %.1f/s, ratio %.3f\n",
                    exchanges, static_cast<long long>(body.toUtf8().size()), exchanges / layered, exchanges / bare,
                    layered / bare);
        session.Close(false);
    }

    {
        TServer srv(release.path(), 1000);
        const auto ini = support::TMemIniFile::FromText(
            QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=http://127.0.0.1:%1/\n").arg(srv.Port));
        server::TNServer session;
        session.Init(&ini);
        session.OpenNoBody();
        bool done = false;
        int statuses = 0;
        qint64 longest = 0, last = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.start();
        server::INServerTaskPtr task = CompareTask(session, jobSeconds);
        server::INServerJobPtr job = task->ExecData(
            false, server::TaskFlagShowStatus, [&](const QString&, const server::INServerErrorPtr&) { done = true; });
        job->SetStatusProc([&](const server::TNServerJobStatus&) { ++statuses; });
        last = clock.elapsed();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("%d-second job: %.1f s, %d status queries, longest main-thread stall %lld ms\n", jobSeconds,
                    clock.elapsed() / 1000.0, statuses, static_cast<long long>(longest));
        session.Close(false);
    }
    return 0;
}
