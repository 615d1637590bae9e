// Linux: the registry is ours, one text file per hive (RegStore_linux.cpp:
// where, how it is locked and replaced). Every read takes the hive's current
// snapshot and looks the open key up by its path; every change is one
// locked read-change-write cycle of the hive, so a change is whole or not at
// all and processes writing at once lose nothing. A .reg import is checked
// whole, then applied to each hive it names in one cycle; an export formats
// the key's subtree of the snapshot.
#include "platform/Registry.h"

#include "platform/RegStore_linux.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace platform {

using reg::Key;

namespace {

// The stored spelling of an existing path; the given parts where missing.
QStringList StoredPath(const Key& hive, const QStringList& parts)
{
    // Once a part is missing, key stays null and the remaining parts keep the given spelling.
    // Example: a hive holding "Software" but no "app", with parts SOFTWARE, app, gives Software,
    // app.
    QStringList result;
    const Key* key = &hive;
    for (const QString& part : parts) {
        key = key ? key->FindSubKey(part) : nullptr;
        result.append(key ? key->name : part);
    }
    return result;
}

// Reports whether anything changed, so the caller's UpdateHive can skip the write. SetValue
// replaces values of the same name, and FindOrCreate sets changed only when it adds a sub-key.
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

} // namespace

void RegImportFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ERegistryError(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    const QByteArray text = file.readAll();
    const TRegRootKey roots[] = {RegRoot::CurrentUser, RegRoot::LocalMachine};
    const QStringList names = {RootKeyText(RegRoot::CurrentUser), RootKeyText(RegRoot::LocalMachine)};
    // Turns a parse failure into ERegistryError naming the file and line; it is thrown from the
    // dry run below, before any hive is touched.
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
    // Dry run on an empty key named after each hive: the whole text is parsed here, and touched
    // keeps ApplyRegText's result, so only hives for which it returned true get a locked cycle
    // below.
    for (int i = 0; i < 2; ++i) {
        Key scratch{names[i], {}, {}};
        touched[i] = apply(scratch, names[i]);
    }
    // Each hive gets its own cycle, so the two hives change one after the other, not as one step.
    for (int i = 0; i < 2; ++i)
        if (touched[i])
            reg::UpdateHive(roots[i], [&](Key& hive) { return apply(hive, names[i]); });
}

bool RegExportKey(TRegRootKey rootKey, const QString& key, const QString& fileName, bool windowsText)
{
    // OpenKey without creating only validates the path and finds its stored spelling; it writes
    // nothing.
    TRegistry resolver;
    resolver.SetRootKey(rootKey);
    if (!resolver.OpenKey(key, false))
        return false;
    const QStringList path = resolver.CurrentPath().isEmpty() ? QStringList() : resolver.CurrentPath().split(u'\\');
    const auto hive = reg::ReadHive(rootKey);
    // This snapshot is read separately from the one OpenKey used, so a key deleted in between
    // makes the export return false.
    const Key* source = hive->Find(path);
    if (!source)
        return false;
    // The hive with nothing but the path down to the key.
    Key exported = *source;
    // Wraps the subtree in its ancestors, innermost first. Example: path Software, App; i=1 gives
    // Software containing App, then i=0 gives HKEY_CURRENT_USER containing Software.
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        exported = Key{i == 0 ? RootKeyText(rootKey) : path[i - 1], {}, {std::move(exported)}};
    if (path.isEmpty())
        exported.name = RootKeyText(rootKey);
    QByteArray text = reg::FormatRegText(exported, RootKeyText(rootKey));
    // CR LF line ends, then UTF-16LE after the FF FE byte-order mark; chopped(2) drops the
    // two-byte terminator of the REG_SZ layout.
    if (windowsText) {
        const QString wide = QString::fromUtf8(text).replace(u'\n', QStringLiteral("\r\n"));
        text = QByteArray("\xFF\xFE") + reg::StringToRegData(wide).chopped(2);
    }
    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves any
    // earlier file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw ERegistryError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
    return true;
}

// Every return before the assignments below leaves the previously open key and its access
// unchanged.
bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    QStringList parts;
    if (!Resolve(key, parts))
        return false;
    auto hive = reg::ReadHive(FRootKey);
    if (!hive->Find(parts)) {
        if (!canCreate)
            return false;
        // Another process may create the key first; then created stays false and nothing is
        // written.
        reg::UpdateHive(FRootKey, [&](Key& h) {
            bool created = false;
            h.FindOrCreate(parts, created);
            return created;
        });
        // Read again so that StoredPath sees the keys just created; a key deleted in between falls
        // back on the given spelling.
        hive = reg::ReadHive(FRootKey);
    }
    FCurrent = StoredPath(*hive, parts);
    FOpen = true;
    FOpenAccess = FAccess;
    return true;
}

// Also true when the key already exists; only an invalid path gives false.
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

// No access check, because it does not go through the open key.
bool TRegistry::KeyExists(const QString& key) const
{
    QStringList parts;
    return Resolve(key, parts) && reg::ReadHive(FRootKey)->Find(parts) != nullptr;
}

bool TRegistry::DeleteKey(const QString& key)
{
    QStringList parts;
    // Empty parts name the hive itself, which cannot be deleted.
    if (!Resolve(key, parts) || parts.isEmpty())
        return false;
    bool removed = false;
    // The parent is found and the child removed in the same locked cycle, so removed reflects the
    // hive as it was written.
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
        // Copied before FindOrCreate changes h, because src points into it and a target below the
        // source would otherwise grow while Merge walks it.
        const Key copy = *src;
        bool changed = false;
        Key& dest = h.FindOrCreate(to, changed);
        changed |= Merge(dest, copy);
        return changed;
    });
    return found;
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (!FOpen)
        return names;
    CheckAccess(RegAccess::EnumerateSubKeys, CurrentPath(), "list the sub-keys of");
    const auto hive = reg::ReadHive(FRootKey);
    // An open key deleted by another process gives an empty list, not an error.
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

// type is set only when the value is found; every failure throws and leaves it untouched.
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

void TRegistry::WriteRaw(const QString& name, uint32_t type, const QByteArray& data)
{
    if (!FOpen)
        throw ERegistryError(QStringLiteral("Failed to set data for '%1': no key is open").arg(name));
    CheckAccess(RegAccess::SetValue, name, "set data for");
    // Checked before taking the lock, so a bad name costs no hive cycle.
    if (!ValidName(name))
        throw ERegistryError(QStringLiteral("Failed to set data for '%1': invalid value name").arg(name));
    // Throwing inside the change aborts the cycle without writing; SetValue's result lets an
    // unchanged value skip the rewrite.
    reg::UpdateHive(FRootKey, [&](Key& h) {
        Key* key = h.Find(FCurrent);
        if (!key)
            throw ERegistryError(QStringLiteral("Failed to set data for '%1': the key %2\\%3 no longer exists")
                                     .arg(name, RootKeyText(FRootKey), CurrentPath()));
        return key->SetValue(name, type, data);
    });
}

bool TRegistry::DeleteValue(const QString& name)
{
    if (!FOpen)
        return false;
    CheckAccess(RegAccess::SetValue, name, "delete");
    bool removed = false;
    // removed is read after the cycle; a missing key or value means false, and the file is not
    // rewritten.
    reg::UpdateHive(FRootKey, [&](Key& h) {
        Key* key = h.Find(FCurrent);
        removed = key && key->RemoveValue(name);
        return removed;
    });
    return removed;
}

} // namespace platform
