/*
 * Assembles a PE image byte by byte in a zero-filled buffer, so every field not written stays
 * zero. VersionBlock makes the version resource and ResourceSection wraps it in a three-level
 * resource directory. MakeImage lays out the headers and one section whose raw data starts at
 * 0x200. All values are written little-endian.
 */
#include "testkit/PeImage.h"

namespace testkit {

namespace {

constexpr uint32_t HeadersSize = 0x200;
constexpr uint32_t FileAlignment = 0x200;
constexpr uint32_t SectionAlignment = 0x1000;
constexpr uint32_t RsrcRva = 0x1000;

void Put16(QByteArray& b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void Put32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Rounds up to a multiple of a: AlignUp(180, 0x200) is 0x200, and AlignUp(0x200, 0x200) stays
// 0x200.
uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// VS_VERSIONINFO with only its fixed block.
QByteArray VersionBlock(uint16_t major, uint16_t minor, uint16_t release, uint16_t build)
{
    // 92 bytes: 40 of header and padded key plus a 52-byte fixed block, matching the lengths
    // written at offsets 0 and 2.
    QByteArray b(92, '\0');
    Put16(b, 0, 92);
    Put16(b, 2, 52);
    Put16(b, 4, 0);
    const char key[] = "VS_VERSION_INFO";
    for (int i = 0; key[i]; ++i)
        Put16(b, 6 + 2 * i, uint16_t(key[i]));
    const int f = 40; // 6 + 32 bytes of key, aligned to 4
    Put32(b, f + 0, 0xFEEF04BDu);
    Put32(b, f + 4, 0x00010000u);
    Put32(b, f + 8, (uint32_t(major) << 16) | minor);
    Put32(b, f + 12, (uint32_t(release) << 16) | build);
    Put32(b, f + 16, (uint32_t(major) << 16) | minor);
    Put32(b, f + 20, (uint32_t(release) << 16) | build);
    Put32(b, f + 24, 0x3F);
    Put32(b, f + 32, 0x00040004u); // VOS_NT_WINDOWS32
    Put32(b, f + 36, 1); // VFT_APP
    return b;
}

// Resource section: type 16 -> id 1 -> language 0x409 -> data entry.
QByteArray ResourceSection(const QByteArray& version)
{
    if (version.isEmpty()) {
        QByteArray root(16, '\0'); // a directory with no entries
        return root;
    }
    // Three 24-byte directories (a 16-byte header and one entry) sit at 0x00, 0x18 and 0x30, then
    // a 16-byte data entry at 0x48, 0x58 bytes in all; the version bytes follow.
    QByteArray r(0x58, '\0');
    auto dir = [&](int at, uint32_t id, uint32_t target) {
        Put16(r, at + 14, 1); // one id entry
        Put32(r, at + 16, id);
        Put32(r, at + 20, target);
    };
    // The high bit marks an entry that points at another directory; the language entry points
    // straight at the data entry.
    dir(0x00, 16, 0x80000000u | 0x18);
    dir(0x18, 1, 0x80000000u | 0x30);
    dir(0x30, 0x409, 0x48);
    // The data's address is the section's own plus 0x58, where the appended version begins.
    Put32(r, 0x48, RsrcRva + 0x58);
    Put32(r, 0x4C, uint32_t(version.size()));
    Put32(r, 0x50, 1252);
    return r + version;
}

QByteArray MakeImage(const QByteArray& rsrc, PeKind kind)
{
    const bool plus = kind == PeKind::Pe32Plus;
    const int optSize = plus ? 240 : 224;
    const uint32_t rawSize = AlignUp(uint32_t(rsrc.size()), FileAlignment);
    // With a version the resource section is 0x58 + 92 = 180 bytes, so the image is 0x200 + 0x200
    // = 1024 bytes.
    QByteArray b(int(HeadersSize + rawSize), '\0');

    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, 0x40);
    b[0x40] = 'P';
    b[0x41] = 'E';
    const int coff = 0x44;
    Put16(b, coff + 0, plus ? 0x8664 : 0x014C);
    Put16(b, coff + 2, 1);
    Put16(b, coff + 16, uint16_t(optSize));
    Put16(b, coff + 18, plus ? 0x0022 : 0x0102);

    const int opt = coff + 20;
    Put16(b, opt + 0, plus ? 0x20B : 0x10B);
    Put32(b, opt + 8, rawSize); // SizeOfInitializedData
    if (plus) {
        Put32(b, opt + 24, 0x40000000u);
        Put32(b, opt + 28, 0x1u); // ImageBase 0x140000000
    } else {
        Put32(b, opt + 28, 0x400000u);
    }
    Put32(b, opt + 32, SectionAlignment);
    Put32(b, opt + 36, FileAlignment);
    Put16(b, opt + 40, 6);
    Put16(b, opt + 48, 6);
    Put32(b, opt + 56, RsrcRva + AlignUp(uint32_t(rsrc.size()), SectionAlignment)); // SizeOfImage
    Put32(b, opt + 60, HeadersSize);
    Put16(b, opt + 68, 2); // GUI subsystem
    const int dirs = plus ? 112 : 96;
    Put32(b, opt + dirs - 4, 16); // NumberOfRvaAndSizes
    Put32(b, opt + dirs + 8 * 2, RsrcRva);
    Put32(b, opt + dirs + 8 * 2 + 4, uint32_t(rsrc.size()));

    // For PE32+ the section header starts at 0x44 + 20 + 240 = 328 and ends at 368, inside the
    // 0x200 header area.
    const int sec = opt + optSize;
    const char name[] = ".rsrc";
    for (int i = 0; name[i]; ++i)
        b[sec + i] = name[i];
    Put32(b, sec + 8, uint32_t(rsrc.size()));
    Put32(b, sec + 12, RsrcRva);
    Put32(b, sec + 16, rawSize);
    Put32(b, sec + 20, HeadersSize);
    Put32(b, sec + 36, 0x40000040u); // initialised data, readable

    b.replace(int(HeadersSize), rsrc.size(), rsrc);
    return b;
}

} // namespace

QByteArray MakePeWithVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build, PeKind kind)
{
    return MakeImage(ResourceSection(VersionBlock(major, minor, release, build)), kind);
}

QByteArray MakePeWithoutVersion(PeKind kind) { return MakeImage(ResourceSection({}), kind); }

} // namespace testkit
