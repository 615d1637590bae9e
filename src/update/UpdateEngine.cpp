#include "update/UpdateEngine.h"

#include "errors/ENError.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "settings/UpdaterParams.h"
#include "support/CmdLineSwitches.h"
#include "support/BusyCursor.h"
#include "support/MessagePump.h"
#include "support/Sleeper.h"
#include "support/BootLog.h"
#include "update/NormalizePath.h"
#include "update/UpdaterTransaction.h"

namespace update {

static QString WithBackslash(QString path)
{
    if (!path.endsWith(u'\\'))
        path += u'\\';
    return path;
}

TUpdateEngine::TUpdateEngine() : TUpdateEngine(settings::UpdaterParams().ResData(), QString()) {}

TUpdateEngine::TUpdateEngine(const QString& resourceDescription, const QString& clientFolder)
    : FExePath(clientFolder.isEmpty() ? GetExePath() : WithBackslash(platform::EnginePath(clientFolder))),
      FResData(std::make_shared<TResourceDescription>(resourceDescription)), FResNames(FResData->RequiredNames())
{}

QString TUpdateEngine::GetExePath() { return WithBackslash(platform::EnginePath(platform::ExecutableFolder())); }

QStringList TUpdateEngine::SplitPathList(const QString& pathes)
{
    QStringList result;
    const qsizetype n = pathes.size();
    qsizetype i = 0;
    auto isSep = [](QChar c) { return c == u';' || c.isSpace() || c.unicode() < 0x20; };
    while (i < n) {
        while (i < n && isSep(pathes[i]))
            ++i;
        if (i >= n)
            break;
        QString entry;
        if (pathes[i] == u'"') {
            ++i;
            while (i < n) {
                if (pathes[i] == u'"') {
                    if (i + 1 < n && pathes[i + 1] == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += pathes[i++];
            }
            // Text glued to the closing quote belongs to the same entry.
            while (i < n && !isSep(pathes[i]))
                entry += pathes[i++];
        } else {
            while (i < n && !isSep(pathes[i]))
                entry += pathes[i++];
        }
        entry = entry.trimmed();
        if (!entry.isEmpty())
            result << entry;
    }
    return result;
}

QString TUpdateEngine::LookupPath(const QString& pathes, bool raiseException)
{
    const support::TBusyCursorScope busy;
    for (const QString& entry : SplitPathList(pathes))
        if (platform::DirectoryExists(NormalizePath(entry)))
            return entry;
    const QString text = QStringLiteral("Ни один путь из списка ") + pathes + QStringLiteral(" не доступен. ");
    support::WriteBootLog(text);
    if (raiseException)
        throw errors::ENError(text, -1);
    return {};
}

QStringList TUpdateEngine::UpdaterArguments(const QStringList& ownArguments, int64_t pid, bool interactive,
                                            const QString& engineParams, int updateKind)
{
    QStringList args = ownArguments;
    args << QStringLiteral("/ROOTPROCESS:") + QString::number(pid);
    if (!interactive)
        args << QStringLiteral("/UPDATEMODE");
    if (!engineParams.isEmpty())
        args << engineParams;
    args << QStringLiteral("/UPDATEKIND:") + QString::number(updateKind);
    return args;
}

void TUpdateEngine::StartUpdater(bool interactive, const QString& engineParams)
{
    StartUpdater(interactive, engineParams, settings::UpdaterParams().UpdateKind());
}

void TUpdateEngine::StartUpdater(bool interactive, const QString& engineParams, int updateKind)
{
    const QStringList args = UpdaterArguments(support::CmdLineSwitches(), platform::CurrentProcessId(), interactive,
                                              engineParams, updateKind);
    platform::ProcessStarter().StartDetached(GetExePath() + QStringLiteral("updater.exe"), args);
}

QStringList TUpdateEngine::GetResourceMasks(const QStringList& names) const { return FResData->Masks(names); }

void TUpdateEngine::CheckRelativeName(const QString& relativeName)
{
    const QString n = NormalizePath(relativeName);
    bool bad = n.isEmpty() || n.startsWith(u'\\') || n.contains(u':') || n.contains(QChar(0));
    if (!bad)
        for (const QString& part : n.split(u'\\'))
            if (part == u"..")
                bad = true;
    if (bad) {
        const QString text = QStringLiteral("Недопустимое имя файла: ") + relativeName;
        support::WriteBootLog(text);
        throw errors::ENError(text, -1);
    }
}

QString TUpdateEngine::ClientFilePath(const QString& relativeName) const
{
    CheckRelativeName(relativeName);
    return platform::ResolvePathNoCase(FExePath, NormalizePath(relativeName));
}

void TUpdateEngine::MoveFileAside(const QString& fileName)
{
    if (!platform::FileExists(fileName))
        return;
    const QString aside = fileName + kDelSuffix;
    if (platform::FileExists(aside))
        TUpdaterTransaction::DeleteFileForced(aside);
    bool moved = false;
    for (int attempt = 1; attempt <= 3 && !moved; ++attempt) {
        moved = platform::RenameNoReplace(fileName, aside);
        if (!moved) {
            support::Sleeper().Sleep(500 * attempt);
            support::ProcessMessages(101);
        }
    }
    if (!moved) {
        const QString text = QStringLiteral("Не удалось обновить файл: ") + CollapseDoubleBackslashes(fileName);
        support::WriteBootLog(text);
        throw errors::ENError(text, -1);
    }
    TUpdaterTransaction::GlobalAddChange(aside, actDelete);
}

} // namespace update
