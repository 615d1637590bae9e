/*
 * Holds the changeable settings in one lazily created static record. Each getter returns a
 * reference into it and each setter overwrites one field. MainExeName, HelpDir and HelpFileName
 * are separate constant statics, so ResetProcessSettings leaves them as they are. BaseRegRoot is
 * rebuilt from AppName on every call, so it follows SetAppName, while RegRoot keeps whatever was
 * last set.
 */
#include "support/ProcessSettings.h"

namespace support {

namespace {

struct TProcessSettings {
    QString AppName = QStringLiteral("ClientUpdater");
    QString InstancePrefix;
    QString RegName;
    QString RegRoot = QStringLiteral("\\Software\\Tesmar\\ClientUpdater\\");
    QString LogPrefix;
    QString IniFileName;
    bool ProgressWindowsAllowed = false;
    QString ApplicationTitle = QStringLiteral("Обновление клиентской части");
};

// A function-local static is built on the first call, so a static initialiser in another file that
// reads a setting still finds the record constructed.
TProcessSettings& Settings()
{
    static TProcessSettings settings;
    return settings;
}

} // namespace

// A caller that keeps the returned reference sees later setter and reset writes, because the
// reference points into the shared record.
const QString& AppName() { return Settings().AppName; }
void SetAppName(const QString& value) { Settings().AppName = value; }

const QString& MainExeName()
{
    static const QString name = QStringLiteral("MainController.exe");
    return name;
}

const QString& InstancePrefix() { return Settings().InstancePrefix; }
void SetInstancePrefix(const QString& value) { Settings().InstancePrefix = value; }

const QString& RegName() { return Settings().RegName; }
void SetRegName(const QString& value) { Settings().RegName = value; }

const QString& RegRoot() { return Settings().RegRoot; }
void SetRegRoot(const QString& value) { Settings().RegRoot = value; }
QString BaseRegRoot() { return QStringLiteral("\\Software\\Tesmar\\") + AppName() + u'\\'; }

const QString& LogPrefix() { return Settings().LogPrefix; }
void SetLogPrefix(const QString& value) { Settings().LogPrefix = value; }

const QString& IniFileName() { return Settings().IniFileName; }
void SetIniFileName(const QString& value) { Settings().IniFileName = value; }

const QString& HelpDir()
{
    static const QString dir = QStringLiteral("\\Help\\");
    return dir;
}

const QString& HelpFileName()
{
    static const QString name;
    return name;
}

bool ProgressWindowsAllowed() { return Settings().ProgressWindowsAllowed; }
void SetProgressWindowsAllowed(bool value) { Settings().ProgressWindowsAllowed = value; }

const QString& ApplicationTitle() { return Settings().ApplicationTitle; }
void SetApplicationTitle(const QString& value) { Settings().ApplicationTitle = value; }

void ResetProcessSettings() { Settings() = TProcessSettings(); }

// Example: ("A", "B") gives "A_B", ("", "B") gives "B", and two empty parts give empty text.
QString JoinNonEmpty(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + u'_' + second;
}

} // namespace support
