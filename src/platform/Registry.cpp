#include "platform/Registry.h"

#include "platform/RegStore.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace platform {

using reg::Key;

namespace {

bool ValidName(const QString& name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

// The stored spelling of an existing path; the given parts where missing.
QStringList StoredPath(const Key& hive, const QStringList& parts)
{
    QStringList result;
    const Key* key = &hive;
    for (const QString& part : parts) {
        key = key ? key->FindSubKey(part) : nullptr;
        result.append(key ? key->name : part);
    }
    return result;
}

bool Merge(Key& target, const Key& source)
{
    bool changed = false;
    for (const reg::Value& value : source.values)
        changed |= target.SetValue(value.name, value.type, value.data);
    for (const Key& sub : source.subKeys) {
        Key& dest = target.FindOrCreate({sub.name}, changed);
        changed |= Merge(dest, sub);
    }
    return changed;
}

QByteArray Bytes64(uint64_t v)
{
    QByteArray data(8, '\0');
    qToLittleEndian(v, data.data());
    return data;
}

} // namespace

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

void RegImportFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ERegistryError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    const QByteArray text = file.readAll();
    const TRegRootKey roots[] = {RegRoot::CurrentUser, RegRoot::LocalMachine};
    const QStringList names = {RootKeyText(RegRoot::CurrentUser), RootKeyText(RegRoot::LocalMachine)};
    auto apply = [&](Key& hive, const QString& name) {
        try {
            return reg::ApplyRegText(text, name, hive, names);
        } catch (const reg::ParseFailure& failure) {
            throw ERegistryError(
                QStringLiteral("Registry file %1, line %2: %3").arg(fileName).arg(failure.line).arg(failure.reason));
        }
    };
    // Check everything before changing anything.
    bool touched[2] = {};
    for (int i = 0; i < 2; ++i) {
        Key scratch{names[i], {}, {}};
        touched[i] = apply(scratch, names[i]);
    }
    for (int i = 0; i < 2; ++i)
        if (touched[i])
            reg::UpdateHive(roots[i], [&](Key& hive) { return apply(hive, names[i]); });
}

bool RegExportKey(TRegRootKey rootKey, const QString& key, const QString& fileName, bool windowsText)
{
    TRegistry resolver;
    resolver.SetRootKey(rootKey);
    if (!resolver.OpenKey(key, false))
        return false;
    const QStringList path = resolver.CurrentPath().isEmpty() ? QStringList() : resolver.CurrentPath().split(u'\\');
    const auto hive = reg::ReadHive(rootKey);
    const Key* source = hive->Find(path);
    if (!source)
        return false;
    // The hive with nothing but the path down to the key.
    Key exported = *source;
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        exported = Key{i == 0 ? RootKeyText(rootKey) : path[i - 1], {}, {std::move(exported)}};
    if (path.isEmpty())
        exported.name = RootKeyText(rootKey);
    QByteArray text = reg::FormatRegText(exported, RootKeyText(rootKey));
    if (windowsText) {
        const QString wide = QString::fromUtf8(text).replace(u'\n', QStringLiteral("\r\n"));
        text = QByteArray("\xFF\xFE") + reg::StringToRegData(wide).chopped(2);
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw ERegistryError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    return true;
}

TRegistry::TRegistry(uint32_t access) : FAccess(access) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(TRegRootKey rootKey)
{
    CloseKey();
    FRootKey = rootKey;
}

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
    return parts.size() <= reg::kMaxKeyDepth;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    QStringList parts;
    if (!Resolve(key, parts))
        return false;
    auto hive = reg::ReadHive(FRootKey);
    if (!hive->Find(parts)) {
        if (!canCreate)
            return false;
        reg::UpdateHive(FRootKey, [&](Key& h) {
            bool created = false;
            h.FindOrCreate(parts, created);
            return created;
        });
        hive = reg::ReadHive(FRootKey);
    }
    FCurrent = StoredPath(*hive, parts);
    FOpen = true;
    FOpenAccess = FAccess;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    if (!OpenKey(key, false))
        return false;
    FOpenAccess = RegAccess::Read;
    return true;
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FOpenAccess = 0;
    FCurrent.clear();
}

bool TRegistry::CreateKey(const QString& key)
{
    QStringList parts;
    if (!Resolve(key, parts))
        return false;
    reg::UpdateHive(FRootKey, [&](Key& h) {
        bool created = false;
        h.FindOrCreate(parts, created);
        return created;
    });
    return true;
}

bool TRegistry::KeyExists(const QString& key) const
{
    QStringList parts;
    return Resolve(key, parts) && reg::ReadHive(FRootKey)->Find(parts) != nullptr;
}

bool TRegistry::DeleteKey(const QString& key)
{
    QStringList parts;
    if (!Resolve(key, parts) || parts.isEmpty())
        return false;
    bool removed = false;
    reg::UpdateHive(FRootKey, [&](Key& h) {
        QStringList parentPath = parts;
        const QString last = parentPath.takeLast();
        Key* parent = h.Find(parentPath);
        removed = parent && parent->RemoveSubKey(last);
        return removed;
    });
    return removed;
}

bool TRegistry::CopyKey(const QString& source, const QString& target)
{
    QStringList from;
    QStringList to;
    if (!Resolve(source, from) || !Resolve(target, to))
        return false;
    bool found = false;
    reg::UpdateHive(FRootKey, [&](Key& h) {
        const Key* src = h.Find(from);
        if (!src)
            return false;
        found = true;
        const Key copy = *src;
        bool changed = false;
        Key& dest = h.FindOrCreate(to, changed);
        changed |= Merge(dest, copy);
        return changed;
    });
    return found;
}

void TRegistry::CheckAccess(uint32_t right, const QString& name, const char* what) const
{
    if ((FOpenAccess & right) != right)
        throw ERegistryAccessError(QStringLiteral("Failed to %1 '%2': access denied").arg(QLatin1String(what), name));
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (!FOpen)
        return names;
    CheckAccess(RegAccess::EnumerateSubKeys, CurrentPath(), "list the sub-keys of");
    const auto hive = reg::ReadHive(FRootKey);
    if (const Key* key = hive->Find(FCurrent))
        for (const Key& sub : key->subKeys)
            names.append(sub.name);
    return names;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    if (!FOpen)
        return names;
    CheckAccess(RegAccess::QueryValue, CurrentPath(), "list the values of");
    const auto hive = reg::ReadHive(FRootKey);
    if (const Key* key = hive->Find(FCurrent))
        for (const reg::Value& value : key->values)
            names.append(value.name);
    return names;
}

bool TRegistry::HasSubKeys() const { return !GetKeyNames().isEmpty(); }

uint32_t TRegistry::GetRawType(const QString& name) const
{
    if (!FOpen)
        return RegType::None;
    CheckAccess(RegAccess::QueryValue, name, "get data for");
    const auto hive = reg::ReadHive(FRootKey);
    const Key* key = hive->Find(FCurrent);
    const reg::Value* value = key ? key->FindValue(name) : nullptr;
    return value ? value->type : RegType::None;
}

bool TRegistry::ValueExists(const QString& name) const
{
    if (!FOpen)
        return false;
    CheckAccess(RegAccess::QueryValue, name, "get data for");
    const auto hive = reg::ReadHive(FRootKey);
    const Key* key = hive->Find(FCurrent);
    return key && key->FindValue(name);
}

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

int TRegistry::GetDataSize(const QString& name) const
{
    if (!FOpen)
        return -1;
    CheckAccess(RegAccess::QueryValue, name, "get data for");
    const auto hive = reg::ReadHive(FRootKey);
    const Key* key = hive->Find(FCurrent);
    const reg::Value* value = key ? key->FindValue(name) : nullptr;
    return value ? static_cast<int>(value->data.size()) : -1;
}

QByteArray TRegistry::ReadTyped(const QString& name, uint32_t& type) const
{
    if (!FOpen)
        throw ERegistryError(QStringLiteral("Failed to get data for '%1': no key is open").arg(name));
    CheckAccess(RegAccess::QueryValue, name, "get data for");
    const auto hive = reg::ReadHive(FRootKey);
    const Key* key = hive->Find(FCurrent);
    const reg::Value* value = key ? key->FindValue(name) : nullptr;
    if (!value)
        throw ERegistryError(QStringLiteral("Failed to get data for '%1'").arg(name));
    type = value->type;
    return value->data;
}

static ERegistryError InvalidType(const QString& name)
{
    return ERegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

int32_t TRegistry::ReadInteger(const QString& name) const
{
    uint32_t type = RegType::None;
    const QByteArray data = ReadTyped(name, type);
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
    if (data.size() > bufSize)
        throw InvalidType(name);
    if (!data.isEmpty())
        std::memcpy(buffer, data.constData(), static_cast<size_t>(data.size()));
    return static_cast<int>(data.size());
}

void TRegistry::WriteRaw(const QString& name, uint32_t type, const QByteArray& data)
{
    if (!FOpen)
        throw ERegistryError(QStringLiteral("Failed to set data for '%1': no key is open").arg(name));
    CheckAccess(RegAccess::SetValue, name, "set data for");
    if (!ValidName(name))
        throw ERegistryError(QStringLiteral("Failed to set data for '%1': invalid value name").arg(name));
    reg::UpdateHive(FRootKey, [&](Key& h) {
        Key* key = h.Find(FCurrent);
        if (!key)
            throw ERegistryError(QStringLiteral("Failed to set data for '%1': the key %2\\%3 no longer exists")
                                     .arg(name, RootKeyText(FRootKey), CurrentPath()));
        return key->SetValue(name, type, data);
    });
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

bool TRegistry::DeleteValue(const QString& name)
{
    if (!FOpen)
        return false;
    CheckAccess(RegAccess::SetValue, name, "delete");
    bool removed = false;
    reg::UpdateHive(FRootKey, [&](Key& h) {
        Key* key = h.Find(FCurrent);
        removed = key && key->RemoveValue(name);
        return removed;
    });
    return removed;
}

} // namespace platform
