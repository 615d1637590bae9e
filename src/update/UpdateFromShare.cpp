#include "update/UpdateFromShare.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/SoleFile.h"
#include "support/BootLog.h"
#include "update/CrcCache.h"
#include "update/FilesList.h"
#include "update/ResumeRecord.h"
#include "update/UpdateFilesScope.h"

#include <QSet>

#include <future>

namespace update {

TUpdateFromShare::TUpdateFromShare(const QString& updatePath, bool exShare)
    : TUpdateEngine(), FUpdatePath(NormalizePath(updatePath)), FExShare(exShare)
{}

TUpdateFromShare::TUpdateFromShare(const QString& updatePath, bool exShare, const QString& resourceDescription,
                                   const QString& clientFolder)
    : TUpdateEngine(resourceDescription, clientFolder), FUpdatePath(NormalizePath(updatePath)), FExShare(exShare)
{}

QString TUpdateFromShare::GetEngineParams() { return QStringLiteral("/UPDATESHAREPATH:") + FUpdatePath; }

void TUpdateFromShare::Fail(const QString& text) const
{
    support::WriteBootLog(text);
    throw errors::ENError(text, -1);
}

TUpdateFromShare::TShareDifference TUpdateFromShare::Difference(const QStringList& masks)
{
    FIsUpdate = false;
    if (!platform::DirectoryExists(FUpdatePath))
        Fail(QStringLiteral("Указанный путь: ") + FUpdatePath + QStringLiteral(" не доступен. "));
    const QString incomplete = QStringLiteral("Папка: ") + FUpdatePath
        + QStringLiteral(" не содержит необходимых файлов.");
    if (!platform::FileExists(platform::ResolvePathNoCase(FUpdatePath, QStringLiteral("servintf.dll"))))
        Fail(incomplete);
    FShareReal = platform::RealPath(FUpdatePath);

    // The two folders are listed at once: the share (often across the
    // network) on a thread of its own, the client folder here. Each list is
    // touched by one thread only; the share's is read once that thread is
    // through (get), and an error of either listing stops the run.
    TFilesList share;
    share.ListResumeRecords(true);
    std::future<bool> shareListed = std::async(std::launch::async | std::launch::deferred, [&share, &masks, this] {
        return share.BuildFileList(masks, FUpdatePath);
    });
    TCrcCache cache(FExePath);
    TFilesList client;
    client.UseCrcCache(&cache);
    client.BuildFileList(masks, FExePath);
    if (!shareListed.get())
        Fail(incomplete);

    FClientPaths.clear();
    FClientFolders.clear();
    QStringList toCopy;
    std::vector<bool> matched(size_t(client.Count()), false);
    for (int i = 0; i < share.Count(); ++i) {
        const QString& name = share.Strings(i);
        if (i > 0 && share.Compare(share.Strings(i - 1), name) == 0) {
            // Two share files whose names differ only in case would be one
            // client file: which one wins is not decided, the run is refused.
            if (share.Strings(i - 1) != name)
                RefuseName(name);
            continue; // matched by two masks: one copy is enough
        }
        int index = -1;
        if (client.Find(name, index)) {
            if (!share.Data(i)->Equals(client.Data(index))) {
                toCopy << name;
                FClientPaths.insert(name, client.Data(index)->FullPath());
            }
            // Every client entry of that name is the share's (marked, not
            // deleted: erasing from the sorted list one by one costs a move
            // of the rest each time).
            while (index < client.Count() && client.Compare(client.Strings(index), name) == 0)
                matched[size_t(index++)] = true;
        } else {
            toCopy << name;
        }
    }
    QStringList toDelete;
    for (int i = 0; i < client.Count(); ++i)
        if (!matched[size_t(i)] && (i == 0 || client.Compare(client.Strings(i - 1), client.Strings(i)) != 0)) {
            toDelete << client.Strings(i);
            FClientPaths.insert(client.Strings(i), client.Data(i)->FullPath());
        }
    cache.Save();
    DropStagingLeftovers(toCopy, toDelete);

    // Names that would leave the client folder stop the update before any
    // file is touched. The share's names come from outside and are held to
    // the stricter rule; the names to delete are the client folder's own
    // (its staging leftovers among them).
    for (const QString& name : toCopy) {
        CheckSourceName(name);
        CheckClientTarget(name, CheckedTargetPath(name));
    }
    for (const QString& name : toDelete) {
        CheckRelativeName(name);
        CheckClientTarget(name, CheckedTargetPath(name));
    }

    return {toCopy, toDelete};
}

void TUpdateFromShare::CompareWithShare(const QStringList& masks, const TFileAction& fileAction)
{
    if (FUpdatePath.isEmpty())
        return;
    Apply(Difference(masks), fileAction);
}

void TUpdateFromShare::Apply(const TShareDifference& difference, const TFileAction& fileAction)
{
    if (FProgress)
        FProgress->SetMax(int(difference.ToCopy.size() + difference.ToDelete.size()));
    for (const QString& name : difference.ToCopy)
        fileAction(name, actCopy);
    for (const QString& name : difference.ToDelete)
        fileAction(name, actDelete);
}

QStringList TUpdateFromShare::FilesGoingAside(const TShareDifference& difference) const
{
    // The client files of this listing: a name to copy without one is a
    // new file, which nothing moves aside.
    QStringList asides;
    for (const QStringList* names : {&difference.ToCopy, &difference.ToDelete})
        for (const QString& name : *names) {
            const auto known = FClientPaths.constFind(name);
            if (known != FClientPaths.constEnd())
                asides << StagingNamesOf(CollapseDoubleBackslashes(*known)).Aside;
        }
    return asides;
}

void TUpdateFromShare::DropStagingLeftovers(const QStringList& toCopy, QStringList& toDelete)
{
    // A <name>.~del or <name>.~new left by an earlier run is the staging
    // room of <name>: when <name> itself is copied or deleted now, moving
    // it aside makes way for that leftover (or replaces it), and handling
    // the leftover as a client file of its own would take the name the
    // transaction has just recorded.
    QSet<QString> handled;
    for (const QString& name : toCopy + toDelete)
        handled.insert(name.toCaseFolded());
    toDelete.removeIf([&handled](const QString& name) {
        const bool staging = name.endsWith(kDelSuffix, Qt::CaseInsensitive)
            || name.endsWith(kNewSuffix, Qt::CaseInsensitive);
        return staging && handled.contains(name.left(name.size() - 5).toCaseFolded());
    });
}

bool TUpdateFromShare::HasUpdates()
{
    const QStringList masks = GetResourceMasks(FResNames);
    CompareWithShare(masks, [this](const QString&, TActionUpdate) { FIsUpdate = true; });
    return FIsUpdate;
}

void TUpdateFromShare::UpdateFiles(const QStringList& names)
{
    const QStringList masks = GetResourceMasks(names);
    const TUpdateFilesScope scope(FProgress, true, std::nullopt, FExePath);
    try {
        if (!FUpdatePath.isEmpty()) {
            const TShareDifference difference = Difference(masks);
            // One durable journal write names every client file about to go
            // aside, in place of one write per file.
            TUpdaterTransaction::GlobalBeginStaging(FilesGoingAside(difference));
            Apply(difference, [this](const QString& name, TActionUpdate action) { ApplyFileAction(name, action); });
        }
        TUpdaterTransaction::GlobalCommitChanges();
    } catch (...) {
        TUpdaterTransaction::GlobalRollbackChanges();
        throw;
    }
}

void TUpdateFromShare::ApplyFileAction(const QString& name, TActionUpdate action)
{
    const QString text = (action == actCopy ? QStringLiteral("Копируется файл: ") : QStringLiteral("Удаляется файл: "))
        + name;
    if (FProgress)
        FProgress->SetStatus(text);
    support::WriteBootLog(text);
    if (action == actCopy) {
        StageFileFromShare(name);
    } else {
        const QString target = TargetPath(name);
        MoveFileAside(target);
        MoveStagedLeftoverAside(target);
    }
}

QString TUpdateFromShare::TargetPath(const QString& name)
{
    CheckRelativeName(name);
    const auto known = FClientPaths.constFind(name);
    if (known != FClientPaths.constEnd())
        return CollapseDoubleBackslashes(*known);
    // Not listed in the client folder: no file of this name exists there in
    // any spelling, only its folder may.
    const QString normal = NormalizePath(name);
    const qsizetype slash = normal.lastIndexOf(u'\\');
    if (slash < 0)
        return CollapseDoubleBackslashes(FExePath + normal);
    const QString folder = normal.left(slash);
    const QString key = folder.toCaseFolded();
    auto it = FClientFolders.find(key);
    if (it == FClientFolders.end()) {
        const QString resolved = platform::ResolvePathNoCase(FExePath, folder);
        platform::ForceDirectories(platform::QtPath(resolved));
        it = FClientFolders.insert(key, resolved);
    }
    return CollapseDoubleBackslashes(*it + u'\\' + normal.mid(slash + 1));
}

QString TUpdateFromShare::CheckedTargetPath(const QString& name) const
{
    const auto known = FClientPaths.constFind(name);
    if (known != FClientPaths.constEnd())
        return CollapseDoubleBackslashes(*known);
    return ClientFilePath(name);
}

void TUpdateFromShare::StageFileFromShare(const QString& name)
{
    CheckRelativeName(name);
    const QString source = FUpdatePath + u'\\' + name;
    const QString target = TargetPath(name);
    const QString copyFailed = QStringLiteral("Не удалось обновить файл: ") + name;

    // Never copy what a link makes of a name outside the share.
    if (FShareReal.isEmpty())
        FShareReal = platform::RealPath(FUpdatePath);
    const QString sourceReal = platform::RealPath(source);
    if (sourceReal.isEmpty() || !sourceReal.startsWith(FShareReal + u'\\'))
        Fail(copyFailed);

    const QString staged = StagingNamesOf(target).Staged;
    // A staged copy left by an earlier run that already equals the source
    // is taken as it is; a link under that name, or a file with a second
    // name, is never taken (what it names would become the client file).
    const bool reuse = platform::IsSoleFile(staged) && platform::FileSize(staged) == platform::FileSize(source)
        && platform::GetLastWriteTime(staged) == platform::GetLastWriteTime(source);
    MoveFileAside(target);
    // A download of the server engine left here is replaced by this copy.
    DropResumeRecord(target);
    if (!reuse) {
        try {
            platform::CopyFileKeepingTime(source, staged);
        } catch (const errors::EOSError&) {
            Fail(copyFailed);
        }
    }
    TUpdaterTransaction::GlobalAddChange(staged, actCopy);
}

} // namespace update
