/*
 * Decides whether a person can see windows, trying the cheapest check first, and stands in for
 * message boxes when no one can: each box becomes a boot log line and a stderr line, and is
 * answered with its default button.
 */
#include "startup/Unattended.h"

#include "platform/DisplayServer.h"
#include "platform/Folders.h"
#include "platform/InteractiveDesktop.h"
#include "support/BootLog.h"

#include <cstdio>

namespace startup {

TAttendance Attendance()
{
    const QString platformName = platform::GetEnv(QStringLiteral("QT_QPA_PLATFORM"));
    if (platformName.startsWith(QLatin1String("offscreen")) || platformName.startsWith(QLatin1String("minimal")))
        return TAttendance::WindowlessPlatform;
    if (!platform::HasInteractiveDesktop())
        return TAttendance::NoDesktop;
    if (!platform::DisplayServerReachable())
        return TAttendance::DisplayUnreachable;
    return TAttendance::Attended;
}

// Each call runs Attendance again, display connection included.
bool IsUnattended() { return Attendance() != TAttendance::Attended; }

int TUnattendedMessageBoxHost::ShowMessageBox(const QString& caption, const QString& text, int flags)
{
    support::WriteBootLog(QStringLiteral("Message box: ") + text);
    // Only stderr gets the caption, e.g. "Error: x".
    const QByteArray out = (caption + QStringLiteral(": ") + text + u'\n').toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
    return support::DefaultButton(flags);
}

} // namespace startup
