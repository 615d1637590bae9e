// The resume record: a small file kept beside a staged file (<target>.~new)
// while the server engine downloads it part by part, named <target> +
// kResumeSuffix. It says which server file the staged bytes belong to: the
// CRC32 that the comparison gave for it and the write time the server sent
// with its first part. A later run whose comparison gives the same CRC, and
// whose server still sends the same time, goes on from what the staged file
// holds; any other record is dropped and the file fetched from its start.
//
// The record only saves transfers: the finished file is checked against the
// comparison's CRC all the same, so a lost or stale record never lets wrong
// content through.
//
// Text form: "CRC=<decimal>\nTIME=<date-time text>\n"; at most
// kMaxResumeRecordSize bytes are read, and only from a regular file (never
// through a link). Main thread; raises EOSError when the record cannot be
// written.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace update {

inline constexpr int64_t kMaxResumeRecordSize = 256;

struct TResumeRecord {
    uint32_t Crc = 0;
    QString Time; // as the server sent it
};

// <target> + ".~res".
QString ResumeRecordName(const QString& target);
// True for a name that ends with the resume suffix (any case): such a name
// is never a client file.
bool IsResumeRecordName(const QString& name);

// The record of a target; nullopt when there is none or it is unreadable.
std::optional<TResumeRecord> ReadResumeRecord(const QString& target);
// Writes the record afresh (never through a link).
void WriteResumeRecord(const QString& target, const TResumeRecord& record);
// Removes the record of a target when there is one (a link itself, never
// what it names). Raises nothing.
void DropResumeRecord(const QString& target);

} // namespace update
