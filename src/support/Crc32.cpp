/*
 * Computes the standard CRC-32 by sending the largest multiple-of-16 prefix of a block of at least
 * 64 bytes through FoldCrc when the processor offers carry-less multiplication and SSE4.1, and the
 * rest through zlib's crc32(). FoldCrc works on the inverted register while zlib takes and returns
 * the finished value, so Crc32 inverts around the call and the two paths chain freely. DetectFold
 * runs once during static initialisation and its answer in kFold picks the path for every later
 * call; builds for other processors have only the zlib path.
 */
#include "support/Crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only x86 builds compile the folded path; the runtime check in kFold still decides whether it
// runs.
#define SUPPORT_CRC32_FOLD 1
#endif

namespace support {

#ifdef SUPPORT_CRC32_FOLD
namespace {

// Folds `len` bytes (len >= 64, a multiple of 16) into the CRC register
// `crc` (pre-inverted) with carry-less multiplication; returns the register.
// Constants are x^(k) mod P for the reflected polynomial, from the
// well-known folding method (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ").
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldCrc(const unsigned char* buf, size_t len, uint32_t crc)
{
    alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};

    __m128i x0, x1, x2, x3, x4, x5, x6, x7, x8, y5, y6, y7, y8;

    x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
    x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
    x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
    x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
    // The incoming register is XORed into the low 32 bits of the first 16 bytes, which is how the
    // running CRC enters the fold.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    buf += 64;
    len -= 64;

    // Four 128-bit lanes are each carried 64 bytes forward per round: both 64-bit halves are
    // multiplied by the constant pair and XORed with the next 64 bytes.
    while (len >= 64) {
        x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
        x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
        x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
        x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
        x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
        y5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x00));
        y6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x10));
        y7 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x20));
        y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + 0x30));
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), y5);
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), y6);
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), y7);
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), y8);
        buf += 64;
        len -= 64;
    }

    // Fold the four lanes into one.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    // The lanes are merged in order, x1 folded 16 bytes forward into x2, then into x3, then into
    // x4.
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x3), x5);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x4), x5);

    // Leftover 16-byte blocks are folded one at a time; len is a multiple of 16, so nothing
    // remains afterwards.
    while (len >= 16) {
        x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf));
        x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
        buf += 16;
        len -= 16;
    }

    // 128 bits down to 64.
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    // Mask keeping the low 32 bits of each 64-bit half, used by both reduction steps below.
    x3 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_srli_si128(x1, 8);
    x1 = _mm_xor_si128(x1, x2);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, x3);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);

    // Barrett reduction to 32 bits.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_and_si128(x1, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
    x2 = _mm_and_si128(x2, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // The reduced 32-bit register ends up in element 1 of x1.
    return uint32_t(_mm_extract_epi32(x1, 1));
}

bool DetectFold()
{
    // __builtin_cpu_init is needed here because the check can run during static initialisation,
    // before the compiler's own setup.
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

// Zero-initialised before DetectFold runs, so a Crc32 call made earlier in static initialisation
// takes the zlib path.
const bool kFold = DetectFold();

} // namespace
#endif

bool Crc32Accelerated()
{
#ifdef SUPPORT_CRC32_FOLD
    return kFold;
#else
    return false;
#endif
}

uint32_t Crc32(uint32_t crc, const void* data, size_t length)
{
    auto p = static_cast<const unsigned char*>(data);
#ifdef SUPPORT_CRC32_FOLD
    if (kFold && length >= 64) {
        // Length 100 gives a 96-byte chunk for FoldCrc and 4 bytes for zlib.
        const size_t chunk = length & ~size_t(15);
        // FoldCrc takes and returns the inverted register, so ~crc converts zlib's value in and ~
        // on the result converts it back.
        crc = ~FoldCrc(p, chunk, ~crc);
        p += chunk;
        length -= chunk;
    }
#endif
    while (length > 0) {
        // zlib takes a uInt length, so large blocks go in pieces of at most 1 GiB.
        const uInt n = length > (1u << 30) ? (1u << 30) : uInt(length);
        crc = uint32_t(::crc32(crc, p, n));
        p += n;
        length -= n;
    }
    return crc;
}

} // namespace support
