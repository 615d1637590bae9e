// The system-independent part of the registry: root key names, key paths,
// access checks, and the typed reads and writes over the raw value data
// (Windows layout) that each system's side stores: Registry_linux.cpp (the
// hive files) and Registry_win.cpp (the system's registry).
#include "platform/Registry.h"

#include "platform/RegHive.h"

#include <QtEndian>

#include <cstring>

namespace platform {

namespace {

QByteArray Bytes64(uint64_t v)
{
    QByteArray data(8, '\0');
    qToLittleEndian(v, data.data());
    return data;
}

} // namespace

// Walks the name by UTF-16 code unit and rejects any unit below 0x20, so tab and NUL fail while an
// empty name passes; that lets "" stand for the default value, and length is checked elsewhere
// (Resolve allows at most 255 per part).
bool TRegistry::ValidName(const QString& name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

QString RootKeyText(TRegRootKey rootKey)
{
    switch (rootKey) {
    case RegRoot::CurrentUser:
        return QStringLiteral("HKEY_CURRENT_USER");
    case RegRoot::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    default:
        return {};
    }
}

TRegistry::TRegistry(uint32_t access) : FAccess(access) {}

TRegistry::~TRegistry() = default;

// The open key is held only as a path in the old hive, so it must be closed before the root
// changes, or later calls would read that path in the other hive.
void TRegistry::SetRootKey(TRegRootKey rootKey)
{
    CloseKey();
    FRootKey = rootKey;
}

// Example: with "Software\\App" open, "Sub\\" gives Software, App, Sub, and "\\Other" gives Other;
// with nothing open, "" gives the empty list (the root key itself). Only one leading backslash is
// stripped, so "\\\\a" leaves an empty first part and fails.
bool TRegistry::Resolve(const QString& key, QStringList& parts) const
{
    QString path = key;
    const bool absolute = path.startsWith(u'\\') || !FOpen;
    if (path.startsWith(u'\\'))
        path.remove(0, 1);
    if (path.endsWith(u'\\'))
        path.chop(1);
    parts = absolute ? QStringList() : FCurrent;
    if (path.isEmpty())
        return true;
    for (const QString& part : path.split(u'\\')) {
        if (part.isEmpty() || part.size() > 255 || !ValidName(part))
            return false;
        parts.append(part);
    }
    // The depth limit counts the whole result, so a relative path fails when the open key's depth
    // plus its own parts exceed kMaxKeyDepth.
    return parts.size() <= reg::kMaxKeyDepth;
}

// Narrows the mask after a successful open: Read holds QueryValue, EnumerateSubKeys and Notify but
// not SetValue, so writes through this key raise ERegistryAccessError even when FAccess allows
// them.
bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    if (!OpenKey(key, false))
        return false;
    FOpenAccess = RegAccess::Read;
    return true;
}

// Zeroing FOpenAccess makes every later CheckAccess fail until a key is opened again.
void TRegistry::CloseKey()
{
    FOpen = false;
    FOpenAccess = 0;
    FCurrent.clear();
}

// Every bit of right must be present. Example: FOpenAccess Read (0x20019) and right SetValue (0x2)
// give 0x20019 & 0x2 == 0, which is not 0x2, so it throws.
void TRegistry::CheckAccess(uint32_t right, const QString& name, const char* what) const
{
    if ((FOpenAccess & right) != right)
        throw ERegistryAccessError(QStringLiteral("Failed to %1 '%2': access denied").arg(QLatin1String(what), name));
}

// Builds the full name list just to test for emptiness, and it needs EnumerateSubKeys like
// GetKeyNames.
bool TRegistry::HasSubKeys() const { return !GetKeyNames().isEmpty(); }

// A missing value gives RegType::None and so rdUnknown, the same as any type outside these four.
TRegDataType TRegistry::GetDataType(const QString& name) const
{
    switch (GetRawType(name)) {
    case RegType::Sz:
        return rdString;
    case RegType::ExpandSz:
        return rdExpandString;
    case RegType::Dword:
        return rdInteger;
    case RegType::Binary:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

// Returns the exception rather than throwing it, so callers write throw InvalidType(name).
static ERegistryError InvalidType(const QString& name)
{
    return ERegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

int32_t TRegistry::ReadInteger(const QString& name) const
{
    uint32_t type = RegType::None;
    const QByteArray data = ReadTyped(name, type);
    // A REG_DWORD of any size other than 4 bytes is refused, so the 4-byte read below never runs
    // past the data.
    if (type != RegType::Dword || data.size() != 4)
        throw InvalidType(name);
    return qFromLittleEndian<int32_t>(data.constData());
}

QString TRegistry::ReadString(const QString& name) const
{
    uint32_t type = RegType::None;
    const QByteArray data = ReadTyped(name, type);
    if (type != RegType::Sz && type != RegType::ExpandSz)
        throw InvalidType(name);
    return reg::RegDataToString(data);
}

// The stored bytes are the double's IEEE bits in little-endian order; memcpy moves them into the
// double without reinterpreting the integer.
double TRegistry::ReadFloat(const QString& name) const
{
    uint32_t type = RegType::None;
    const QByteArray data = ReadTyped(name, type);
    if (type != RegType::Binary || data.size() != 8)
        throw InvalidType(name);
    const uint64_t bits = qFromLittleEndian<uint64_t>(data.constData());
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int64_t TRegistry::ReadCurrency(const QString& name) const
{
    uint32_t type = RegType::None;
    const QByteArray data = ReadTyped(name, type);
    if (type != RegType::Binary || data.size() != 8)
        throw InvalidType(name);
    return qFromLittleEndian<int64_t>(data.constData());
}

// Only the string and integer types are refused, so REG_BINARY and every unknown type come back as
// raw bytes.
QByteArray TRegistry::ReadBinary(const QString& name) const
{
    uint32_t type = RegType::None;
    const QByteArray data = ReadTyped(name, type);
    if (type == RegType::Sz || type == RegType::ExpandSz || type == RegType::Dword)
        throw InvalidType(name);
    return data;
}

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int bufSize) const
{
    const QByteArray data = ReadBinary(name);
    // Data larger than the buffer raises the type error and copies nothing; empty data skips
    // memcpy, so the buffer is never touched.
    if (data.size() > bufSize)
        throw InvalidType(name);
    if (!data.isEmpty())
        std::memcpy(buffer, data.constData(), static_cast<size_t>(data.size()));
    return static_cast<int>(data.size());
}

void TRegistry::WriteInteger(const QString& name, int32_t value)
{
    QByteArray data(4, '\0');
    qToLittleEndian(value, data.data());
    WriteRaw(name, RegType::Dword, data);
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    WriteRaw(name, RegType::Sz, reg::StringToRegData(value));
}

void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    WriteRaw(name, RegType::ExpandSz, reg::StringToRegData(value));
}

// Float and currency are both plain 8-byte REG_BINARY, so either reader accepts what the other
// writer stored.
void TRegistry::WriteFloat(const QString& name, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteRaw(name, RegType::Binary, Bytes64(bits));
}

void TRegistry::WriteCurrency(const QString& name, int64_t value)
{
    WriteRaw(name, RegType::Binary, Bytes64(static_cast<uint64_t>(value)));
}

void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int bufSize)
{
    WriteRaw(name, RegType::Binary, QByteArray(static_cast<const char*>(buffer), bufSize));
}

} // namespace platform
