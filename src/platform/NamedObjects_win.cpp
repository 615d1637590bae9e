// Windows: named kernel objects (mutexes, markers) live in the session's
// Local\ namespace and pipes in the machine's pipe namespace; neither needs a
// folder. Their names carry a scope of the user (NamedObjects_win.h).
//
// NamedObjectFolder still gives a private folder, for the files the program
// keeps for one session: $XDG_RUNTIME_DIR\ClientUpdater\ when that variable
// names an existing absolute folder (tests point it at a temporary folder),
// else TempFolder() + "ClientUpdater\" (the user's own temporary folder).
// The folder is created with a protected access list that grants only this
// user (and the system) full access, and is used only when it is a real
// folder (no reparse point: no junction or link) owned by this user or by
// the user's default owner; otherwise EOSError with ERROR_ACCESS_DENIED.
#include "platform/NamedObjects.h"
#include "platform/NamedObjects_win.h"

#include "platform/Folders.h"
#include "platform/PlatformErrors.h"

#include <QCryptographicHash>
#include <QDir>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace platform {

namespace {

std::wstring Wide(const QString& text) { return QDir::toNativeSeparators(text).toStdWString(); }

// The token's user and default owner, as raw security identifiers.
struct TUserSids {
    std::vector<BYTE> User;
    std::vector<BYTE> Owner;
    QString UserText;
};

std::vector<BYTE> TokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS what)
{
    DWORD size = 0;
    GetTokenInformation(token, what, nullptr, 0, &size);
    if (size == 0 || size > 64 * 1024)
        return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, what, buffer.data(), size, &size))
        return {};
    return buffer;
}

std::vector<BYTE> CopySid(PSID sid)
{
    if (!sid || !IsValidSid(sid))
        return {};
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

const TUserSids& UserSids()
{
    static const TUserSids sids = [] {
        TUserSids result;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return result;
        const std::vector<BYTE> user = TokenInfo(token, TokenUser);
        if (!user.empty())
            result.User = CopySid(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
        const std::vector<BYTE> owner = TokenInfo(token, TokenOwner);
        if (!owner.empty())
            result.Owner = CopySid(reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
        CloseHandle(token);
        wchar_t* text = nullptr;
        if (!result.User.empty() && ConvertSidToStringSidW(result.User.data(), &text)) {
            result.UserText = QString::fromWCharArray(text);
            LocalFree(text);
        }
        return result;
    }();
    return sids;
}

bool IsThisUser(PSID owner)
{
    const TUserSids& sids = UserSids();
    for (const std::vector<BYTE>* sid : {&sids.User, &sids.Owner})
        if (!sid->empty() && EqualSid(owner, const_cast<BYTE*>(sid->data())))
            return true;
    return false;
}

// Creates the folder with an access list of this user and the system only.
bool CreatePrivateFolder(const std::wstring& path)
{
    const QString& user = UserSids().UserText;
    if (user.isEmpty())
        return CreateDirectoryW(path.c_str(), nullptr) != 0;
    const std::wstring sddl = QStringLiteral("D:P(A;OICI;FA;;;%1)(A;OICI;FA;;;SY)").arg(user).toStdWString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return CreateDirectoryW(path.c_str(), nullptr) != 0;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const BOOL created = CreateDirectoryW(path.c_str(), &attributes);
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    SetLastError(error);
    return created != 0;
}

[[noreturn]] void RaiseNotPrivate(const QString& folder)
{
    throw errors::EOSError(int(ERROR_ACCESS_DENIED),
                           QStringLiteral("The folder ") + folder
                               + QStringLiteral(" is not a private folder of this user"));
}

// Creates the folder when missing and checks that it is this user's own.
void CheckPrivateFolder(const QString& folder)
{
    const std::wstring path = Wide(folder);
    if (!CreatePrivateFolder(path) && GetLastError() != ERROR_ALREADY_EXISTS)
        errors::EOSError::RaiseLastError(QStringLiteral("Cannot create the folder ") + folder);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        errors::EOSError::RaiseLastError(QStringLiteral("Cannot read the folder ") + folder);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RaiseNotPrivate(folder);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                               nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS)
        return; // a file system without owners (FAT): nothing more to check
    const bool ours = !owner || IsThisUser(owner);
    LocalFree(descriptor);
    if (!ours)
        RaiseNotPrivate(folder);
}

QString Scope()
{
    const QByteArray key = (UserSids().UserText + u'\n' + NamedObjectFolder().toLower()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

QString NamedObjectFolder()
{
    const QString runtime = GetEnv(QStringLiteral("XDG_RUNTIME_DIR"));
    QString folder;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        folder = QDir::toNativeSeparators(QDir::cleanPath(runtime)) + QStringLiteral("\\ClientUpdater");
    else
        folder = QDir::toNativeSeparators(TempFolder()) + QStringLiteral("ClientUpdater");
    CheckPrivateFolder(folder);
    return folder + u'\\';
}

namespace win {

std::wstring KernelObjectName(const QString& kind, const QString& name)
{
    return (QStringLiteral("Local\\ClientUpdater-") + Scope() + u'-' + kind + u'-' + NamedObjectFileName(name))
        .toStdWString();
}

QString PipeName(const QString& name)
{
    return QStringLiteral("ClientUpdater-") + Scope() + u'-' + NamedObjectFileName(name);
}

bool OwnedByThisUser(void* handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetLastError();
    if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor)
        != ERROR_SUCCESS) {
        SetLastError(error);
        return true;
    }
    const bool ours = !owner || IsThisUser(owner);
    LocalFree(descriptor);
    SetLastError(error);
    return ours;
}

} // namespace win

} // namespace platform
