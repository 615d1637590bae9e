// The reference server (apps/appserver) of a benchmark: started on
// 127.0.0.1 publishing a release folder with the one resource "ALL" (every
// file), and the global session opened anonymously on it. Main thread only.
#pragma once

#include "server/NServer.h"
#include "support/IniFile.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QProcess>
#include <QString>

namespace bench {

inline const QString kAllFilesDescription = QStringLiteral(
    R"(<RESOURCELIST><RESOURCE><RESOURCE NAME="ALL" REQUIRED="1"><ITEM><ITEM PATH="*\*\*"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>)");

// Starts the server on `release` with its files in `work` (resources.xml,
// server.ini, server.log: it logs every request, to a file, so a full pipe
// never stops it); `releaseSettings` goes into its [release] section as it
// stands. Returns the port, 0 when the server did not start.
inline int StartAppServer(QProcess& server, const QString& work, const QString& release,
                          const QByteArray& releaseSettings = {})
{
    QFile resources(work + "/resources.xml");
    resources.open(QIODevice::WriteOnly);
    resources.write(kAllFilesDescription.toUtf8());
    resources.close();
    QFile ini(work + "/server.ini");
    ini.open(QIODevice::WriteOnly);
    ini.write("[release]\nfolder=" + release.toUtf8() + "\nresource_description=" + work.toUtf8() + "/resources.xml\n"
              + releaseSettings + "[server]\nlisten=127.0.0.1\n");
    ini.close();
    server.setStandardErrorFile(work + "/server.log");
    server.start(QStringLiteral(UPDATER_APPSERVER_PATH), {"--config", work + "/server.ini", "--port", "0"});
    QByteArray out;
    while (!out.contains("PORT=") && server.waitForReadyRead(10000))
        out += server.readAllStandardOutput();
    return out.contains("PORT=") ? out.mid(out.indexOf("PORT=") + 5).trimmed().toInt() : 0;
}

// The global session, opened anonymously on the server, for the whole run.
class TBenchSession {
public:
    explicit TBenchSession(const QString& url)
    {
        const auto ini = support::TMemIniFile::FromText("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=" + url + "\n");
        FSession.Init(&ini);
        FSession.OpenNoBody();
        server::SetGlobalSession(&FSession);
    }
    ~TBenchSession() { server::SetGlobalSession(nullptr); }

private:
    server::TNServer FSession;
};

} // namespace bench
