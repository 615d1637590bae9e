// LoadTypeLib on Windows: a library of COM classes is a PE image (DLL), and
// PLATFORM_COM_TYPELIB (ComAbi.h) puts the type library text into its
// section PLATFORM_COM_TYPELIB_SECTION (".comtlb": a PE image keeps at most
// 8 characters of a section name) as a zero-terminated string. The file is
// read with plain file reads, never loaded or mapped as an image: the DOS
// header, the PE signature, the COFF header, the section table, then the
// section's stored bytes (at most 64 KiB). A file that is not a PE image or
// has no such section cannot be loaded (hr::TypeLibCannotLoad).
#include "platform/ComTypeLib.h"

#include "platform/ComAbi.h"
#include "platform/PlatformErrors.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr qint64 MaxSectionBytes = 64 * 1024;
constexpr char SectionName[] = PLATFORM_COM_TYPELIB_SECTION;
static_assert(sizeof SectionName - 1 <= 8, "a PE section name has at most 8 characters");
constexpr int SectionHeaderSize = 40;
constexpr quint16 MaxSections = 96; // the PE format's own limit

[[noreturn]] void RaiseCannotLoad(const QString& fileName, const QString& why)
{
    throw errors::EComError(QStringLiteral("Error loading type library '%1': %2").arg(fileName, why),
                            hr::TypeLibCannotLoad);
}

QByteArray ReadAt(QFile& file, qint64 offset, qint64 length, const QString& fileName)
{
    if (offset < 0 || !file.seek(offset))
        RaiseCannotLoad(fileName, QStringLiteral("truncated PE file"));
    QByteArray bytes = file.read(length);
    if (bytes.size() != length)
        RaiseCannotLoad(fileName, QStringLiteral("truncated PE file"));
    return bytes;
}

quint32 U32(const QByteArray& bytes, int offset)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 U16(const QByteArray& bytes, int offset)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + offset;
    return quint16(p[0] | (p[1] << 8));
}

} // namespace

TTypeLibInfo LoadTypeLib(const QString& fileName)
{
    QString path = fileName;
    path.replace(u'\\', u'/');
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        RaiseCannotLoad(fileName, file.errorString());
    const QByteArray dos = ReadAt(file, 0, 64, fileName);
    if (dos[0] != 'M' || dos[1] != 'Z')
        RaiseCannotLoad(fileName, QStringLiteral("not a PE file"));
    const qint64 peOffset = U32(dos, 0x3C);
    const QByteArray coff = ReadAt(file, peOffset, 24, fileName);
    if (std::memcmp(coff.constData(), "PE\0\0", 4) != 0)
        RaiseCannotLoad(fileName, QStringLiteral("not a PE file"));
    const quint16 sectionCount = U16(coff, 6);
    const quint16 optionalSize = U16(coff, 20);
    if (sectionCount == 0 || sectionCount > MaxSections)
        RaiseCannotLoad(fileName, QStringLiteral("no section table"));
    const qint64 tableOffset = peOffset + 24 + optionalSize;
    const QByteArray table = ReadAt(file, tableOffset, qint64(sectionCount) * SectionHeaderSize, fileName);
    const qint64 fileSize = file.size();
    for (int i = 0; i < sectionCount; ++i) {
        const int at = i * SectionHeaderSize;
        char name[9] = {};
        std::memcpy(name, table.constData() + at, 8);
        if (std::strcmp(name, SectionName) != 0)
            continue;
        const quint32 virtualSize = U32(table, at + 8);
        const quint32 rawSize = U32(table, at + 16);
        const quint32 rawOffset = U32(table, at + 20);
        // The stored bytes are padded to the file alignment; the virtual size
        // is the size the linker was given (0 in some tools: then the raw one).
        const qint64 size = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
        if (size > MaxSectionBytes)
            throw errors::EComError(QStringLiteral("Error reading type library '%1': section too large").arg(fileName),
                                    hr::TypeLibInvalidData);
        if (qint64(rawOffset) + size > fileSize)
            RaiseCannotLoad(fileName, QStringLiteral("truncated PE file"));
        QByteArray text = ReadAt(file, rawOffset, size, fileName);
        // The section holds a C string: its terminating zero ends the text.
        const qsizetype zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        return ParseTypeLibText(text, fileName);
    }
    RaiseCannotLoad(fileName, QStringLiteral("no type library in the file"));
}

} // namespace platform
