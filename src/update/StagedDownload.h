// TStagedDownload: one file of the server on its way into its staged name
// (<target>.~new), the steps of TUpdateFromServer::DownloadFile.
//
// Resume takes up what an earlier run of the same server file left (the
// resume record, ResumeRecord.h, names the same CRC): the staged bytes are
// kept to a whole number of parts, because the last part written may have
// been cut short by a kill. Any other record goes. FetchRest asks for the
// parts from where the staged file ends and appends them with their
// checksum: the first part after a resume must carry the recorded server
// time, or the file is fetched again from its start; a file of more than
// one part gets its record before its first byte is written, so that a kill
// from there on can be resumed; the whole file is checked against the
// comparison's CRC (when it gives one) and fetched once more from its start
// on a first mismatch. Finish gives the staged file its size, attributes
// (those of the file it replaces, or those the platform gives new content)
// and the server's write time.
//
// Main (UI) thread only: messages are pumped between parts. Raises EOSError
// for the staged file and the record, what the part source raises, ENError
// "Контрольная сумма полученного файла не совпадает с контрольной суммой
// файла на сервере: " + name on a second mismatch, and errors::Exception for
// a server that sends an empty part of an unfinished file.
#pragma once

#include "platform/Files.h"
#include "update/ClientUpdateDocuments.h"
#include "update/UpdaterTransaction.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace update {

class TStagedDownload {
public:
    // One part of the server's file, from a byte offset, read into `part`
    // (the same object for every part: its buffer is reused).
    using TPartSource = std::function<void(int64_t offset, TFilePart& part)>;

    // `name` is the server's; `crc` the comparison's (0: it gave none).
    TStagedDownload(const QString& name, uint32_t crc, const TStagingNames& names);
    ~TStagedDownload();
    TStagedDownload(const TStagedDownload&) = delete;
    TStagedDownload& operator=(const TStagedDownload&) = delete;

    // Takes up the staged file an earlier run left partly fetched, when its
    // record names this CRC: true then, and fetching goes on from a whole
    // number of parts. Otherwise drops any record and returns false.
    bool Resume();
    // True when the staged file an earlier run left is already the whole
    // file: a regular file whose CRC is the comparison's (never without
    // one).
    bool StagedIsWhole() const;
    // Creates the staged file afresh (instead of Resume).
    void Start();
    // Fetches and appends the parts up to the last; returns that part.
    TFilePart FetchRest(const TPartSource& fetchPart);
    // Cuts the staged file to what was fetched, gives it the replaced
    // file's attributes (or a new file's when it replaces none) and the
    // server's write time, closes it and drops the record.
    void Finish(const std::optional<platform::TKeptAttributes>& replaced, const QString& serverTime);

private:
    // The first part after a resume must come from the file the staged
    // bytes came from: the same server time.
    bool SameFileAsResumed(const TFilePart& part);
    void RecordBeforeFirstByte(const TFilePart& part);
    void Append(const QByteArray& bytes);
    // Drops what was fetched and starts afresh; `why` goes to the boot log.
    void Restart(const QString& why);

    const QString FName;
    const uint32_t FCrc;
    const TStagingNames FNames;
    std::unique_ptr<platform::TNewFile> FOut;
    int64_t FOffset = 0; // bytes of the file in the staged file
    uint32_t FSum = 0; // CRC32 of those bytes
    QByteArray FHead; // their first bytes (platform::kNewFileHeadSize)
    bool FRecorded = false; // a resume record stands for this download
    QString FHeldTime; // the recorded server time, until a part confirms it
};

} // namespace update
