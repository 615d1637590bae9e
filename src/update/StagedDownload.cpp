/*
 * Moves one server file into its staged name. The caller uses Resume or Start, and then FetchRest
 * and Finish; all of these write through FOut, so one of the first two must come first. Between
 * steps the object keeps the offset, the running CRC32 and the first bytes (which choose a new
 * file's attributes). It also keeps whether a resume record stands and the recorded server time
 * still awaiting confirmation. Restart resets all of this when the server's file has changed or
 * its checksum fails.
 */
#include "update/StagedDownload.h"

#include "errors/ENError.h"
#include "platform/FaultPoint.h"
#include "platform/SoleFile.h"
#include "support/BootLog.h"
#include "support/Crc32.h"
#include "support/MessagePump.h"
#include "update/FileCrc.h"
#include "update/FileInfo.h"
#include "update/IsoDateTime.h"
#include "update/ResumeRecord.h"

#include <algorithm>

namespace update {

TStagedDownload::TStagedDownload(const QString& name, uint32_t crc, const TStagingNames& names)
    : FName(name), FCrc(crc), FNames(names)
{}

TStagedDownload::~TStagedDownload() = default;

bool TStagedDownload::Resume()
{
    // Without a comparison CRC no record can match, so the record is dropped and the download
    // starts over.
    if (FCrc != 0) {
        const std::optional<TResumeRecord> held = ReadResumeRecord(FNames.Target);
        if (held && held->Crc == FCrc)
            FOut = platform::TNewFile::Reopen(FNames.Staged, INT64_MAX);
        if (FOut) {
            // Keeps only whole parts. With parts of size P, a staged file of 2.5 P is cut back to
            // 2 P.
            FOut->Truncate(FOut->Size() / kMaxPartSize * kMaxPartSize);
            // FOut is set only when held matched, so held is never empty here.
            FHeldTime = held->Time;
        }
    }
    if (!FOut) {
        DropResumeRecord(FNames.Target);
        return false;
    }
    // The record already stands, so RecordBeforeFirstByte does not write it again.
    FOffset = FOut->Size();
    FRecorded = true;
    // Rebuilds the running CRC and the head from the kept bytes, so that later appends continue
    // the same checksum.
    platform::ReadFileBlocks(FNames.Staged, kCrcReadBlock, [this](const char* data, size_t size) {
        FSum = support::Crc32(FSum, data, size);
        if (size_t(FHead.size()) < platform::kNewFileHeadSize)
            FHead += QByteArray(data, qsizetype(std::min<size_t>(size, platform::kNewFileHeadSize - FHead.size())));
    });
    support::WriteBootLog(QStringLiteral("Download resumed at ") + QString::number(FOffset) + QStringLiteral(": ")
                          + FName);
    return true;
}

bool TStagedDownload::StagedIsWhole() const
{
    // The checks stop early, so a zero CRC or a missing file means the file is never read.
    return FCrc != 0 && platform::IsSoleFile(FNames.Staged) && FileCRC32(FNames.Staged) == FCrc;
}

void TStagedDownload::Start() { FOut = std::make_unique<platform::TNewFile>(FNames.Staged); }

TFilePart TStagedDownload::FetchRest(const TPartSource& fetchPart)
{
    bool refetched = false;
    TFilePart part;
    for (;;) {
        fetchPart(FOffset, part);
        platform::FaultPoint(platform::kFaultPart);
        // Restart sets the offset to 0, so the next request starts the file from its beginning.
        if (!SameFileAsResumed(part)) {
            Restart(QStringLiteral("The server's file has changed, fetched again from its start: "));
            continue;
        }
        RecordBeforeFirstByte(part);
        Append(part.Bytes);
        support::ProcessMessages();
        if (part.Finished) {
            // A zero CRC accepts whatever arrived.
            if (FCrc == 0 || FSum == FCrc)
                return part;
            // The first mismatch fetches the file once more. The second one fails the download.
            if (refetched) {
                const QString text = QStringLiteral("Контрольная сумма полученного файла не совпадает с контрольной "
                                                    "суммой файла на сервере: ")
                    + FName;
                support::WriteBootLog(text);
                throw errors::ENError(text, -1);
            }
            refetched = true;
            Restart(QStringLiteral("CRC32 mismatch, fetched again from its start: "));
            continue;
        }
        // A server that neither sends bytes nor finishes would keep the
        // loop going for ever.
        if (part.Bytes.isEmpty())
            throw errors::Exception(QStringLiteral("The server sent an empty part of an unfinished file: ") + FName);
    }
}

void TStagedDownload::Finish(const std::optional<platform::TKeptAttributes>& replaced, const QString& serverTime)
{
    // Cuts off any bytes past the fetched length before the attributes and time are set.
    FOut->Truncate(FOffset);
    FOut->SetAttributes(replaced ? *replaced : platform::NewFileAttributes(FHead.constData(), size_t(FHead.size())));
    // An empty server time reads as the zero date-time, whose year 1899 gives no packed time, so
    // the write time is left as it is.
    if (const auto time = PackedFileTime(ISOToDateTime(serverTime)))
        FOut->SetLastWriteTime(DateTimeToLocalMs(*time));
    FOut->Close();
    // The record is dropped only after the file has been closed.
    if (FRecorded)
        DropResumeRecord(FNames.Target);
}

bool TStagedDownload::SameFileAsResumed(const TFilePart& part)
{
    // The text is empty when there was no resume or the first part has already confirmed it.
    if (FHeldTime.isEmpty())
        return true;
    if (part.Time != FHeldTime)
        return false;
    // Clearing it means only the first part after a resume is compared.
    FHeldTime.clear();
    return true;
}

void TStagedDownload::RecordBeforeFirstByte(const TFilePart& part)
{
    // A file that finishes in its first part gets no record. A download without a CRC never
    // records one either, since Resume could not match it.
    if (!part.Finished && !FRecorded && FCrc != 0) {
        WriteResumeRecord(FNames.Target, TResumeRecord{FCrc, part.Time});
        FRecorded = true;
    }
}

void TStagedDownload::Append(const QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        FOut->Write(bytes.constData(), size_t(bytes.size()));
        FSum = support::Crc32(FSum, bytes.constData(), size_t(bytes.size()));
        if (size_t(FHead.size()) < platform::kNewFileHeadSize)
            FHead += bytes.left(qsizetype(platform::kNewFileHeadSize) - FHead.size());
    }
    FOffset += bytes.size();
}

void TStagedDownload::Restart(const QString& why)
{
    support::WriteBootLog(why + FName);
    if (FRecorded)
        DropResumeRecord(FNames.Target);
    FRecorded = false;
    FHeldTime.clear();
    // The old file object is destroyed before a new one is created under the same staged name.
    FOut.reset();
    FOut = std::make_unique<platform::TNewFile>(FNames.Staged);
    FOffset = 0;
    FSum = 0;
    FHead.clear();
}

} // namespace update
