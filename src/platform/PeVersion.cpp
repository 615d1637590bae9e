/*
 * Finds and copies the version resource of a Windows PE image and decodes its fixed block.
 * ReadLayout turns the headers into a TPeLayout with the resource directory's RVA and size and the
 * section table. ExtractPeVersionResource then finds the resource section's stored bytes, walks
 * three directory levels with FindEntry, and maps the last data entry's RVA to a file offset with
 * RvaToOffset. All reads go through TImage, whose empty optionals turn any out-of-range offset
 * into an empty result.
 */
#include "platform/PeVersion.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t ResourceTypeVersion = 16;
constexpr uint32_t VersionInfoId = 1; // VS_VERSION_INFO
// Set in an entry's data word when it points to a further directory; the low bits are then that
// directory's offset from the resource section start.
constexpr uint32_t SubdirectoryFlag = 0x80000000u;
constexpr uint32_t NamedEntryFlag = 0x80000000u;
// Index of the resource table among the optional header's 8-byte data directory entries.
constexpr int ResourceDirectoryIndex = 2;
constexpr uint16_t Pe32Magic = 0x10b;
constexpr uint16_t Pe32PlusMagic = 0x20b;

// Bounds-checked little-endian view of an image.
class TImage {
public:
    TImage(const char* data, uint64_t size) : FData(reinterpret_cast<const uint8_t*>(data)), FSize(size) {}

    uint64_t Size() const { return FSize; }
    // Compares length with the room left instead of adding it to offset, so large values cannot
    // wrap; an offset equal to the size with length 0 passes.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= FSize && length <= FSize - offset; }
    std::optional<uint16_t> U16(uint64_t offset) const
    {
        if (!Has(offset, 2))
            return std::nullopt;
        return uint16_t(FData[offset] | (FData[offset + 1] << 8));
    }
    std::optional<uint32_t> U32(uint64_t offset) const
    {
        if (!Has(offset, 4))
            return std::nullopt;
        return uint32_t(FData[offset]) | (uint32_t(FData[offset + 1]) << 8) | (uint32_t(FData[offset + 2]) << 16)
            | (uint32_t(FData[offset + 3]) << 24);
    }
    const char* At(uint64_t offset) const { return reinterpret_cast<const char*>(FData + offset); }

private:
    const uint8_t* FData;
    uint64_t FSize;
};

struct TSection {
    uint32_t VirtualAddress = 0;
    uint32_t VirtualSize = 0;
    uint32_t RawSize = 0;
    uint32_t RawOffset = 0;
};

struct TPeLayout {
    uint32_t ResourceRva = 0;
    uint32_t ResourceSize = 0;
    std::vector<TSection> Sections;
};

// Yields nullopt unless the image has the MZ and PE signatures, a known optional header magic, a
// resource directory entry with nonzero RVA and size, and a complete section table.
std::optional<TPeLayout> ReadLayout(const TImage& img)
{
    if (img.U16(0) != uint16_t(0x5A4D)) // "MZ"
        return std::nullopt;
    const auto peOffset = img.U32(0x3C);
    if (!peOffset || img.U32(*peOffset) != uint32_t(0x00004550)) // "PE\0\0"
        return std::nullopt;
    // The COFF header follows the 4-byte signature: section count at +2, optional header size at
    // +16, optional header at +20.
    const uint64_t coff = uint64_t(*peOffset) + 4;
    const auto sectionCount = img.U16(coff + 2);
    const auto optionalSize = img.U16(coff + 16);
    if (!sectionCount || !optionalSize)
        return std::nullopt;
    const uint64_t opt = coff + 20;
    const auto magic = img.U16(opt);
    uint64_t countOffset = 0;
    if (magic == Pe32Magic)
        countOffset = 92;
    else if (magic == Pe32PlusMagic)
        countOffset = 108;
    else
        return std::nullopt;
    const auto dirCount = img.U32(opt + countOffset);
    if (!dirCount || *dirCount <= uint32_t(ResourceDirectoryIndex))
        return std::nullopt;
    const uint64_t dirEntry = opt + countOffset + 4 + 8 * ResourceDirectoryIndex;
    // The entry must lie inside the optional header size the image declares, not just inside the
    // file.
    if (dirEntry + 8 > opt + *optionalSize)
        return std::nullopt;
    const auto rva = img.U32(dirEntry);
    const auto size = img.U32(dirEntry + 4);
    if (!rva || !size || *rva == 0 || *size == 0)
        return std::nullopt;

    TPeLayout layout;
    layout.ResourceRva = *rva;
    layout.ResourceSize = *size;
    const uint64_t table = opt + *optionalSize;
    if (!img.Has(table, uint64_t(*sectionCount) * 40))
        return std::nullopt;
    layout.Sections.reserve(*sectionCount);
    for (uint32_t i = 0; i < *sectionCount; ++i) {
        const uint64_t s = table + uint64_t(i) * 40;
        // The Has check on the whole 40-byte-per-section table means each read here yields a
        // value.
        layout.Sections.push_back({*img.U32(s + 12), *img.U32(s + 8), *img.U32(s + 16), *img.U32(s + 20)});
    }
    return layout;
}

// File offset of [rva, rva + length) when the whole range lies in one
// section's raw data inside the image.
std::optional<uint64_t> RvaToOffset(const TImage& img, const TPeLayout& layout, uint32_t rva, uint32_t length)
{
    for (const TSection& s : layout.Sections) {
        // The first section whose virtual or raw span covers the RVA decides, with no retry in
        // later sections. Example: VirtualAddress 4096, RawOffset 1024, RawSize 512, rva 4224 and
        // length 64 give delta 128 and offset 1152.
        const uint64_t extent = std::max(s.VirtualSize, s.RawSize);
        if (rva < s.VirtualAddress || uint64_t(rva) - s.VirtualAddress >= extent)
            continue;
        const uint64_t delta = uint64_t(rva) - s.VirtualAddress;
        if (delta + length > s.RawSize)
            return std::nullopt; // beyond the stored bytes
        const uint64_t offset = uint64_t(s.RawOffset) + delta;
        if (!img.Has(offset, length))
            return std::nullopt;
        return offset;
    }
    return std::nullopt;
}

// Resource directory at "dir" (offset relative to the resource section
// start "base", limited to "limit" bytes). Returns the entry's OffsetToData
// for the wanted id, or the first entry when wantId is empty (or missing).
std::optional<uint32_t> FindEntry(const TImage& img, uint64_t base, uint64_t limit, uint32_t dir,
                                  std::optional<uint32_t> wantId, bool wantIdRequired)
{
    // dir is relative to base and must fit with its 16-byte header both in limit and in the image;
    // the named and id counts sit at +12 and +14, and 8-byte entries follow.
    if (uint64_t(dir) + 16 > limit || !img.Has(base + dir, 16))
        return std::nullopt;
    const uint64_t at = base + dir;
    const uint32_t named = *img.U16(at + 12);
    const uint32_t ids = *img.U16(at + 14);
    const uint64_t total = uint64_t(named) + ids;
    if (uint64_t(dir) + 16 + total * 8 > limit || !img.Has(at + 16, total * 8))
        return std::nullopt;
    std::optional<uint32_t> first;
    for (uint64_t i = 0; i < total; ++i) {
        const uint64_t e = at + 16 + i * 8;
        const uint32_t name = *img.U32(e);
        const uint32_t data = *img.U32(e + 4);
        if (!first)
            first = data;
        if (wantId && !(name & NamedEntryFlag) && name == *wantId)
            return data;
    }
    // Without a match, the first entry is the fallback unless wantIdRequired is set.
    if (wantId && wantIdRequired)
        return std::nullopt;
    return first;
}

} // namespace

QByteArray ExtractPeVersionResource(const char* data, qint64 size)
{
    if (!data || size <= 0)
        return {};
    const TImage img(data, uint64_t(size));
    const auto layout = ReadLayout(img);
    if (!layout)
        return {};
    // The resource section as far as it is stored in the image.
    uint64_t base = 0;
    uint64_t limit = 0;
    // Same search as RvaToOffset, but it keeps the resource size cut to the stored bytes left in
    // the section.
    for (const TSection& s : layout->Sections) {
        if (layout->ResourceRva < s.VirtualAddress
            || uint64_t(layout->ResourceRva) - s.VirtualAddress >= std::max(s.VirtualSize, s.RawSize))
            continue;
        const uint64_t delta = uint64_t(layout->ResourceRva) - s.VirtualAddress;
        if (delta >= s.RawSize)
            return {};
        base = uint64_t(s.RawOffset) + delta;
        limit = std::min<uint64_t>(layout->ResourceSize, s.RawSize - delta);
        break;
    }
    // limit stays 0 when no section holds the resource RVA.
    if (limit == 0 || !img.Has(base, 0))
        return {};
    limit = std::min<uint64_t>(limit, img.Size() - base);

    // type -> name -> language -> data entry
    const auto typeEntry = FindEntry(img, base, limit, 0, ResourceTypeVersion, true);
    if (!typeEntry || !(*typeEntry & SubdirectoryFlag))
        return {};
    // The name level prefers id 1 and falls back to its first entry; the language level takes its
    // first entry.
    const auto nameEntry = FindEntry(img, base, limit, *typeEntry & ~SubdirectoryFlag, VersionInfoId, false);
    if (!nameEntry || !(*nameEntry & SubdirectoryFlag))
        return {};
    const auto langEntry = FindEntry(img, base, limit, *nameEntry & ~SubdirectoryFlag, std::nullopt, false);
    // The language entry must point to a 16-byte data entry, not another directory.
    if (!langEntry || (*langEntry & SubdirectoryFlag))
        return {};
    if (uint64_t(*langEntry) + 16 > limit)
        return {};
    // The data entry holds an RVA, not an offset from base, so it is mapped through the section
    // table again.
    const auto dataRva = img.U32(base + *langEntry);
    const auto dataSize = img.U32(base + *langEntry + 4);
    if (!dataRva || !dataSize || *dataSize == 0)
        return {};
    const auto offset = RvaToOffset(img, *layout, *dataRva, *dataSize);
    if (!offset)
        return {};
    return QByteArray(img.At(*offset), qsizetype(*dataSize));
}

QByteArray ReadPeVersionResource(const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    // Engine paths may be spelt with backslashes.
    QString native = fileName;
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    if (size <= 0)
        return {};
    // The result is a copy made before unmap.
    if (uchar* mapped = f.map(0, size)) {
        QByteArray result = ExtractPeVersionResource(reinterpret_cast<const char*>(mapped), size);
        f.unmap(mapped);
        return result;
    }
    // Used when mapping fails.
    return ExtractPeVersionResource(f.readAll());
}

bool ParseFixedFileInfo(const QByteArray& versionBlock, TVSFixedFileInfo& info)
{
    const TImage img(versionBlock.constData(), uint64_t(versionBlock.size()));
    // Header words: total length, value length, then a type word; the value must hold the whole
    // 52-byte fixed block.
    const auto length = img.U16(0);
    const auto valueLength = img.U16(2);
    if (!length || !valueLength || *valueLength < VsFixedFileInfoSize)
        return false;
    // The declared length may exceed the extracted bytes, so the smaller bounds every read.
    const uint64_t blockEnd = std::min<uint64_t>(*length, img.Size());
    // The key "VS_VERSION_INFO" follows the three words as a zero-terminated
    // UTF-16 string; the value starts at the next 32-bit boundary.
    uint64_t pos = 6;
    for (;;) {
        const auto ch = img.U16(pos);
        if (!ch || pos + 2 > blockEnd)
            return false;
        pos += 2;
        if (*ch == 0)
            break;
    }
    // Rounds up to a multiple of 4: a key ending at 38 puts the value at 40.
    pos = (pos + 3) & ~uint64_t(3);
    if (pos + VsFixedFileInfoSize > blockEnd)
        return false;
    uint32_t fields[13];
    for (int i = 0; i < 13; ++i)
        fields[i] = *img.U32(pos + 4 * uint64_t(i));
    if (fields[0] != VsFixedFileInfoSignature)
        return false;
    info = {fields[0], fields[1], fields[2], fields[3],  fields[4],  fields[5], fields[6],
            fields[7], fields[8], fields[9], fields[10], fields[11], fields[12]};
    return true;
}

} // namespace platform
