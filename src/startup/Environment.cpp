#include "startup/Environment.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "startup/CmdLineSwitches.h"
#include "startup/FileVersionInfo.h"
#include "startup/ProcessSettings.h"
#include "update/NormalizePath.h"

#include <QLocale>

namespace startup {

namespace {

QString& HelpFileValue()
{
    static QString value;
    return value;
}

QString VersionText(quint32 major, quint32 minor) { return QStringLiteral("%1.%2").arg(major).arg(minor); }

// The client's main executable as it lies on disk: the folder as given, the
// file name matched ignoring case (the folder comes from Windows).
QString ResolveMainExe(const QString& AMainExePath)
{
    const QString path = update::NormalizePath(AMainExePath);
    const qsizetype slash = path.lastIndexOf(u'\\');
    if (slash <= 0 || slash + 1 >= path.size())
        return path;
    return platform::ResolvePathNoCase(path.left(slash), path.mid(slash + 1));
}

} // namespace

void InitIniFileName()
{
    SetIniFileName(GetSwitchValue(QStringLiteral("/INI"),
                                  platform::ExecutableFolder() + QString::fromUtf16(DefaultIniName)));
}

QString MakeRegRoot(const QString& version, const QString& regName)
{
    const QString base = BaseRegRoot();
    const QString leaf = version.isEmpty() ? regName : JoinNonEmpty(version, regName);
    return leaf.isEmpty() ? base : base + leaf + u'\\';
}

void InitEnvironment(const QString& AMainExePath)
{
    SetInstancePrefix(GetSwitchValue(QStringLiteral("/PREFIX")));
    SetRegName(JoinNonEmpty(InstancePrefix(), GetSwitchValue(QStringLiteral("/REGNAME"))));

    TFileVersionInfo info;
    info.Init(ResolveMainExe(AMainExePath));
    platform::TVSFixedFileInfo fixed;
    if (!AMainExePath.isEmpty() && info.GetFixedInfo(fixed)) {
        const quint32 major = fixed.dwFileVersionMS >> 16;
        const quint32 minor = fixed.dwFileVersionMS & 0xFFFFu;
        SetRegRoot(MakeRegRoot(VersionText(major, minor), RegName()));

        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_CURRENT_USER);
        if (!reg.KeyExists(RegRoot()) && minor != 0) {
            QString old = MakeRegRoot(VersionText(major, minor - 1), RegName());
            if (!reg.KeyExists(old) && minor > 1)
                old = MakeRegRoot(VersionText(major, minor - 2), RegName());
            reg.CopyKey(old, RegRoot()); // nothing happens when old is missing
        }
    } else {
        SetRegRoot(MakeRegRoot(QString(), RegName()));
    }

    SetLogPrefix(InstancePrefix());
}

void InitApplicationSettings()
{
    // Numbers print the same whatever the system's regional settings say:
    // '.' as the decimal separator and no digit grouping. Dates and times use
    // the fixed forms of support::DateTime.
    QLocale fixed = QLocale::c();
    fixed.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(fixed);

    if (!HelpFileName().isEmpty()) {
        QString folder = platform::ExecutableFolder();
        while (folder.endsWith(u'/'))
            folder.chop(1);
        QString help = folder + HelpDir() + HelpFileName();
        help.replace(u'\\', u'/');
        HelpFileValue() = help;
    }
}

const QString& ApplicationHelpFile() { return HelpFileValue(); }

bool IsDeveloper() { return platform::GetEnv(QStringLiteral("developer")) == QLatin1String("1"); }

} // namespace startup
