// CRC-32 of the IEEE 802.3 polynomial (reflected 0xEDB88320, initial
// register and final XOR 0xFFFFFFFF): the same value as zlib's crc32() for
// every input, and called the same way: start with 0 and feed the blocks in
// order, passing the previous result.
//
// Where the processor has carry-less multiplication the bulk of each block
// is folded 64 bytes at a time; the rest goes through zlib's crc32(). Pure
// function, thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

uint32_t Crc32(uint32_t crc, const void* data, size_t length);

// True when the folded path is in use on this processor.
bool Crc32Accelerated();

} // namespace support
