/*
 * Computes the CRC32 of a QIODevice or a file by feeding kCrcReadBlock-sized reads into
 * support::Crc32, starting from 0.
 */
#include "update/FileCrc.h"

#include "platform/Files.h"
#include "support/Crc32.h"

#include <QIODevice>

#include <memory>

namespace update {

uint32_t StreamCRC32(QIODevice* stream)
{
    if (!stream || stream->size() == 0)
        return 0;
    // The position is saved and restored around a read from offset 0, so callers may pass a stream
    // positioned mid-way.
    const qint64 saved = stream->pos();
    stream->seek(0);
    uint32_t crc = 0;
    std::unique_ptr<char[]> buf(new char[kCrcReadBlock]);
    for (;;) {
        const qint64 n = stream->read(buf.get(), qint64(kCrcReadBlock));
        if (n <= 0)
            break;
        crc = support::Crc32(crc, buf.get(), size_t(n));
    }
    stream->seek(saved);
    return crc;
}

uint32_t FileCRC32(const QString& fileName)
{
    uint32_t crc = 0;
    platform::ReadFileBlocks(fileName, kCrcReadBlock,
                             [&crc](const char* data, size_t size) { crc = support::Crc32(crc, data, size); });
    return crc;
}

} // namespace update
