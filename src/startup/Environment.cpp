/*
 * Sets up the process-wide settings: the ini file name from "/INI", then the instance prefix,
 * registry name, versioned registry root and log prefix, then the fixed C locale and the help file
 * path. InitEnvironment must run before anything reads RegRoot, and it sets RegName before
 * MakeRegRoot uses it. The help path lives in a function-local static that InitApplicationSettings
 * fills and ApplicationHelpFile reads.
 */
#include "startup/Environment.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "support/CmdLineSwitches.h"
#include "support/FileVersionInfo.h"
#include "support/ProcessSettings.h"
#include "update/NormalizePath.h"

#include <QLocale>

namespace startup {

namespace {

QString& HelpFileValue()
{
    // This stays empty until InitApplicationSettings finds a help file name.
    static QString value;
    return value;
}

// For example, 12 and 3 give "12.3".
QString VersionText(quint32 major, quint32 minor) { return QStringLiteral("%1.%2").arg(major).arg(minor); }

// The client's main executable as it lies on disk: the folder as given, the
// file name matched ignoring case (the folder comes from Windows).
QString ResolveMainExe(const QString& AMainExePath)
{
    const QString path = update::NormalizePath(AMainExePath);
    const qsizetype slash = path.lastIndexOf(u'\\');
    // The path is returned as normalised when it has no backslash, only a leading one, or ends in
    // one, since there is then no folder or no file name to split. "C:\App\Main.exe" splits into
    // "C:\App" and "Main.exe".
    if (slash <= 0 || slash + 1 >= path.size())
        return path;
    return platform::ResolvePathNoCase(path.left(slash), path.mid(slash + 1));
}

} // namespace

void InitIniFileName()
{
    support::SetIniFileName(support::GetSwitchValue(QStringLiteral("/INI"),
                                                    platform::ExecutableFolder() + QString::fromUtf16(DefaultIniName)));
}

QString MakeRegRoot(const QString& version, const QString& regName)
{
    const QString base = support::BaseRegRoot();
    // An empty leaf yields the base alone, with no extra backslash. Otherwise exactly one
    // backslash follows the leaf.
    const QString leaf = version.isEmpty() ? regName : support::JoinNonEmpty(version, regName);
    return leaf.isEmpty() ? base : base + leaf + u'\\';
}

void InitEnvironment(const QString& AMainExePath)
{
    // The prefix is set first because RegName is joined from it.
    support::SetInstancePrefix(support::GetSwitchValue(QStringLiteral("/PREFIX")));
    support::SetRegName(
        support::JoinNonEmpty(support::InstancePrefix(), support::GetSwitchValue(QStringLiteral("/REGNAME"))));

    support::TFileVersionInfo info;
    info.Init(ResolveMainExe(AMainExePath));
    platform::TVSFixedFileInfo fixed;
    // The high word of dwFileVersionMS is the major version and the low word the minor. For
    // example, 0x000C0003 gives "12.3".
    if (!AMainExePath.isEmpty() && info.GetFixedInfo(fixed)) {
        const quint32 major = fixed.dwFileVersionMS >> 16;
        const quint32 minor = fixed.dwFileVersionMS & 0xFFFFu;
        support::SetRegRoot(MakeRegRoot(VersionText(major, minor), support::RegName()));

        platform::TRegistry reg;
        reg.SetRootKey(platform::RegRoot::CurrentUser);
        // The minor != 0 and minor > 1 guards keep the unsigned subtractions from wrapping. For
        // 12.3 with no key, 12.2 is tried, then 12.1. For 12.1 only 12.0 is tried.
        if (!reg.KeyExists(support::RegRoot()) && minor != 0) {
            QString old = MakeRegRoot(VersionText(major, minor - 1), support::RegName());
            if (!reg.KeyExists(old) && minor > 1)
                old = MakeRegRoot(VersionText(major, minor - 2), support::RegName());
            reg.CopyKey(old, support::RegRoot()); // nothing happens when old is missing
        }
    } else {
        // Without a version, the root depends on the registry name alone.
        support::SetRegRoot(MakeRegRoot(QString(), support::RegName()));
    }

    support::SetLogPrefix(support::InstancePrefix());
}

void InitApplicationSettings()
{
    // Numbers print the same whatever the system's regional settings say:
    // '.' as the decimal separator and no digit grouping. Dates and times use
    // the fixed forms of support::DateTime.
    QLocale fixed = QLocale::c();
    // QLocale::c() already uses '.' as decimal separator. Omitting group separators makes 1234567
    // print as "1234567".
    fixed.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(fixed);

    if (!support::HelpFileName().isEmpty()) {
        // The folder is chopped the same way as for the client executable, then HelpDir and
        // HelpFileName are appended and the result is converted with QtPath.
        QString folder = platform::EnginePath(platform::ExecutableFolder());
        while (folder.endsWith(u'\\'))
            folder.chop(1);
        HelpFileValue() = platform::QtPath(folder + support::HelpDir() + support::HelpFileName());
    }
}

const QString& ApplicationHelpFile() { return HelpFileValue(); }

// Only the exact text "1" counts; "true" or " 1" do not.
bool IsDeveloper() { return platform::GetEnv(QStringLiteral("developer")) == QLatin1String("1"); }

} // namespace startup
