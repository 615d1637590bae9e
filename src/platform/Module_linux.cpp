#include "platform/Module.h"

#include "platform/Files.h"
#include "platform/PlatformErrors.h"

#include <cerrno>
#include <dlfcn.h>

namespace platform {

namespace {

// A bare name would be searched along the library path; a name with a folder
// part (also "./name") is taken as it is.
QByteArray LoaderPath(const QString& fileName)
{
    const QByteArray path = NativePath(fileName);
    return path.contains('/') ? path : "./" + path;
}

QString LoaderMessage()
{
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

TModuleHandle FindLoadedModule(const QString& fileName)
{
    void* handle = dlopen(LoaderPath(fileName).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // RTLD_NOLOAD counted a reference; the module stays loaded
    return handle;
}

TModuleHandle LoadModule(const QString& fileName)
{
    void* handle = dlopen(LoaderPath(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const QString message = LoaderMessage();
        throw errors::EOSError(FileExists(fileName) ? ENOEXEC : ENOENT, message);
    }
    return handle;
}

void* ModuleProc(TModuleHandle module, const char* name, const QString& fileName)
{
    dlerror();
    void* proc = dlsym(module, name);
    if (!proc) {
        QString message = LoaderMessage();
        if (message.isEmpty())
            message = fileName + QStringLiteral(": ") + QString::fromLatin1(name);
        throw errors::EOSError(ENOENT, message);
    }
    return proc;
}

bool UnloadModule(const QString& fileName)
{
    void* handle = FindLoadedModule(fileName);
    if (!handle)
        return false;
    dlclose(handle);
    return !FindLoadedModule(fileName);
}

} // namespace platform
