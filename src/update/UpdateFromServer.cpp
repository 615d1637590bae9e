#include "update/UpdateFromServer.h"

#include "errors/ENError.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/SoleFile.h"
#include "server/NServer.h"
#include "server/NServerResults.h"
#include "server/NServerTask.h"
#include "server/StallLimit.h"
#include "support/BootLog.h"
#include "support/ProcessSettings.h"
#include "support/XmlUtils.h"
#include "update/CrcCache.h"
#include "update/FilesList.h"
#include "update/IsoDateTime.h"
#include "update/NormalizePath.h"
#include "update/ResumeRecord.h"
#include "update/StagedDownload.h"
#include "update/UpdateFilesScope.h"
#include "update/UpdaterTransaction.h"

#include <QHash>
#include <QSet>

namespace update {

TUpdateFromServer::TUpdateFromServer() : TUpdateEngine() {}

TUpdateFromServer::TUpdateFromServer(const QString& resourceDescription, const QString& clientFolder)
    : TUpdateEngine(resourceDescription, clientFolder)
{}

TUpdateFromServer::~TUpdateFromServer()
{
    // An engine released between BeginUpdate and EndUpdate must not leave
    // the global session pointing at a freed one.
    if (FUpdateServer) {
        server::SetGlobalSession(FSaveServer);
        server::SetStallLimitMs(FSaveStallMs);
    }
}

QByteArray TUpdateFromServer::ExecTaskUtf8(const QString& requestText) { return server::ExecTaskUtf8(requestText); }

support::XmlNode TUpdateFromServer::ExecTask(const QString& requestText)
{
    return server::ProcessResultDocumentUtf8(ExecTaskUtf8(requestText)).DocumentElement();
}

void TUpdateFromServer::BeginUpdate()
{
    support::WriteBootLog(QStringLiteral("Update from server..."));
    std::unique_ptr<server::TNServer> updateServer;
    const int64_t stall = server::StallLimitMs();
    bool switched = false;
    try {
        switched = GetUpdateServerConnection(updateServer);
    } catch (...) {
        server::SetStallLimitMs(stall);
        throw;
    }
    if (switched) {
        const int64_t updateLimit = server::StallLimitMs();
        const int64_t mainLimit = FUpdateServer ? FSaveStallMs : stall;
        if (FUpdateServer)
            EndUpdate();
        FSaveStallMs = mainLimit;
        server::SetStallLimitMs(updateLimit);
        FUpdateServer = std::move(updateServer);
        FSaveServer = server::SetGlobalSession(FUpdateServer.get());
    }
}

void TUpdateFromServer::EndUpdate()
{
    if (!FUpdateServer)
        return;
    support::WriteBootLog(QStringLiteral("Switching back to main server.."));
    server::SetGlobalSession(FSaveServer);
    FSaveServer = nullptr;
    FUpdateServer.reset(); // logs out; a failure there is dropped
    server::SetStallLimitMs(FSaveStallMs); // the main server's limit again
}

void TUpdateFromServer::AddFileList(const QStringList& masks, const support::XmlNode& parent)
{
    if (!platform::DirectoryExists(FExePath)) {
        errors::ENError e(QStringLiteral("Указанный путь: ") + FExePath + QStringLiteral(" не доступен. "), -1);
        support::LogException(e);
        throw e;
    }
    FReported.clear();
    TCrcCache cache(FExePath);
    TFilesList files;
    files.UseCrcCache(&cache);
    if (!files.BuildFileList(masks, FExePath))
        return;
    for (int i = 0; i < files.Count(); ++i) {
        // A file matched by two masks is described once.
        if (i > 0 && files.Compare(files.Strings(i - 1), files.Strings(i)) == 0)
            continue;
        FReported.insert(TwinKey(files.Strings(i)));
        const TFileInfo* info = files.Data(i);
        const support::XmlNode file = parent.AppendElement(QStringLiteral("FILE"));
        file.SetAttribute(QStringLiteral("NAME"), files.Strings(i));
        file.SetAttribute(QStringLiteral("SIZE"), QString::number(info->Size()));
        file.SetAttribute(QStringLiteral("TIME"), DateTimeToISO(info->FileTime()));
        file.SetAttribute(QStringLiteral("CRC"), QString::number(info->CRC32()));
    }
    cache.Save();
}

support::XmlNode TUpdateFromServer::CompareFilesRequest(const QStringList& names)
{
    const support::XmlNode doc = support::XmlNode::NewDocument();
    const support::XmlNode root = doc.AppendElement(QStringLiteral("CLIENTUPDATE"));
    root.SetAttribute(QStringLiteral("action"), QStringLiteral("compare_files"));
    AddFileList(GetResourceMasks(names), root.AppendElement(QStringLiteral("FILE")));
    const support::XmlNode resources = root.AppendElement(QStringLiteral("RESOURCE"));
    for (const QString& name : names)
        resources.AppendElement(QStringLiteral("RESOURCE")).SetAttribute(QStringLiteral("NAME"), name);
    return root;
}

support::XmlNode TUpdateFromServer::CompareFiles(const QStringList& names)
{
    return ExecTask(CompareFilesRequest(names).Xml());
}

bool TUpdateFromServer::HasUpdates() { return !ChangedFiles(CompareFiles(FResNames)).empty(); }

QString TUpdateFromServer::ServerFileTarget(const QString& name) const
{
    const QString target = ClientFilePath(name);
    CheckClientTarget(name, target);
    return target;
}

QString TUpdateFromServer::CheckedTargetNow(const QString& name, const QString& checkedTarget) const
{
    // A folder missing when the names were checked may have been made since
    // by an earlier file of this run, under another spelling: the folders
    // are resolved again (a look-up of each existing one). The last name
    // stays as checked: what could now match it ignoring case would be
    // another file of this run under the same name, which the check
    // refused; so the folder is not listed again for every new file.
    const QString relative = NormalizePath(LocalFileName(name));
    const qsizetype slash = relative.lastIndexOf(u'\\');
    const QString folder = platform::ResolvePathNoCase(FExePath, slash < 0 ? QString() : relative.left(slash));
    const QString target = folder + checkedTarget.mid(checkedTarget.lastIndexOf(u'\\'));
    CheckClientTarget(name, target);
    return target;
}

void TUpdateFromServer::DownloadFile(const QString& name, uint32_t crc)
{
    DownloadFileTo(name, crc, ServerFileTarget(name));
}

void TUpdateFromServer::DownloadFileTo(const QString& name, uint32_t crc, const QString& target)
{
    support::WriteBootLog(QStringLiteral("Копируется файл: ") + FExePath + u'\\' + name);
    const TStagingNames n = StagingNamesOf(target);
    platform::ForceDirectories(platform::QtPath(n.Target.left(n.Target.lastIndexOf(u'\\'))));
    const std::optional<platform::TKeptAttributes> replaced = platform::KeptAttributesOf(n.Target);
    MoveFileAside(n.Target);

    TStagedDownload download(name, crc, n);
    if (!download.Resume()) {
        if (download.StagedIsWhole()) {
            // Fetched by an earlier run that did not finish.
            if (replaced)
                platform::KeepAttributes(n.Staged, *replaced);
            TUpdaterTransaction::GlobalAddChange(n.Staged, actCopy);
            return;
        }
        download.Start();
    }
    const TFilePart last = download.FetchRest([this, &name](int64_t offset, TFilePart& part) {
        ReadFilePart(ExecTask(GetFileRequest(name, offset)), part);
    });
    download.Finish(replaced, last.Time);
    TUpdaterTransaction::GlobalAddChange(n.Staged, actCopy);
}

void TUpdateFromServer::UpdateFiles(const QStringList& names)
{
    support::WriteBootLog(QStringLiteral("Synchronize..."));
    const std::vector<TChangedFile> files = ChangedFiles(CompareFiles(names));
    support::WriteBootLog(QStringLiteral("Changed files: ") + QString::number(files.size()));
    const TUpdateFilesScope scope(FProgress, !files.empty(), int(files.size()), FExePath);
    try {
        // Every name is checked before any file is touched. A name the
        // server gives back for deletion that this run described to it is
        // the client folder's own (a staging leftover among them), and is
        // handled as such; a deletion of any other name is refused (the
        // server deletes only what it was shown); every name to copy is the
        // server's. Two entries
        // for one client file - names that differ only in case, or one name
        // both copied and deleted - leave open which of them wins: the run
        // is refused. An entry repeated as it is changes nothing and is
        // taken as before.
        std::vector<QString> targets(files.size());
        QHash<QString, const TChangedFile*> taken;
        for (size_t i = 0; i < files.size(); ++i) {
            const TChangedFile& f = files[i];
            if (f.Action != u"copy" && f.Action != u"delete")
                continue;
            if (f.Action == u"copy")
                CheckSourceName(f.Name);
            else if (!FReported.contains(TwinKey(f.Name)))
                RefuseName(f.Name); // no client file this run described
            else
                CheckRelativeName(f.Name);
            targets[i] = ServerFileTarget(f.Name);
            const TChangedFile*& first = taken[TwinKey(f.Name)];
            if (first && (first->Name != f.Name || first->Action != f.Action))
                RefuseName(f.Name);
            first = &f;
        }
        // The staging room of a file copied or deleted in this run (its
        // .~del and .~new names) may be listed as a client file to delete (a
        // mask that takes every name, a leftover of an earlier run): moving
        // the file itself aside replaces or removes that leftover, and
        // handling the leftover on its own would take the name the
        // transaction records for the file - losing the download or the old
        // copy.
        QSet<QString> changedNow;
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].Action == u"copy" || files[i].Action == u"delete")
                changedNow.insert(StagingNamesOf(targets[i]).Target.toCaseFolded());
        const auto stagingRoom = [&changedNow](const QString& target) {
            return (target.endsWith(kNewSuffix, Qt::CaseInsensitive) || target.endsWith(kDelSuffix, Qt::CaseInsensitive))
                && changedNow.contains(StagingNamesOf(target.chopped(kNewSuffix.size())).Target.toCaseFolded());
        };
        QString status;
        for (size_t i = 0; i < files.size(); ++i) {
            const TChangedFile& f = files[i];
            if (f.Action == u"delete") {
                if (!stagingRoom(targets[i])) {
                    MoveFileAside(targets[i]);
                    MoveStagedLeftoverAside(targets[i]);
                    // A partly fetched file that goes takes its record along.
                    if (targets[i].endsWith(kNewSuffix, Qt::CaseInsensitive))
                        DropResumeRecord(targets[i].chopped(kNewSuffix.size()));
                }
                status = QStringLiteral("Удаляется файл: ") + f.Name;
            } else if (f.Action == u"copy") {
                DownloadFileTo(f.Name, f.Crc, CheckedTargetNow(f.Name, targets[i]));
                status = QStringLiteral("Копируется файл: ") + f.Name;
            }
            if (FProgress)
                FProgress->SetStatus(status);
        }
        TUpdaterTransaction::GlobalCommitChanges();
    } catch (...) {
        TUpdaterTransaction::GlobalRollbackChanges();
        throw;
    }
}

} // namespace update
