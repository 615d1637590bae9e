// Windows: the registry is the system's. Every operation opens the keys it
// needs by path (RegOpenKeyExW, RegCreateKeyExW) and closes them again, so
// the open key is remembered by its path as the contract wants: once another
// process deletes it, reads find nothing and writes fail. Values go through
// RegQueryValueExW, RegSetValueExW, RegDeleteValueW and RegEnumValueW, keys
// through RegEnumKeyExW, RegDeleteTreeW and RegCopyTreeW. The stored
// spelling of an opened path is asked of the system (NtQueryKey's key name);
// where that query is missing, the path keeps the spelling it was given.
//
// The system orders listed keys and values its own way (sub-keys by name),
// not in creation order. The system's registry has no lock over several
// calls: a key copy and a .reg import are checked whole first (the import's
// text, the copy's source read into memory when the target lies inside it),
// then applied call by call; another process may see a part of them.
//
// .reg files keep the portable parser and writer (RegHive.h): an import is
// parsed whole into its edits before anything changes, then the edits are
// made through the API; an export reads the key's subtree into memory and
// formats it.
//
// Redirection (tests and demonstrations): when UPDATER_REGISTRY_KEY names a
// key path below the real HKEY_CURRENT_USER, the two root keys of this
// file's calls are its sub-keys "HKEY_CURRENT_USER" and "HKEY_LOCAL_MACHINE",
// created when missing. Only this file's calls are redirected, never the
// process's own root keys: the system's libraries in the process go on
// reading the real registry (the cryptographic providers that seed OpenSSL
// live under HKEY_LOCAL_MACHINE). The variable is read at the start of
// every registry call of this file, so every process, started children
// included, follows it from its first registry call on, and a change of the
// variable (a test restoring it) takes effect at the next call; an empty or
// unset variable gives the real root keys back.
#include "platform/Registry.h"

#include "platform/OsError.h"
#include "platform/RegHive.h"

#include <QFile>
#include <QSaveFile>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using reg::Key;

namespace {

constexpr DWORD kMaxValueBytes = 16u << 20; // larger values are refused, never read
constexpr DWORD kMaxNameChars = 16384; // value names have at most 16383 characters
constexpr DWORD kMaxKeyNameChars = 256; // key names have at most 255
constexpr int kMaxRedirectChars = 4096;

[[noreturn]] void Fail(const QString& what, LONG code)
{
    throw ERegistryError(QStringLiteral("%1: %2").arg(what, OsErrorText(int(code))));
}

std::wstring Wide(const QString& text) { return text.toStdWString(); }

std::wstring PathOf(const QStringList& parts) { return Wide(parts.join(u'\\')); }

// An open key, closed when the object goes.
class TKey {
public:
    TKey() = default;
    explicit TKey(HKEY key) : FKey(key) {}
    ~TKey()
    {
        if (FKey)
            RegCloseKey(FKey);
    }
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    HKEY Get() const { return FKey; }
    HKEY* Out() { return &FKey; }
    explicit operator bool() const { return FKey != nullptr; }

private:
    HKEY FKey = nullptr;
};

// --- redirection --------------------------------------------------------

struct TRedirect {
    std::mutex Mutex;
    std::wstring Applied; // the scratch key in force; empty: none
    HKEY Keys[2] = {nullptr, nullptr};
};

TRedirect& Redirect()
{
    static TRedirect redirect;
    return redirect;
}

std::wstring RedirectVariable()
{
    wchar_t buffer[kMaxRedirectChars];
    const DWORD length = GetEnvironmentVariableW(L"UPDATER_REGISTRY_KEY", buffer, kMaxRedirectChars);
    if (length == 0 || length >= DWORD(kMaxRedirectChars))
        return {};
    return std::wstring(buffer, length);
}

void ApplyRedirect()
{
    TRedirect& redirect = Redirect();
    const std::wstring wanted = RedirectVariable();
    std::lock_guard lock(redirect.Mutex);
    if (wanted == redirect.Applied)
        return;
    for (HKEY& key : redirect.Keys)
        if (key) {
            RegCloseKey(key);
            key = nullptr;
        }
    redirect.Applied.clear();
    if (wanted.empty())
        return;
    const QString scratch = QString::fromStdWString(wanted);
    const wchar_t* hives[2] = {L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE"};
    for (int i = 0; i < 2; ++i) {
        const std::wstring path = wanted + L'\\' + hives[i];
        const LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                            &redirect.Keys[i], nullptr);
        if (status != ERROR_SUCCESS)
            Fail(QStringLiteral("Cannot redirect the registry to %1").arg(scratch), status);
    }
    redirect.Applied = wanted;
}

// The root key, after the redirection is brought up to date: the scratch
// key's sub-key while one is in force.
HKEY Root(TRegRootKey rootKey)
{
    ApplyRedirect();
    TRedirect& redirect = Redirect();
    std::lock_guard lock(redirect.Mutex);
    const bool redirected = !redirect.Applied.empty();
    switch (rootKey) {
    case RegRoot::CurrentUser:
        return redirected ? redirect.Keys[0] : HKEY_CURRENT_USER;
    case RegRoot::LocalMachine:
        return redirected ? redirect.Keys[1] : HKEY_LOCAL_MACHINE;
    default:
        throw ERegistryError(QStringLiteral("Unknown registry root key 0x%1").arg(rootKey, 8, 16, QChar(u'0')));
    }
}

// --- keys ---------------------------------------------------------------

// Opens (or creates) the key; ERROR_FILE_NOT_FOUND (or another code) when
// it cannot be. The system takes at most 32 levels in one call, so a deeper
// path goes in steps of 32.
LONG OpenSteps(HKEY root, const QStringList& parts, REGSAM access, bool create, TKey& key)
{
    constexpr qsizetype kLevelsPerCall = 32;
    TKey step;
    HKEY from = root;
    for (qsizetype done = 0;;) {
        const qsizetype count = std::min(kLevelsPerCall, parts.size() - done);
        const bool last = done + count == parts.size();
        const REGSAM stepAccess = last ? access : (create ? KEY_CREATE_SUB_KEY : 0) | KEY_QUERY_VALUE;
        const std::wstring path = PathOf(parts.mid(done, count));
        TKey next;
        const LONG status = create
            ? RegCreateKeyExW(from, path.c_str(), 0, nullptr, 0, stepAccess, nullptr, next.Out(), nullptr)
            : RegOpenKeyExW(from, path.c_str(), 0, stepAccess, next.Out());
        if (status != ERROR_SUCCESS)
            return status;
        done += count;
        if (last) {
            std::swap(*key.Out(), *next.Out());
            return ERROR_SUCCESS;
        }
        std::swap(*step.Out(), *next.Out());
        from = step.Get();
    }
}

LONG Open(HKEY root, const QStringList& parts, REGSAM access, TKey& key)
{
    return OpenSteps(root, parts, access, false, key);
}

bool IsMissing(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

// Opens the key, raising for anything but a missing key (then false).
bool OpenExisting(TRegRootKey rootKey, const QStringList& parts, REGSAM access, TKey& key)
{
    const LONG status = Open(Root(rootKey), parts, access, key);
    if (status == ERROR_SUCCESS)
        return true;
    if (IsMissing(status) || status == ERROR_KEY_DELETED)
        return false;
    Fail(QStringLiteral("Cannot open the registry key %1\\%2").arg(RootKeyText(rootKey), parts.join(u'\\')), status);
}

void Create(TRegRootKey rootKey, const QStringList& parts, REGSAM access, TKey& key)
{
    const LONG status = OpenSteps(Root(rootKey), parts, access, true, key);
    if (status != ERROR_SUCCESS)
        Fail(QStringLiteral("Cannot create the registry key %1\\%2").arg(RootKeyText(rootKey), parts.join(u'\\')),
             status);
}

// NtQueryKey's KeyNameInformation: the key's full name as the system stores it.
using TNtQueryKey = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

TNtQueryKey QueryKey()
{
    static const TNtQueryKey query = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll ? reinterpret_cast<TNtQueryKey>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryKey")))
                     : nullptr;
    }();
    return query;
}

// The path as the keys are spelt in the registry; the given spelling where
// the system does not tell.
QStringList StoredSpelling(HKEY key, const QStringList& parts)
{
    const TNtQueryKey query = QueryKey();
    if (!query || parts.isEmpty())
        return parts;
    constexpr int kKeyNameInformation = 3;
    constexpr ULONG kMaxNameBytes = 1u << 20;
    std::vector<BYTE> buffer(4096);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(key, kKeyNameInformation, buffer.data(), ULONG(buffer.size()), &needed);
        if (status >= 0)
            break;
        if (needed <= buffer.size() || needed > kMaxNameBytes)
            return parts;
        buffer.resize(needed);
    }
    ULONG length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    if (length > buffer.size() - sizeof length)
        return parts;
    const QString full = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(buffer.data() + sizeof length),
                                                 qsizetype(length / sizeof(wchar_t)));
    const QStringList names = full.split(u'\\');
    if (names.size() < parts.size())
        return parts;
    const QStringList tail = names.mid(names.size() - parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (!reg::SameName(tail[i], parts[i]))
            return parts;
    return tail;
}

QStringList SubKeyNames(HKEY key)
{
    QStringList names;
    wchar_t name[kMaxKeyNameChars];
    for (DWORD index = 0;; ++index) {
        DWORD length = kMaxKeyNameChars;
        const LONG status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return names;
        if (status != ERROR_SUCCESS)
            Fail(QStringLiteral("Cannot list the registry sub-keys"), status);
        names.append(QString::fromWCharArray(name, qsizetype(length)));
    }
}

// Reads one value's type and data; false when it is missing.
bool QueryValue(HKEY key, const QString& name, uint32_t& type, QByteArray& data)
{
    const std::wstring wideName = Wide(name);
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD rawType = 0;
        DWORD size = 0;
        LONG status = RegQueryValueExW(key, wideName.c_str(), nullptr, &rawType, nullptr, &size);
        if (IsMissing(status) || status == ERROR_KEY_DELETED)
            return false;
        if (status != ERROR_SUCCESS)
            Fail(QStringLiteral("Failed to get data for '%1'").arg(name), status);
        if (size > kMaxValueBytes)
            throw ERegistryError(QStringLiteral("Failed to get data for '%1': the value is too large").arg(name));
        data = QByteArray(qsizetype(size), '\0');
        status = RegQueryValueExW(key, wideName.c_str(), nullptr, &rawType, reinterpret_cast<BYTE*>(data.data()),
                                  &size);
        if (status == ERROR_MORE_DATA)
            continue; // grew in between
        if (IsMissing(status) || status == ERROR_KEY_DELETED)
            return false;
        if (status != ERROR_SUCCESS)
            Fail(QStringLiteral("Failed to get data for '%1'").arg(name), status);
        data.truncate(qsizetype(size));
        type = rawType;
        return true;
    }
    throw ERegistryError(QStringLiteral("Failed to get data for '%1': the value keeps changing").arg(name));
}

QStringList ValueNames(HKEY key)
{
    QStringList names;
    std::vector<wchar_t> name(kMaxNameChars);
    for (DWORD index = 0;; ++index) {
        DWORD length = kMaxNameChars;
        const LONG status = RegEnumValueW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return names;
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            Fail(QStringLiteral("Cannot list the registry values"), status);
        names.append(QString::fromWCharArray(name.data(), qsizetype(length)));
    }
}

void SetValue(HKEY key, const QString& name, uint32_t type, const QByteArray& data)
{
    const std::wstring wideName = Wide(name);
    const LONG status = RegSetValueExW(key, wideName.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                                       DWORD(data.size()));
    if (status != ERROR_SUCCESS)
        Fail(QStringLiteral("Failed to set data for '%1'").arg(name), status);
}

// The key with its values and sub-keys, read into memory, down to the
// deepest level a path may have.
void ReadTree(HKEY key, Key& out, qsizetype depth)
{
    for (const QString& name : ValueNames(key)) {
        uint32_t type = RegType::None;
        QByteArray data;
        if (QueryValue(key, name, type, data))
            out.values.push_back(reg::Value{name, type, data});
    }
    if (depth >= reg::kMaxKeyDepth)
        return;
    for (const QString& name : SubKeyNames(key)) {
        TKey sub;
        const std::wstring wideName = Wide(name);
        const LONG status = RegOpenKeyExW(key, wideName.c_str(), 0, KEY_READ, sub.Out());
        if (IsMissing(status) || status == ERROR_KEY_DELETED)
            continue; // deleted while we read
        if (status != ERROR_SUCCESS)
            Fail(QStringLiteral("Cannot open the registry key %1").arg(name), status);
        out.subKeys.push_back(Key{name, {}, {}});
        ReadTree(sub.Get(), out.subKeys.back(), depth + 1);
    }
}

// Writes the tree's values and sub-keys into the key (creating sub-keys).
void WriteTree(HKEY key, const Key& tree)
{
    for (const reg::Value& value : tree.values)
        SetValue(key, value.name, value.type, value.data);
    for (const Key& sub : tree.subKeys) {
        TKey child;
        const std::wstring wideName = Wide(sub.name);
        const LONG status = RegCreateKeyExW(key, wideName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.Out(),
                                            nullptr);
        if (status != ERROR_SUCCESS)
            Fail(QStringLiteral("Cannot create the registry key %1").arg(sub.name), status);
        WriteTree(child.Get(), sub);
    }
}

// Deletes parts (with everything below); false when it is missing.
bool DeleteTree(TRegRootKey rootKey, const QStringList& parts)
{
    QStringList parentPath = parts;
    const QString last = parentPath.takeLast();
    TKey parent;
    if (!OpenExisting(rootKey, parentPath, KEY_ALL_ACCESS, parent))
        return false;
    const std::wstring wideLast = Wide(last);
    const LONG status = RegDeleteTreeW(parent.Get(), wideLast.c_str());
    if (IsMissing(status) || status == ERROR_KEY_DELETED)
        return false;
    if (status != ERROR_SUCCESS)
        Fail(QStringLiteral("Cannot delete the registry key %1\\%2").arg(RootKeyText(rootKey), parts.join(u'\\')),
             status);
    // RegDeleteTreeW leaves the key itself on some systems: remove it too.
    const LONG removed = RegDeleteKeyW(parent.Get(), wideLast.c_str());
    if (removed != ERROR_SUCCESS && !IsMissing(removed))
        Fail(QStringLiteral("Cannot delete the registry key %1\\%2").arg(RootKeyText(rootKey), parts.join(u'\\')),
             removed);
    return true;
}

bool IsInside(const QStringList& inner, const QStringList& outer)
{
    if (inner.size() < outer.size())
        return false;
    for (qsizetype i = 0; i < outer.size(); ++i)
        if (!reg::SameName(inner[i], outer[i]))
            return false;
    return true;
}

void ApplyEdit(TRegRootKey rootKey, const reg::Edit& edit)
{
    TKey key;
    switch (edit.kind) {
    case reg::Edit::CreateKey:
        Create(rootKey, edit.path, KEY_READ, key);
        break;
    case reg::Edit::DeleteKey:
        DeleteTree(rootKey, edit.path);
        break;
    case reg::Edit::SetValue:
        Create(rootKey, edit.path, KEY_SET_VALUE, key);
        SetValue(key.Get(), edit.value.name, edit.value.type, edit.value.data);
        break;
    case reg::Edit::DeleteValue:
        if (OpenExisting(rootKey, edit.path, KEY_SET_VALUE, key)) {
            const std::wstring name = Wide(edit.value.name);
            const LONG status = RegDeleteValueW(key.Get(), name.c_str());
            if (status != ERROR_SUCCESS && !IsMissing(status))
                Fail(QStringLiteral("Failed to delete '%1'").arg(edit.value.name), status);
        }
        break;
    }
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
    // Check everything before changing anything.
    std::vector<reg::Edit> edits[2];
    for (int i = 0; i < 2; ++i) {
        try {
            edits[i] = reg::ParseRegEdits(text, names[i], names);
        } catch (const reg::ParseFailure& failure) {
            throw ERegistryError(
                QStringLiteral("Registry file %1, line %2: %3").arg(fileName).arg(failure.line).arg(failure.reason));
        }
    }
    for (int i = 0; i < 2; ++i)
        for (const reg::Edit& edit : edits[i])
            ApplyEdit(roots[i], edit);
}

bool RegExportKey(TRegRootKey rootKey, const QString& key, const QString& fileName, bool windowsText)
{
    TRegistry resolver;
    resolver.SetRootKey(rootKey);
    if (!resolver.OpenKey(key, false))
        return false;
    const QStringList path = resolver.CurrentPath().isEmpty() ? QStringList() : resolver.CurrentPath().split(u'\\');
    TKey source;
    if (!OpenExisting(rootKey, path, KEY_READ, source))
        return false;
    Key exported{path.isEmpty() ? RootKeyText(rootKey) : path.last(), {}, {}};
    ReadTree(source.Get(), exported, path.size());
    // The hive with nothing but the path down to the key.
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

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    QStringList parts;
    if (!Resolve(key, parts))
        return false;
    TKey opened;
    if (!OpenExisting(FRootKey, parts, KEY_READ, opened)) {
        if (!canCreate)
            return false;
        Create(FRootKey, parts, KEY_READ, opened);
    }
    FCurrent = StoredSpelling(opened.Get(), parts);
    FOpen = true;
    FOpenAccess = FAccess;
    return true;
}

bool TRegistry::CreateKey(const QString& key)
{
    QStringList parts;
    if (!Resolve(key, parts))
        return false;
    TKey created;
    Create(FRootKey, parts, KEY_READ, created);
    return true;
}

bool TRegistry::KeyExists(const QString& key) const
{
    QStringList parts;
    if (!Resolve(key, parts))
        return false;
    TKey opened;
    const LONG status = Open(Root(FRootKey), parts, KEY_QUERY_VALUE, opened);
    return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED;
}

bool TRegistry::DeleteKey(const QString& key)
{
    QStringList parts;
    if (!Resolve(key, parts) || parts.isEmpty())
        return false;
    return DeleteTree(FRootKey, parts);
}

bool TRegistry::CopyKey(const QString& source, const QString& target)
{
    QStringList from;
    QStringList to;
    if (!Resolve(source, from) || !Resolve(target, to))
        return false;
    TKey sourceKey;
    if (!OpenExisting(FRootKey, from, KEY_READ, sourceKey))
        return false;
    if (IsInside(to, from)) {
        // The copy would grow while it is made: copy what is there now,
        // before the target is made.
        Key snapshot;
        ReadTree(sourceKey.Get(), snapshot, from.size());
        TKey targetKey;
        Create(FRootKey, to, KEY_ALL_ACCESS, targetKey);
        WriteTree(targetKey.Get(), snapshot);
        return true;
    }
    TKey targetKey;
    Create(FRootKey, to, KEY_ALL_ACCESS, targetKey);
    const LONG status = RegCopyTreeW(sourceKey.Get(), nullptr, targetKey.Get());
    if (status != ERROR_SUCCESS)
        Fail(QStringLiteral("Cannot copy the registry key %1 to %2").arg(from.join(u'\\'), to.join(u'\\')), status);
    return true;
}

QStringList TRegistry::GetKeyNames() const
{
    if (!FOpen)
        return {};
    CheckAccess(RegAccess::EnumerateSubKeys, CurrentPath(), "list the sub-keys of");
    TKey key;
    if (!OpenExisting(FRootKey, FCurrent, KEY_ENUMERATE_SUB_KEYS, key))
        return {};
    return SubKeyNames(key.Get());
}

QStringList TRegistry::GetValueNames() const
{
    if (!FOpen)
        return {};
    CheckAccess(RegAccess::QueryValue, CurrentPath(), "list the values of");
    TKey key;
    if (!OpenExisting(FRootKey, FCurrent, KEY_QUERY_VALUE, key))
        return {};
    return ValueNames(key.Get());
}

uint32_t TRegistry::GetRawType(const QString& name) const
{
    if (!FOpen)
        return RegType::None;
    CheckAccess(RegAccess::QueryValue, name, "get data for");
    TKey key;
    if (!OpenExisting(FRootKey, FCurrent, KEY_QUERY_VALUE, key))
        return RegType::None;
    uint32_t type = RegType::None;
    QByteArray data;
    return QueryValue(key.Get(), name, type, data) ? type : RegType::None;
}

bool TRegistry::ValueExists(const QString& name) const
{
    if (!FOpen)
        return false;
    CheckAccess(RegAccess::QueryValue, name, "get data for");
    TKey key;
    if (!OpenExisting(FRootKey, FCurrent, KEY_QUERY_VALUE, key))
        return false;
    const std::wstring wideName = Wide(name);
    const LONG status = RegQueryValueExW(key.Get(), wideName.c_str(), nullptr, nullptr, nullptr, nullptr);
    return status == ERROR_SUCCESS || status == ERROR_MORE_DATA;
}

int TRegistry::GetDataSize(const QString& name) const
{
    if (!FOpen)
        return -1;
    CheckAccess(RegAccess::QueryValue, name, "get data for");
    TKey key;
    if (!OpenExisting(FRootKey, FCurrent, KEY_QUERY_VALUE, key))
        return -1;
    uint32_t type = RegType::None;
    QByteArray data;
    return QueryValue(key.Get(), name, type, data) ? int(data.size()) : -1;
}

QByteArray TRegistry::ReadTyped(const QString& name, uint32_t& type) const
{
    if (!FOpen)
        throw ERegistryError(QStringLiteral("Failed to get data for '%1': no key is open").arg(name));
    CheckAccess(RegAccess::QueryValue, name, "get data for");
    TKey key;
    QByteArray data;
    if (!OpenExisting(FRootKey, FCurrent, KEY_QUERY_VALUE, key) || !QueryValue(key.Get(), name, type, data))
        throw ERegistryError(QStringLiteral("Failed to get data for '%1'").arg(name));
    return data;
}

void TRegistry::WriteRaw(const QString& name, uint32_t type, const QByteArray& data)
{
    if (!FOpen)
        throw ERegistryError(QStringLiteral("Failed to set data for '%1': no key is open").arg(name));
    CheckAccess(RegAccess::SetValue, name, "set data for");
    if (!ValidName(name))
        throw ERegistryError(QStringLiteral("Failed to set data for '%1': invalid value name").arg(name));
    TKey key;
    if (!OpenExisting(FRootKey, FCurrent, KEY_SET_VALUE, key))
        throw ERegistryError(QStringLiteral("Failed to set data for '%1': the key %2\\%3 no longer exists")
                                 .arg(name, RootKeyText(FRootKey), CurrentPath()));
    SetValue(key.Get(), name, type, data);
}

bool TRegistry::DeleteValue(const QString& name)
{
    if (!FOpen)
        return false;
    CheckAccess(RegAccess::SetValue, name, "delete");
    TKey key;
    if (!OpenExisting(FRootKey, FCurrent, KEY_SET_VALUE, key))
        return false;
    const std::wstring wideName = Wide(name);
    const LONG status = RegDeleteValueW(key.Get(), wideName.c_str());
    if (IsMissing(status) || status == ERROR_KEY_DELETED)
        return false;
    if (status != ERROR_SUCCESS)
        Fail(QStringLiteral("Failed to delete '%1'").arg(name), status);
    return true;
}

} // namespace platform
