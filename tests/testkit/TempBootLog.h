// Points the boot log (the application-data folder) at a fresh temporary
// folder for the lifetime of the object, and back afterwards. Main thread
// only; tests only.
#pragma once

#include "support/BootLog.h"
#include "support/ProcessSettings.h"
#include "testkit/TempDir.h"

#include <QFile>

namespace testkit {

class TempBootLog {
public:
    TempBootLog() : FOld(qgetenv("XDG_DATA_HOME")), FHad(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", FDir.File(QStringLiteral("data")).toUtf8());
        support::ResetProcessSettings();
        support::InitBootLog();
    }
    ~TempBootLog()
    {
        if (FHad)
            qputenv("XDG_DATA_HOME", FOld);
        else
            qunsetenv("XDG_DATA_HOME");
        support::ResetProcessSettings();
    }
    TempBootLog(const TempBootLog&) = delete;
    TempBootLog& operator=(const TempBootLog&) = delete;

    QByteArray Text() const
    {
        QFile file(support::BootLogFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    TempDir FDir;
    QByteArray FOld;
    bool FHad;
};

} // namespace testkit
