/*
 * Keeps the process-wide reply bound in an atomic and applies it to "gzipv2" bodies: the unpacker
 * gets the bound as its output cap, and its over-limit failure becomes ReplyTooLargeError.
 */
#include "server/ReplyLimit.h"

#include "support/Compression.h"

#include <atomic>

namespace server {

namespace {

std::atomic<qint64> Limit{DefaultMaxReplyBytes};

} // namespace

qint64 MaxReplyBytes() { return Limit.load(); }

// Zero or less falls back to the default, so SetMaxReplyBytes(0) restores 256 MiB.
void SetMaxReplyBytes(qint64 bytes) { Limit.store(bytes > 0 ? bytes : DefaultMaxReplyBytes); }

errors::ENError ReplyTooLargeError()
{
    return errors::ENError(
        QStringLiteral("Ответ сервера приложений превышает допустимый размер (%1 байт).").arg(MaxReplyBytes()), -1);
}

QByteArray UnpackWithinReplyLimit(const QByteArray& body)
{
    QByteArray data;
    try {
        data = support::GZipDecompress(QByteArrayView(body).sliced(support::CompressedMarkerSize),
                                       qsizetype(MaxReplyBytes()));
    } catch (const support::EDataError& e) {
        // The over-limit case is recognised only by the unpacker's message text; other data errors
        // are rethrown unchanged.
        if (e.Message().contains(QStringLiteral("exceeds the limit")))
            throw ReplyTooLargeError();
        throw;
    }
    return support::TrimTrailingControls(data);
}

void DecompressIfMarkedWithinReplyLimit(QByteArray& data)
{
    if (data.startsWith(support::CompressedMarker))
        data = UnpackWithinReplyLimit(data);
}

} // namespace server
