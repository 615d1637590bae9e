// An ini file held in memory: sections of name=value keys, read and changed
// in memory and written to disk only by SaveToFile/UpdateFile.
//
// Rules:
//  - Section and key names compare without regard to letter case; the
//    spelling of the first occurrence is kept.
//  - Each line is trimmed of blanks and control characters. Empty lines and
//    lines starting with ';' are comments. A line "[name]" opens a section
//    (the name trimmed); a second header of the same section continues it.
//  - Lines before the first section header are ignored.
//  - Inside a section, a line is split at its first '=' into a key and a
//    value, both trimmed; a line without '=' is a key with an empty value.
//    Values are kept as written (no quote stripping, no inline comments).
//  - A key may occur more than once; reads see the first occurrence,
//    WriteString changes the first occurrence, DeleteKey removes them all.
//  - Files: a UTF-8 or UTF-16 byte-order mark is honoured; text without one
//    is taken as UTF-8 when valid, else as Windows-1251 (the client's
//    Windows code page). Saving writes CR LF lines, plain ASCII as is and
//    anything else as UTF-8 with a byte-order mark. File names may be spelt
//    Windows-style: backslashes separate folders.
//
// A plain value type with no shared state; use from one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace support {

class TMemIniFile {
public:
    TMemIniFile() = default;
    // Loads the file when it exists; a missing or unreadable file gives an
    // empty object that still remembers the name.
    explicit TMemIniFile(const QString& fileName);

    static TMemIniFile FromText(const QString& text);

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }

    // Replaces the content by the file's; false (and empty content) when the
    // file cannot be read.
    bool LoadFromFile(const QString& fileName);
    // Replaces the content by the file content in bytes (decoded as above).
    void LoadFromBytes(const QByteArray& bytes);
    void LoadFromText(const QString& text);
    // Writes the content; false when the file cannot be written.
    bool SaveToFile(const QString& fileName) const;
    bool UpdateFile() const { return SaveToFile(FFileName); }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue = {}) const;
    // Decimal, or hexadecimal with "$" or "0x"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    // An integer value other than 0 is true; a non-integer gives the default.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;

    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);

    QStringList ReadSections() const;
    // Key names of a section, in file order (duplicates included).
    QStringList ReadSection(const QString& section) const;
    // "name=value" lines of a section, in file order (duplicates included).
    QStringList ReadSectionValues(const QString& section) const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    void DeleteKey(const QString& section, const QString& ident);
    void EraseSection(const QString& section);
    void Clear() { FSections.clear(); }

    // The whole content as lines: "[section]", "name=value" lines, a blank
    // line between sections.
    QStringList GetStrings() const;
    // Replaces the content by the parsed lines.
    void SetStrings(const QStringList& lines);

private:
    struct TEntry {
        QString Name;
        QString Value;
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
    };

    const TSection* FindSection(const QString& name) const;
    TSection* FindSection(const QString& name);
    TSection& AddSection(const QString& name);

    QString FFileName;
    std::vector<TSection> FSections;
};

} // namespace support
