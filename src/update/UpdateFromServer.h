// TUpdateFromServer: the update engine that takes the client's files from
// the application server (every update kind without a usable share folder).
//
// UpdateFiles describes the client files of the named resources to the
// server (compare_files: name, size, time, CRC32), lets it decide what to
// copy and what to delete, downloads every copy in base64 parts of at most
// 100000 bytes (get_file) into <target>.~new, moves every replaced or
// deleted file aside to <target>.~del, and commits the update transaction,
// or rolls it back on any error.
//
// Decisions of this engine, beyond the documents:
//  - every name of the comparison result is checked before any file is
//    touched: a name that would leave the client folder (absolute, drive
//    letter, "..", through a link that leads out), that the file system
//    cannot hold, a device name, a part ending with a dot or a blank or
//    with a reserved suffix (.~new, .~del, .~jnl, .~res, .~lck), a name that is not
//    text (bytes that are not UTF-8), a folder where a file is expected, or
//    two entries for one client file (names that differ only in case, or a
//    name both copied and deleted), fails the run with ENError
//    "Недопустимое имя файла: " + name; the server's "\SERVINTF.DLL" is the
//    one name with a leading backslash taken, kept as "_SERVINTF.DLL";
//  - a "delete" of a name this run described to the server (the client
//    folder's own file, a staging leftover among them) is checked as a
//    client name only, so leftovers go as they always did; a "delete" of a
//    name it did not describe (outside the resources' masks, or no file at
//    all) fails the run with the same ENError before anything is touched;
//  - the .~del and .~new names of a file copied or deleted in the same run
//    are not deleted as client files of their own, whatever their order:
//    moving the file aside removes or replaces such a leftover;
//  - names are resolved ignoring case against what is in the folder;
//  - a file that replaces another takes over that file's kept attributes
//    (platform::KeptAttributesOf); a new file gets those the platform
//    gives its content (platform::NewFileAttributes: a program may get
//    attributes a document does not);
//  - a staged file is created afresh, never written through a link;
//    one left by an earlier run is taken only when it is a file of its own
//    (no link, no second hard link), as for a resumed download;
//  - a <name>.~new left by an earlier run goes with <name> when the server
//    deletes <name>;
//  - a download cut off by an error or a kill goes on at the next run from
//    what the staged file holds, when the comparison gives the same CRC and
//    the server the same write time for the file (ResumeRecord.h);
//  - every fetched file is checked against the comparison's CRC (when it
//    gives one): on a mismatch it is fetched once more from its start, and
//    a second mismatch fails the run with ENError "Контрольная сумма
//    полученного файла не совпадает с контрольной суммой файла на сервере: "
//    + name.
//
// The exchanges run through ExecTaskUtf8 (server::ExecTaskUtf8 on the
// global session), whose reply bytes ExecTask reads as a result document
// without turning them into UTF-16: a part's base64 goes from the reply's
// bytes through the XML parser straight into the buffer the download
// reuses for every part;
// BeginUpdate / EndUpdate switch the global session to a separate update
// server and back.
//
// Main (UI) thread only. The progress window exists only during UpdateFiles
// and only while progress windows are allowed and there is a file to change.
#pragma once

#include "support/XmlNode.h"
#include "update/ClientUpdateDocuments.h"
#include "update/ProgressWindow.h"
#include "update/UpdateEngine.h"

#include <QSet>

#include <memory>

namespace update {

class TUpdateFromServer : public TUpdateEngine {
public:
    // Client folder and resource description from the updater's own folder
    // and the global parameters.
    TUpdateFromServer();
    TUpdateFromServer(const QString& resourceDescription, const QString& clientFolder);
    ~TUpdateFromServer() override;

    // "Update from server..."; switches the global session to the update
    // server when one is published (GetUpdateServerConnection). A failure
    // propagates and leaves the global session as it was.
    void BeginUpdate() override;
    // Switches back ("Switching back to main server.."), frees the update
    // server's session and puts the main server's stall limit back.
    void EndUpdate() override;
    bool HasUpdates() override;
    void UpdateFiles(const QStringList& names) override;
    // True between a BeginUpdate that switched and its EndUpdate.
    bool Switched() const { return FUpdateServer != nullptr; }

    // One compare_files exchange for the named resources; the result's root.
    support::XmlNode CompareFiles(const QStringList& names);
    // The compare_files request document for the named resources.
    support::XmlNode CompareFilesRequest(const QStringList& names);
    // Appends one FILE element (NAME, SIZE, TIME, CRC) per client file that
    // matches the masks; the CRC32s come through the client folder's
    // checksum cache (CrcCache.h), which is saved afterwards. Raises ENError "Указанный путь: <folder> не
    // доступен. " when the client folder is missing.
    void AddFileList(const QStringList& masks, const support::XmlNode& parent);
    // Fetches one file into its staged name and records it (see above and
    // StagedDownload.h).
    void DownloadFile(const QString& name, uint32_t crc);
    // Checks a name of the server and gives the full path of its target
    // (names of the result are checked all at once before anything else).
    QString ServerFileTarget(const QString& name) const;

protected:
    // Runs a task document given as text on the global session and returns
    // its result's bytes (server errors raised as ExecTaskText raises them).
    virtual QByteArray ExecTaskUtf8(const QString& requestText);
    // ExecTaskUtf8's result as a document: its root, warnings and hints
    // shown and removed.
    virtual support::XmlNode ExecTask(const QString& requestText);

private:
    // The target a name was checked for at the start of the run, checked
    // again as the folder is now.
    QString CheckedTargetNow(const QString& name, const QString& checkedTarget) const;
    void DownloadFileTo(const QString& name, uint32_t crc, const QString& target);

    std::unique_ptr<IProgressWindow> FProgress;
    std::unique_ptr<server::TNServer> FUpdateServer;
    server::TNServer* FSaveServer = nullptr; // the stand-in replaced by the update server
    int64_t FSaveStallMs = 0; // the main server's stall limit, back at EndUpdate
    QSet<QString> FReported; // TwinKey of every client file the last comparison described
};

} // namespace update
