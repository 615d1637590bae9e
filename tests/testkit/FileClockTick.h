// Waits until the file system's clock has passed a change time: a file
// written in `folder` now gets a later change time than `changeTimeNs`
// (platform/FileIdentity.h). File times come from a coarse clock, so two
// changes close together may carry one time; a test that needs them told
// apart by time waits here in between. No upper bound: a slow machine only
// waits longer. Tests only.
#pragma once

#include "platform/FileIdentity.h"

#include <QFile>
#include <QThread>

#include <cstdint>

namespace testkit {

inline void WaitForFileClockTick(const QString& folder, int64_t changeTimeNs)
{
    const QString probe = folder + QStringLiteral("/clock-tick.probe");
    for (;;) {
        QFile file(probe);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("tick");
        file.close();
        const std::optional<platform::TFileIdentity> id = platform::FileIdentityOf(probe);
        if (id && id->ChangeTimeNs > changeTimeNs)
            break;
        QThread::msleep(1);
    }
    QFile::remove(probe);
}

} // namespace testkit
