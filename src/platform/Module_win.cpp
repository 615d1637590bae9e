// Windows: libraries are loaded by full path with LoadLibraryExW and
// LOAD_WITH_ALTERED_SEARCH_PATH, so the libraries a library needs are looked
// for in its own folder first (a relative name is made absolute against the
// current folder first, as "./name" is on Linux). FindLoadedModule is
// GetModuleHandleExW with GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT (it
// takes no reference), ModuleProc GetProcAddress, UnloadModule FreeLibrary.
//
// LoadModule raises EOSError with ERROR_FILE_NOT_FOUND when the file is not
// there, else with the loader's own code (ERROR_BAD_EXE_FORMAT,
// ERROR_MOD_NOT_FOUND for a missing dependency, ...); ModuleProc with
// ERROR_PROC_NOT_FOUND.
#include "platform/Module.h"

#include "platform/PlatformErrors.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {

std::wstring FullPath(const QString& fileName)
{
    QString native = fileName;
    native.replace(u'/', u'\\');
    const std::wstring wide = native.toStdWString();
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return wide;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return wide;
    full.resize(length);
    return full;
}

HMODULE Loaded(const std::wstring& path)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module))
        return nullptr;
    return module;
}

} // namespace

TModuleHandle FindLoadedModule(const QString& fileName)
{
    const DWORD error = GetLastError();
    HMODULE module = Loaded(FullPath(fileName));
    SetLastError(error);
    return module;
}

TModuleHandle LoadModule(const QString& fileName)
{
    const std::wstring path = FullPath(fileName);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            error = ERROR_FILE_NOT_FOUND;
        throw errors::EOSError(int(error), fileName);
    }
    return module;
}

void* ModuleProc(TModuleHandle module, const char* name, const QString& fileName)
{
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(module), name);
    if (!proc)
        throw errors::EOSError(int(ERROR_PROC_NOT_FOUND), fileName + QStringLiteral(": ") + QString::fromLatin1(name));
    return reinterpret_cast<void*>(proc);
}

bool UnloadModule(const QString& fileName)
{
    const std::wstring path = FullPath(fileName);
    HMODULE module = Loaded(path);
    if (!module)
        return false;
    FreeLibrary(module);
    return Loaded(path) == nullptr;
}

} // namespace platform
