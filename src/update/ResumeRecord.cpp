/*
 * Reads, writes and removes the resume record kept beside a staged download. Every name is built
 * as the target plus the suffix. The reader accepts a record only when it finds both a valid CRC
 * line and a TIME line; anything less yields nullopt, so the download starts afresh.
 */
#include "update/ResumeRecord.h"

#include "platform/Files.h"
#include "update/UpdaterTransaction.h"

#include <QFile>

namespace update {

QString ResumeRecordName(const QString& target) { return target + kResumeSuffix; }

bool IsResumeRecordName(const QString& name) { return name.endsWith(kResumeSuffix, Qt::CaseInsensitive); }

std::optional<TResumeRecord> ReadResumeRecord(const QString& target)
{
    const QString name = ResumeRecordName(target);
    // The file is opened only after it is confirmed as a regular file and not a link.
    if (!platform::IsRegularFileNoLink(name))
        return std::nullopt;
    QFile file(platform::QtPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Anything past the size cap is never read, so lines beyond it are ignored.
    const QByteArray text = file.read(kMaxResumeRecordSize);
    TResumeRecord record;
    bool haveCrc = false, haveTime = false;
    // The text is split on '\n' only. Lines may come in any order; a repeated key overrides the
    // earlier one, and other lines are ignored.
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("CRC=")) {
            bool ok = false;
            const qulonglong crc = line.mid(4).toULongLong(&ok);
            // The CRC must be decimal and fit in 32 bits: "CRC=4294967296" rejects the whole
            // record.
            if (!ok || crc > 0xFFFFFFFFull)
                return std::nullopt;
            record.Crc = uint32_t(crc);
            haveCrc = true;
        } else if (line.startsWith("TIME=")) {
            record.Time = QString::fromUtf8(line.mid(5));
            haveTime = true;
        }
    }
    if (!haveCrc || !haveTime)
        return std::nullopt;
    return record;
}

void WriteResumeRecord(const QString& target, const TResumeRecord& record)
{
    // Writes the CRC in decimal, the form the reader parses back.
    const QByteArray text = "CRC=" + QByteArray::number(record.Crc) + "\nTIME=" + record.Time.toUtf8() + "\n";
    platform::TNewFile file(ResumeRecordName(target));
    file.Write(text.constData(), size_t(text.size()));
    file.Close();
}

void DropResumeRecord(const QString& target) { platform::RemoveFile(ResumeRecordName(target)); }

} // namespace update
