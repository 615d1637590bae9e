// IUpdateEngine / TUpdateEngine: what every update engine shares.
//
// An engine brings the files of chosen resources in the client folder (the
// updater's own folder) into line with one update source. The controller
// holds engines through IUpdateEngine only (shared ownership:
// TUpdateEnginePtr). TUpdateEngine keeps the client folder and the resource
// description, fixed at creation, and provides:
//  - GetResourceMasks: the file masks of named resources;
//  - ClientFilePath: the full path of a name relative to the client folder,
//    refusing names that would leave it (absolute, drive letters, ".."
//    parts) with ENError, and resolving the existing spelling ignoring case;
//  - MoveFileAside: renames a client file to <name>.~del (three attempts,
//    waiting 500 x n ms and pumping messages between them) and records it in
//    the update transaction, whose journal marks the staging first; when
//    every attempt fails, ENError "Не удалось обновить файл: <name>" whose
//    details (Info) name the programs holding the file, where the system
//    can tell, and the system's error;
//  - LookupPath: the first reachable folder of a list (busy cursor shown);
//  - StartUpdater: starts the updater from a client process.
//  - LoadParamsFromServer / GetUpdateServerConnection: the update
//    parameters the application server publishes, and the session of a
//    separate update server (used by the server engine).
//
// Main (UI) thread only.
#pragma once

#include "update/ResourceDescription.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace server {
class TNServer;
}

namespace update {

class IUpdateEngine {
public:
    static constexpr const char* IID = "{8782DE51-506C-4A0F-BD16-A5AE8F2CF70B}";
    virtual ~IUpdateEngine() = default;

    virtual QStringList GetResourceNames() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // True when updating would change some file.
    virtual bool HasUpdates() = 0;
    virtual void UpdateFiles(const QStringList& names) = 0;
    virtual QString GetEngineParams() = 0;
};

using TUpdateEnginePtr = std::shared_ptr<IUpdateEngine>;

// The longest stall limit an update server's published settings may set: an
// hour.
inline constexpr int64_t kMaxPublishedStallMs = 3600 * 1000;

class TUpdateEngine : public IUpdateEngine {
public:
    // The client folder is the updater's own (GetExePath) and the resource
    // description that of the global parameters (UpdaterParams().ResData()).
    TUpdateEngine();
    // The client folder is the updater's own unless given; the resource
    // description is the XML text of the resource list.
    TUpdateEngine(const QString& resourceDescription, const QString& clientFolder);

    QStringList GetResourceNames() override { return FResNames; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    QString GetEngineParams() override { return {}; }

    // The client folder, with a trailing backslash.
    const QString& ExePath() const { return FExePath; }

    // The running executable's folder with a trailing backslash.
    static QString GetExePath();
    // The first entry of a list (separated by ';' or white space; double
    // quotes group and are removed) whose folder exists, as written
    // (trimmed). None: the boot log gets "Ни один путь из списка ..." and
    // ENError is raised when raiseException, else the result is empty.
    static QString LookupPath(const QString& pathes, bool raiseException);
    // Entries of such a list, in order, trimmed, empty ones left out.
    static QStringList SplitPathList(const QString& pathes);

    // Command-line arguments for a new updater process: the given own
    // arguments, "/ROOTPROCESS:" + pid, "/UPDATEMODE" unless interactive,
    // the engine parameters (one argument), "/UPDATEKIND:" + kind.
    static QStringList UpdaterArguments(const QStringList& ownArguments, int64_t pid, bool interactive,
                                        const QString& engineParams, int updateKind);

    // Starts GetExePath() + "updater.exe" detached through the process
    // starter with UpdaterArguments(own switches, own pid, ..., the effective
    // update kind of the global parameters); the result is not checked and
    // nothing is awaited.
    static void StartUpdater(bool interactive, const QString& engineParams);
    static void StartUpdater(bool interactive, const QString& engineParams, int updateKind);

    QStringList GetResourceMasks(const QStringList& names) const;

    // Reads the update parameters the application server publishes
    // (CLIENTUPDATE / get_resource_description on the global session, its
    // warnings and hints shown) into the global parameters
    // (ApplyPublishedParams). Every error propagates; what was applied stays.
    static void LoadParamsFromServer();
    // When the server published an update server (ConnectionIni of the
    // global parameters not empty): logs "Switching to update server..",
    // makes a session from the local connection settings with the published
    // ones written over them, logs "Open connection...", opens it
    // anonymously and hands it over (true). A stall limit ("StallTimeout")
    // among the published settings is bounded to kMaxPublishedStallMs; the
    // caller puts the limit back when it leaves the update server. Without
    // one: false, nothing logged. A failure frees the new session and
    // propagates.
    static bool GetUpdateServerConnection(std::unique_ptr<server::TNServer>& server);

    // Full path (engine form) of a file named relative to the client folder.
    // Raises ENError "Недопустимое имя файла: " + name for an empty name, an
    // absolute one, one with a drive letter or a ".." part. The one name
    // with a leading backslash that is taken is the server's form of its
    // interface library, "\SERVINTF.DLL" (any case): it stands for
    // "_SERVINTF.DLL", so the library in use is never written over.
    QString ClientFilePath(const QString& relativeName) const;
    static void CheckRelativeName(const QString& relativeName);
    // A name that comes from an update source (a server's comparison, a
    // share's listing) rather than from the client folder's own listing:
    // CheckRelativeName, and besides no part of it may end with a dot or a
    // blank (Windows drops them, so "a." would be the file "a"), end with a
    // reserved suffix (.~new, .~del, .~jnl, .~res, .~lck: the names the
    // update keeps for itself) or hold what is not text (U+FFFD from bytes that
    // are not UTF-8, a lone surrogate, a non-character). Same ENError.
    static void CheckSourceName(const QString& name);
    // Checks the full path (ClientFilePath form) of the client file a name
    // stands for, before anything is touched: the file system can hold it
    // and its staged name; every folder on the way that exists is a folder
    // inside the client folder (a link there must not lead out; a file or a
    // dangling link cannot hold what follows); and what exists at the path
    // itself is a file (or a link to one), not a folder or anything else.
    // Same ENError, naming `name`.
    void CheckClientTarget(const QString& name, const QString& target) const;
    // Writes "Недопустимое имя файла: " + name to the boot log and raises it
    // as ENError (code -1).
    [[noreturn]] static void RefuseName(const QString& name);
    // The key under which a name meets the others of one run: its client
    // file's name (LocalFileName, normalised) folded to one case. Two names
    // of one source with the same key would land on one client file.
    static QString TwinKey(const QString& name);
    // "\SERVINTF.DLL" in any case.
    static bool IsServIntfWireName(const QString& name);
    // The name a file of the server is kept under in the client folder:
    // "_SERVINTF.DLL" for the interface library, the name itself otherwise.
    static QString LocalFileName(const QString& name);

    // See the header comment. Nothing happens for a missing file, nor for a
    // name the transaction has recorded already (the .~del or .~new of a
    // file this run changes: a leftover of an earlier run under that name
    // was replaced by this run's own file). A name whose folder cannot be
    // reached (swapped for a link or a file since the name was checked)
    // fails like a file that cannot be moved.
    void MoveFileAside(const QString& fileName);
    // Whether the transaction has recorded this full path (a .~del or a
    // .~new of this run).
    static bool IsRecordedStagingName(const QString& path);
    // A <target>.~new left by an earlier run, when <target> itself is
    // deleted: moved aside like a client file, so it goes at the commit and
    // comes back on rollback. Nothing for a link or a missing file. The
    // resume record of <target>, if any, is removed.
    void MoveStagedLeftoverAside(const QString& target);

protected:
    QString FExePath;
    std::shared_ptr<TResourceDescription> FResData;
    QStringList FResNames;
};

} // namespace update
