/*
 * Maps test file modes onto the read-only attribute and changes a file's owner or access list
 * through the Win32 security API. Both security functions start from the Everyone group's SID and
 * fail when it cannot be built. The descriptors that GetNamedSecurityInfoW returns own the SIDs
 * and lists read from them, so each descriptor is freed only after its last use.
 */
#include "testkit/FileModes.h"

#include <QDir>

#include <windows.h>

#include <aclapi.h>

#include <vector>

namespace testkit {

uint32_t FileMode(const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    // Only read-only is seen: a writable file reads as 0644 whatever its access list allows.
    return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

bool SetFileMode(const QString& path, uint32_t mode)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // Only the owner's write bit counts: 0600 clears read-only, while 0444 or 0555 sets it; other
    // attributes stay as they were.
    const DWORD wanted = (mode & 0200) ? (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY))
                                       : (attributes | FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesW(name.c_str(), wanted) != 0;
}

namespace {

std::vector<BYTE> EveryoneSid()
{
    // SECURITY_MAX_SID_SIZE fits any SID; size comes back as the actual length, which the resize
    // keeps.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = DWORD(sid.size());
    // An empty vector marks failure for the callers.
    if (!CreateWellKnownSid(WinWorldSid, nullptr, sid.data(), &size))
        return {};
    sid.resize(size);
    return sid;
}

} // namespace

bool GiveToAnotherUser(const QString& path)
{
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    std::vector<BYTE> everyone = EveryoneSid();
    if (everyone.empty())
        return false;
    // SetNamedSecurityInfoW takes a non-const name, hence the mutable string and data().
    if (SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, everyone.data(), nullptr,
                              nullptr, nullptr)
        != ERROR_SUCCESS)
        return false;
    // Some systems take the call and keep the owner (wine): only an owner
    // read back as the other one counts.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    const bool given = owner && EqualSid(owner, everyone.data());
    // owner points into descriptor, so it is compared before the descriptor is freed.
    LocalFree(descriptor);
    return given;
}

bool LetEveryoneWrite(const QString& path)
{
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    std::vector<BYTE> everyone = EveryoneSid();
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (everyone.empty()
        || GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current,
                                 nullptr, &descriptor)
            != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESSW access{};
    // GRANT_ACCESS merges write rights for Everyone with the entries already in current;
    // NO_INHERITANCE keeps the new entry from being inherited.
    access.grfAccessPermissions = FILE_GENERIC_WRITE;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID, ptstrName carries the SID pointer, not a name.
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone.data());
    PACL updated = nullptr;
    const bool ok = SetEntriesInAclW(1, &access, current, &updated) == ERROR_SUCCESS
        && SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, updated,
                                 nullptr)
            == ERROR_SUCCESS;
    if (updated)
        LocalFree(updated);
    // current lives inside descriptor and is read by SetEntriesInAclW, so descriptor is freed
    // last.
    LocalFree(descriptor);
    return ok;
}

} // namespace testkit
