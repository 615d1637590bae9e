// CRC32 of streams and files, with the value of zlib's crc32() (see
// support/Crc32.h). Thread-safe.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

class QIODevice;

namespace update {

// Read size of FileCRC32, chosen by measurement (bench/bench_inventory_crc.cpp):
// large enough to amortise the system calls, small enough to stay in the
// processor's second-level cache while the checksum runs over it.
constexpr size_t kCrcReadBlock = 256 * 1024;

// CRC32 of a whole stream: 0 for a null or empty stream; otherwise read from
// the start to the end; the stream's position is restored afterwards.
uint32_t StreamCRC32(QIODevice* stream);

// CRC32 of a file's content (opened read-only, shared). Raises EOSError when
// the file cannot be opened or read.
uint32_t FileCRC32(const QString& fileName);

} // namespace update
