// The registry of the current user and of the machine.
//
// Two hives, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each a tree of keys
// holding typed values (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY; other
// types are kept as raw bytes). Key and value names compare ignoring letter
// case and keep the spelling they were created with; "" names a key's default
// value.
//
// Storage is the system's registry where it has one (Registry_win.cpp);
// elsewhere each hive is a text file of ours (RegStore_linux.cpp says where
// and how). Either way a
// value written by one process is seen by every other, a change is whole or
// not at all, processes writing at once lose nothing, and a stored hive that
// cannot be read raises ERegistryError naming what is wrong, for reads and
// writes alike, and is never replaced.
//
// TRegistry mirrors the classic registry access object: a root key, an access
// mask and at most one open key. Key paths use backslashes; a leading
// backslash (or no open key) makes a path absolute under the root key,
// otherwise it is relative to the open key; one trailing backslash is
// ignored; an empty part ("a\\b") or more than 512 levels below the root
// key makes the path invalid. The open key is
// remembered by its path: when another process deletes it, reads find
// nothing and writes fail.
// The access mask governs what goes through the open key: value reads need
// RegAccess::QueryValue, value writes and deletes RegAccess::SetValue,
// listing sub-keys RegAccess::EnumerateSubKeys; lacking the right raises
// ERegistryAccessError.
// Creating keys through OpenKey/CreateKey and DeleteKey/CopyKey work from the
// root key, which always has full access (as with the real registry).
//
// One object per thread; different objects may be used on different threads
// and in different processes at once.
#pragma once

#include "platform/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {

// The two root keys (hives). The values are the classic registry's, so a
// root key read from a stored setting means the same on every system.
using TRegRootKey = uint32_t;
namespace RegRoot {
inline constexpr TRegRootKey CurrentUser = 0x80000001u;
inline constexpr TRegRootKey LocalMachine = 0x80000002u;
} // namespace RegRoot

// Access rights of an open key (a mask; the classic registry's values).
namespace RegAccess {
inline constexpr uint32_t QueryValue = 0x0001;
inline constexpr uint32_t SetValue = 0x0002;
inline constexpr uint32_t CreateSubKey = 0x0004;
inline constexpr uint32_t EnumerateSubKeys = 0x0008;
inline constexpr uint32_t Notify = 0x0010;
inline constexpr uint32_t Read = 0x20019;
inline constexpr uint32_t Write = 0x20006;
inline constexpr uint32_t AllAccess = 0xF003F;
} // namespace RegAccess

// Value types as the registry numbers them (the .reg text's hex(N) too).
namespace RegType {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Sz = 1;
inline constexpr uint32_t ExpandSz = 2;
inline constexpr uint32_t Binary = 3;
inline constexpr uint32_t Dword = 4;
} // namespace RegType

// Registry failures: a damaged file, an I/O error, a value of another type
// than the read expects ("Invalid data type for 'Name'"), a missing value
// read ("Failed to get data for 'Name'").
class ERegistryError : public errors::Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ERegistryException"); }
};

// An operation that the open key's access mask does not allow.
class ERegistryAccessError : public ERegistryError {
public:
    using ERegistryError::ERegistryError;
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// "HKEY_CURRENT_USER" / "HKEY_LOCAL_MACHINE"; empty for an unknown key.
QString RootKeyText(TRegRootKey rootKey);

// Merges a .reg file (UTF-8 or UTF-16LE, sections of either hive, the
// deletion forms [-key] and "name"=- included) into the registry. The whole
// file is checked first; one that does not parse raises ERegistryError naming
// it and the line, and changes nothing. Each hive is then changed as one
// step under its lock.
void RegImportFile(const QString& fileName);

// Writes the key with its values and sub-keys as a .reg file that RegImportFile
// (or the Windows registry editor, with windowsText: UTF-16LE with a
// byte-order mark and CR LF) reads back. False when the key does not exist
// or the path is invalid; ERegistryError when the file cannot be written.
bool RegExportKey(TRegRootKey rootKey, const QString& key, const QString& fileName, bool windowsText = false);

class TRegistry {
public:
    explicit TRegistry(uint32_t access = RegAccess::AllAccess);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    TRegRootKey RootKey() const { return FRootKey; }
    // Closes the open key.
    void SetRootKey(TRegRootKey rootKey);
    uint32_t Access() const { return FAccess; }
    // Applies to keys opened afterwards.
    void SetAccess(uint32_t access) { FAccess = access; }

    bool HasCurrentKey() const { return FOpen; }
    // Path of the open key below the root key, parts joined by backslashes.
    QString CurrentPath() const { return FCurrent.join(u'\\'); }

    // Opens the key, creating it (with all missing parents) when canCreate.
    // False when it is missing and not created, or the path is invalid; the
    // previously open key stays open then. Raises ERegistryError when the
    // hive cannot be read or written.
    bool OpenKey(const QString& key, bool canCreate);
    // OpenKey without creating, with KEY_READ access for this key.
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();

    bool CreateKey(const QString& key);
    bool KeyExists(const QString& key) const;
    // Deletes the key with all its sub-keys and values; false when missing.
    // The hive itself cannot be deleted. An open key inside the deleted tree
    // stays open but finds nothing, and writes through it fail.
    bool DeleteKey(const QString& key);
    // Copies the key's values and sub-keys (recursively) into target,
    // creating it; values of the same name are replaced, others kept. Done
    // under one lock, so the copy is consistent. False when source is missing
    // or a path is invalid.
    bool CopyKey(const QString& source, const QString& target);

    // Of the open key (empty when none is open).
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const;

    // Of the open key; false / rdUnknown / -1 when no key is open or the
    // value is missing.
    bool ValueExists(const QString& name) const;
    TRegDataType GetDataType(const QString& name) const;
    uint32_t GetRawType(const QString& name) const;
    int GetDataSize(const QString& name) const;

    // Reads raise ERegistryError for a missing value and for another data
    // type: ReadInteger wants REG_DWORD, ReadString REG_SZ or REG_EXPAND_SZ,
    // ReadFloat and ReadCurrency REG_BINARY of 8 bytes, ReadBinaryData
    // REG_BINARY (or an unknown type) that fits the buffer.
    int32_t ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }
    QString ReadString(const QString& name) const;
    double ReadFloat(const QString& name) const;
    // Amount times 10000.
    int64_t ReadCurrency(const QString& name) const;
    // Number of bytes copied.
    int ReadBinaryData(const QString& name, void* buffer, int bufSize) const;
    QByteArray ReadBinary(const QString& name) const;

    void WriteInteger(const QString& name, int32_t value);
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteFloat(const QString& name, double value);
    void WriteCurrency(const QString& name, int64_t value);
    void WriteBinaryData(const QString& name, const void* buffer, int bufSize);
    // Any type with raw data in the Windows layout.
    void WriteRaw(const QString& name, uint32_t type, const QByteArray& data);

    // False when no key is open or the value is missing.
    bool DeleteValue(const QString& name);

private:
    // A key or value name without control characters.
    static bool ValidName(const QString& name);
    // Parts of the path below the root key; false when invalid.
    bool Resolve(const QString& key, QStringList& parts) const;
    void CheckAccess(uint32_t right, const QString& name, const char* what) const;
    QByteArray ReadTyped(const QString& name, uint32_t& type) const;

    TRegRootKey FRootKey = RegRoot::CurrentUser;
    uint32_t FAccess;
    uint32_t FOpenAccess = 0;
    bool FOpen = false;
    QStringList FCurrent;
};

} // namespace platform
