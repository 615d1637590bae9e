/*
 * Holds a file through a Win32 handle opened for reading that shares reading and writing but not
 * deletion, so renames and deletes of it fail while it is open.
 */
#include "testkit/FileHold.h"

#include <QDir>

#include <windows.h>

namespace testkit {

struct TFileHold::TImpl {
    HANDLE Handle = INVALID_HANDLE_VALUE;
};

TFileHold::TFileHold(const QString& path) : FImpl(std::make_unique<TImpl>())
{
    // OPEN_EXISTING creates no missing file; the handle then stays invalid and Held is false.
    FImpl->Handle = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
}

TFileHold::~TFileHold()
{
    if (FImpl->Handle != INVALID_HANDLE_VALUE)
        CloseHandle(FImpl->Handle);
}

bool TFileHold::Held() const { return FImpl->Handle != INVALID_HANDLE_VALUE; }

bool RunsUnderWine()
{
    // Wine's ntdll exports wine_get_version; the system's does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace testkit
