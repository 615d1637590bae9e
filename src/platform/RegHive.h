// In-memory form of one registry hive and its text form.
//
// A hive is a tree of keys; every key holds typed values (raw bytes in the
// Windows layout: REG_SZ and REG_EXPAND_SZ as UTF-16LE with a terminating
// NUL, REG_DWORD as 4 little-endian bytes). Key and value names compare
// ignoring letter case; the spelling they were created with is kept.
//
// The text form is the registry export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Tesmar]
//   "Name"="text with \\ and \" escaped"
//   @="the default value"
//   "Count"=dword:0000000a
//   "Blob"=hex:01,02,03
//   "Expand"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00
//
// Written as UTF-8 without a byte-order mark, LF line ends, keys sorted by
// name, values in the order they were created. Hex lists longer than a line
// are wrapped with ",\" and continue on the next line indented by two blanks.
// A REG_SZ whose text has control characters (line breaks, embedded NULs)
// or does not round-trip is written as hex(1):... so the file stays one value
// per logical line. Read side: also a UTF-8 or UTF-16LE byte-order mark, CR
// LF line ends, ";" comment lines, blanks around "=", dword with 1-8 digits,
// hex(N) of any type number, and the import forms [-HKEY_...\Key] (delete
// the key) and "name"=- (delete the value). Text that is not valid in its
// encoding (UTF-8 that does not decode, UTF-16 with an unpaired surrogate)
// does not parse. Every key present in the tree is
// written as a section, so empty keys survive.
//
// Pure data and text: no I/O here. Not thread-safe; callers share immutable
// copies.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace platform::reg {

constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
// Keys nest at most this many levels below the hive (as in Windows); deeper
// paths are invalid, so no walk over a tree ever goes deeper.
constexpr qsizetype kMaxKeyDepth = 512;

struct Value {
    QString name; // "" is the key's default value ("@" in the text)
    uint32_t type = kRegNone;
    QByteArray data; // raw bytes in the Windows layout
};

struct Key {
    QString name; // stored spelling
    std::vector<Value> values; // in creation order
    std::vector<Key> subKeys; // in creation order (the text sorts them)

    Value* FindValue(const QString& valueName);
    const Value* FindValue(const QString& valueName) const;
    Key* FindSubKey(const QString& keyName);
    const Key* FindSubKey(const QString& keyName) const;
    // Follows the path of key names; nullptr when a part is missing.
    Key* Find(const QStringList& path);
    const Key* Find(const QStringList& path) const;
    // Follows the path, creating missing keys with the given spelling.
    // `created` is set when anything was created.
    Key& FindOrCreate(const QStringList& path, bool& created);
    // Removes the direct sub-key; false when it is missing.
    bool RemoveSubKey(const QString& keyName);
    bool RemoveValue(const QString& valueName);
    // Sets the value; false when it already held exactly this type and data.
    bool SetValue(const QString& valueName, uint32_t type, const QByteArray& data);
};

bool SameName(const QString& a, const QString& b);

// Raw data of texts in the Windows layout and back.
QByteArray StringToRegData(const QString& text);
// Text up to the first NUL (or the end) of UTF-16LE data.
QString RegDataToString(const QByteArray& data);

// A text that does not parse: the line (1-based) and what is wrong there.
struct ParseFailure {
    int line = 0;
    QString reason;
};

// Parses the text form of the hive named hiveName ("HKEY_CURRENT_USER") into
// a fresh tree whose root has that name. Empty or blank text gives an empty
// hive. Throws ParseFailure.
Key ParseRegText(const QByteArray& text, const QString& hiveName);

// One change a text asks of a hive, in the order written: a key line
// creates its key (with missing parents) or deletes it with everything
// below; a value line sets or deletes a value of the key of the last key
// line. Paths are below the hive.
struct Edit {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = CreateKey;
    QStringList path;
    Value value; // SetValue: name, type and data; DeleteValue: the name
};

// The changes the text of the hive hiveName asks for, in order, checked
// whole before any is returned. Sections of the hives in otherHives are
// checked and passed over with their values; any other hive is an error.
// touched (when given) tells whether the text has a section of hiveName.
// Throws ParseFailure.
std::vector<Edit> ParseRegEdits(const QByteArray& text, const QString& hiveName, const QStringList& otherHives = {},
                                bool* touched = nullptr);

// Applies the text to an existing tree of the hive hiveName: keys and values
// are added or replaced, the deletion forms remove (ParseRegEdits applied in
// order). True when the text has a section of hiveName. Throws
// ParseFailure, and then the tree is unchanged.
bool ApplyRegText(const QByteArray& text, const QString& hiveName, Key& hive, const QStringList& otherHives = {});

// The text form of the tree of the hive named hiveName.
QByteArray FormatRegText(const Key& hive, const QString& hiveName);

} // namespace platform::reg
