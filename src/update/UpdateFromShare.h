// TUpdateFromShare: the update engine for a share folder that holds a copy
// of the client's files in the same layout (update kinds 1 and 4).
//
// Both folders are listed by the masks of the resources to update; files are
// compared by size and last-write time (and by CRC32 while
// TFileInfo::UseCRC is set: the client files' through the client folder's
// checksum cache, CrcCache.h). Every share file that is missing
// from the client folder or differs there is staged (copied beside its
// target as <target>.~new, the old file moved aside), every client file the
// share no longer has is moved aside, and the update transaction commits the
// whole set or rolls it back on any error.
//
// Decisions of this engine:
//  - a file matched by two masks is copied (or deleted) once;
//  - a staged <target>.~new left by an earlier run that already equals the
//    share file (size and last-write time) is reused: the target is still
//    moved aside and the staged file recorded, only the copy is saved;
//  - every relative name is checked before anything is touched: one that
//    would leave the client folder (also through a link in it that leads
//    out) fails the update with ENError "Недопустимое имя файла: " + name;
//    a share name is besides held to the rule for names from an update
//    source (TUpdateEngine::CheckSourceName: no trailing dot or blank, no
//    reserved suffix, text only), must not stand where the client folder
//    has a folder, and two share names that differ only in case fail the
//    update the same way;
//  - a staged copy is reused only when it is a file of its own, never a
//    link nor a file with a second (hard) link;
//  - a <name>.~del / <name>.~new left by an earlier run is not deleted as a
//    client file of its own when <name> is copied or deleted in the same
//    run (moving <name> aside removes or replaces it);
//  - a share file reached through a symbolic link that leads out of the
//    share is neither listed nor copied.
//  - files are compared by size and last-write time only: no file's content
//    is read to compare it (a change that keeps both is not found);
//  - UpdateFiles names every client file it will move aside in one staging
//    journal write before the first goes (TUpdaterTransaction::
//    GlobalBeginStaging), not one durable write per file.
//
// Main (UI) thread only; the share is listed on a thread of its own while
// this one lists the client folder (each list is built by one thread and
// read once that is through). The progress window exists only during UpdateFiles
// and only while progress windows are allowed (start-up settings).
#pragma once

#include "update/ProgressWindow.h"
#include "update/UpdateEngine.h"
#include "update/UpdaterTransaction.h"

#include <QHash>

#include <functional>

namespace update {

class TUpdateFromShare : public TUpdateEngine {
public:
    using TFileAction = std::function<void(const QString& name, TActionUpdate action)>;

    // Client folder and resource description from the updater's own folder
    // and the global parameters.
    TUpdateFromShare(const QString& updatePath, bool exShare);
    TUpdateFromShare(const QString& updatePath, bool exShare, const QString& resourceDescription,
                     const QString& clientFolder);

    bool HasUpdates() override;
    void UpdateFiles(const QStringList& names) override;
    QString GetEngineParams() override;

    const QString& UpdatePath() const { return FUpdatePath; }
    bool ExShare() const { return FExShare; }

    // Lists both folders by the masks and calls fileAction for every file to
    // copy (actCopy, in name order) and then every file to delete
    // (actDelete, in name order). Raises ENError when the share is missing,
    // lacks "servintf.dll" or has no file matching the masks, and
    // "Недопустимое имя файла: " + name for a name refused (header comment)
    // before any action is called.
    void CompareWithShare(const QStringList& masks, const TFileAction& fileAction);
    void ApplyFileAction(const QString& name, TActionUpdate action);
    void StageFileFromShare(const QString& name);

private:
    // What the comparison found: relative names to copy and to delete, each
    // in name order.
    struct TShareDifference {
        QStringList ToCopy;
        QStringList ToDelete;
    };
    // The comparison of CompareWithShare, with every name checked, before
    // any action; raises as CompareWithShare does.
    TShareDifference Difference(const QStringList& masks);
    void Apply(const TShareDifference& difference, const TFileAction& fileAction);
    // The moved-aside (.~del) names of the client files that the difference
    // replaces or deletes.
    QStringList FilesGoingAside(const TShareDifference& difference) const;
    [[noreturn]] void Fail(const QString& text) const;
    // Leaves out of the delete list every <name>.~del / <name>.~new whose
    // <name> is copied or deleted in the same run.
    static void DropStagingLeftovers(const QStringList& toCopy, QStringList& toDelete);
    // Full path of the client file for a relative name: the listed client
    // file when the comparison found one, else the name below its folder
    // resolved ignoring case (folders cached for the run).
    QString TargetPath(const QString& name);
    // The client file a name stands for, as TargetPath gives it, for the
    // checks made before anything is touched (no folder is created).
    QString CheckedTargetPath(const QString& name) const;

    QString FUpdatePath;
    bool FExShare = false;
    bool FIsUpdate = false;
    QString FShareReal;
    QHash<QString, QString> FClientPaths; // name as listed in the share -> client file
    QHash<QString, QString> FClientFolders; // relative folder, folded -> resolved full folder
    std::unique_ptr<IProgressWindow> FProgress;
};

} // namespace update
