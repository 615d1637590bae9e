// LoadTypeLib on Linux: a library of COM classes is a 64-bit ELF shared
// object, and PLATFORM_COM_TYPELIB (ComAbi.h) puts the type library text
// into its section PLATFORM_COM_TYPELIB_SECTION (".comtlb") as a
// zero-terminated string. The file is read with plain file reads: the ELF
// header, the section header table, the section name string table, then the
// section's bytes (at most 64 KiB); the library is never mapped or loaded.
// A file that is not a 64-bit ELF file, has no section table or no such
// section cannot be loaded (hr::TypeLibCannotLoad).
#include "platform/ComTypeLib.h"

#include "platform/ComAbi.h"
#include "platform/Files.h"
#include "platform/PlatformErrors.h"

#include <QFile>

#include <elf.h>

namespace platform {

namespace {

constexpr qint64 MaxSectionBytes = 64 * 1024;
constexpr char SectionName[] = PLATFORM_COM_TYPELIB_SECTION;

[[noreturn]] void RaiseCannotLoad(const QString& fileName, const QString& why)
{
    throw errors::EComError(QStringLiteral("Error loading type library '%1': %2").arg(fileName, why),
                            hr::TypeLibCannotLoad);
}

template <class T> T ReadAt(QFile& file, qint64 offset, const QString& fileName)
{
    T value;
    if (offset < 0 || !file.seek(offset) || file.read(reinterpret_cast<char*>(&value), sizeof value) != sizeof value)
        RaiseCannotLoad(fileName, QStringLiteral("truncated ELF file"));
    return value;
}

} // namespace

TTypeLibInfo LoadTypeLib(const QString& fileName)
{
    QFile file(QString::fromUtf8(NativePath(fileName)));
    if (!file.open(QIODevice::ReadOnly))
        RaiseCannotLoad(fileName, file.errorString());
    const auto header = ReadAt<Elf64_Ehdr>(file, 0, fileName);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        RaiseCannotLoad(fileName, QStringLiteral("not a 64-bit ELF file"));
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        RaiseCannotLoad(fileName, QStringLiteral("no section table"));
    const qint64 fileSize = file.size();
    auto sectionHeader = [&](unsigned index) {
        return ReadAt<Elf64_Shdr>(file, qint64(header.e_shoff) + qint64(index) * qint64(sizeof(Elf64_Shdr)), fileName);
    };
    const Elf64_Shdr names = sectionHeader(header.e_shstrndx);
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr section = sectionHeader(i);
        if (section.sh_name >= names.sh_size || section.sh_type == SHT_NOBITS)
            continue;
        const qint64 nameOffset = qint64(names.sh_offset) + section.sh_name;
        if (!file.seek(nameOffset))
            continue;
        const QByteArray name = file.read(sizeof SectionName);
        if (name.size() != sizeof SectionName || std::memcmp(name.constData(), SectionName, sizeof SectionName) != 0)
            continue;
        if (qint64(section.sh_size) > MaxSectionBytes)
            throw errors::EComError(QStringLiteral("Error reading type library '%1': section too large").arg(fileName),
                                    hr::TypeLibInvalidData);
        if (qint64(section.sh_offset) + qint64(section.sh_size) > fileSize || !file.seek(qint64(section.sh_offset)))
            RaiseCannotLoad(fileName, QStringLiteral("truncated ELF file"));
        QByteArray text = file.read(qint64(section.sh_size));
        // The section holds a C string: its terminating zero ends the text.
        const qsizetype zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        return ParseTypeLibText(text, fileName);
    }
    RaiseCannotLoad(fileName, QStringLiteral("no type library in the file"));
}

} // namespace platform
