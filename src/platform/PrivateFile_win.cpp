// Windows side of the private-file check. The entry must be a file and no
// reparse point (a link is no private file). Its owner (the security
// descriptor's owner) must be the user of the process token or the token's
// default owner (the Administrators group for an elevated process, which
// owns the files it creates). Its DACL must exist, and no
// allowing entry of it may grant a right to write the data, the attributes,
// the permissions or the owner to anyone but that user, the Administrators
// group and the system account.
#include "platform/PrivateFile.h"

#include "platform/Files.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

struct TLocalFree {
    void operator()(void* p) const { ::LocalFree(p); }
};

std::vector<BYTE> CopiedSid(PSID sid)
{
    std::vector<BYTE> copy(::GetLengthSid(sid));
    if (!::CopySid(DWORD(copy.size()), copy.data(), sid))
        copy.clear();
    return copy;
}

// The user and the default owner of the process token, copied; empty on
// failure.
struct TTokenSids {
    std::vector<BYTE> User;
    std::vector<BYTE> Owner;
};

TTokenSids ProcessTokenSids()
{
    TTokenSids sids;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return sids;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        ::GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size))
            continue;
        if (kind == TokenUser)
            sids.User = CopiedSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
        else
            sids.Owner = CopiedSid(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
    }
    ::CloseHandle(token);
    return sids;
}

// A well-known SID (Administrators, LocalSystem); empty on failure.
std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = DWORD(sid.size());
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

bool SameSid(PSID a, const std::vector<BYTE>& b)
{
    return a && !b.empty() && ::EqualSid(a, const_cast<BYTE*>(b.data()));
}

constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA
    | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;

} // namespace

bool IsPrivateFile(const QString& path)
{
    const std::wstring wide = EnginePath(path).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)
        || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, TLocalFree> freeDescriptor(descriptor);
    const TTokenSids token = ProcessTokenSids();
    const std::vector<BYTE>& user = token.User;
    const std::vector<BYTE> admins = WellKnownSid(WinBuiltinAdministratorsSid);
    const std::vector<BYTE> system = WellKnownSid(WinLocalSystemSid);
    if (user.empty() || admins.empty() || system.empty())
        return false;
    const bool ownerTrusted = SameSid(owner, user) || SameSid(owner, token.Owner);
    if (!ownerTrusted || !dacl)
        return false; // a missing DACL lets everyone write
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry))
            return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kWriteRights) == 0)
            continue;
        const PSID trustee = const_cast<DWORD*>(&allowed->SidStart);
        if (!SameSid(trustee, user) && !SameSid(trustee, admins) && !SameSid(trustee, system))
            return false;
    }
    return true;
}

} // namespace platform
