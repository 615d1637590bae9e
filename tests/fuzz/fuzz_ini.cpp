// Fuzzes the ini reader over the bytes of a file (byte-order marks, UTF-8,
// Windows-1251 fallback, line splitting and sections). Reading never fails;
// the content written as lines and read again must give the same lines, and
// every key the reader lists must be found again by name.
#include "support/IniFile.h"

#include <cstdint>
#include <cstdlib>

using support::TMemIniFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemIniFile ini;
    ini.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringList lines = ini.GetStrings();
    TMemIniFile again;
    again.SetStrings(lines);
    if (again.GetStrings() != lines)
        std::abort();
    for (const QString& section : ini.ReadSections()) {
        if (!ini.SectionExists(section))
            std::abort();
        const QStringList keys = ini.ReadSection(section);
        if (ini.ReadSectionValues(section).size() != keys.size())
            std::abort();
        for (const QString& key : keys) {
            if (!ini.ValueExists(section, key))
                std::abort();
            (void)ini.ReadInteger(section, key, 7);
            (void)ini.ReadBool(section, key, true);
        }
    }
    // The reads every caller makes of a connection settings file.
    (void)ini.ReadString(QStringLiteral("HTTP"), QStringLiteral("URL"));
    (void)ini.ReadInteger(QStringLiteral("HTTP"), QStringLiteral("MaxReplySize"), 0);
    (void)ini.ReadBool(QStringLiteral("COMMON"), QStringLiteral("Compression"), true);
    // Changing a key keeps the text readable.
    ini.WriteString(QStringLiteral("COMMON"), QStringLiteral("ConnectionMode"), QStringLiteral("HTTP"));
    if (ini.ReadString(QStringLiteral("common"), QStringLiteral("connectionmode")) != QStringLiteral("HTTP"))
        std::abort();
    return 0;
}
