// Points the boot log (the application-data folder) at a fresh temporary
// folder for the lifetime of the object, starting from the initial process
// settings; afterwards the data folder's variable (DataHome.h) is as it was, the process settings are
// the initial ones again and the boot log is set up anew for the folder of
// before. Main thread only; tests only.
#pragma once

#include "support/BootLog.h"
#include "support/ProcessSettings.h"
#include "testkit/DataHome.h"
#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QFile>

namespace testkit {

class TempBootLog {
public:
    TempBootLog()
    {
        support::ResetProcessSettings();
        support::InitBootLog();
    }
    TempBootLog(const TempBootLog&) = delete;
    TempBootLog& operator=(const TempBootLog&) = delete;

    QByteArray Text() const
    {
        QFile file(support::BootLogFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    // Last out: runs once the variable is back.
    struct TBootLogAgain {
        TBootLogAgain() = default;
        TBootLogAgain(const TBootLogAgain&) = delete;
        TBootLogAgain& operator=(const TBootLogAgain&) = delete;
        ~TBootLogAgain()
        {
            support::ResetProcessSettings();
            try {
                support::InitBootLog();
            } catch (...) {
                // No application-data folder: the log resolves it on first use.
            }
        }
    } FAgain;
    TempDir FDir;
    TScopedEnv FEnv{kDataHomeVariable, FDir.File(QStringLiteral("data")).toUtf8()};
};

} // namespace testkit
