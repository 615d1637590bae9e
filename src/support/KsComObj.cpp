/*
 * Implements the registration-free COM loader on one process-wide TComRegistry, whose mutex guards
 * both of its maps. Registration fills the maps from each library's type library. Creation by name
 * resolves a class id through Names and then the library file through Libraries. It then loads the
 * module unless it is already loaded and asks its DllGetClassObject for a class factory. Lookups
 * copy their result out under the lock; module loading and object creation run after the lock is
 * released.
 */
#include "support/KsComObj.h"

#include "platform/ComTypeLib.h"
#include "platform/Files.h"
#include "platform/Module.h"
#include "platform/PlatformErrors.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace support {

using platform::GUIDToString;
using platform::TGUID;

namespace {

// Names keys are the upper-cased "library.coclass" text; Libraries maps each class id to the file
// name exactly as passed to RegisterComLibrary.
struct TComRegistry {
    std::mutex Lock;
    QHash<QString, TGUID> Names;
    std::unordered_map<TGUID, QString> Libraries;
};

// A function-local static, built on first use; C++ makes that initialisation thread-safe.
TComRegistry& Registry()
{
    static TComRegistry registry;
    return registry;
}

// Slashes become backslashes, doubled backslashes after the first
// character collapse, trailing backslashes go (a single character stays).
QString NormalizeSearchText(QString text)
{
    text.replace(u'/', u'\\');
    // Each pass removes one backslash and searches again from index 1, so runs of three collapse
    // to one while a leading pair is kept. For example, "dir//sub/" becomes "dir\\sub\\" and then
    // "dir\sub".
    for (qsizetype i = text.indexOf(QLatin1String("\\\\"), 1); i >= 1; i = text.indexOf(QLatin1String("\\\\"), 1))
        text.remove(i, 1);
    // The size check keeps a lone "\" intact.
    while (text.size() > 1 && text.endsWith(u'\\'))
        text.chop(1);
    return text;
}

} // namespace

QString ClassNotRegisteredText(const QString& classNameOrId)
{
    return QStringLiteral("Класс ") + classNameOrId + QStringLiteral(" не зарегистрирован.");
}

// The type library is read before the lock is taken; if LoadTypeLib throws, nothing is entered.
// insert and operator[] overwrite existing entries, and a library named "Lib" with co-class "Obj"
// is stored as "LIB.OBJ".
void RegisterComLibrary(const QString& fileName)
{
    const platform::TTypeLibInfo info = platform::LoadTypeLib(fileName);
    TComRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    for (const platform::TCoClassInfo& coClass : info.CoClasses) {
        registry.Names.insert((info.Name + QLatin1Char('.') + coClass.Name).toUpper(), coClass.ClassId);
        registry.Libraries[coClass.ClassId] = fileName;
    }
}

// A trailing backslash is added so that dir + name forms a path; a normalised "\" already ends
// with one. Sorting makes the order deterministic, which matters because a class registered by a
// later file replaces earlier entries. QString's operator< compares code units, so the order is
// case-sensitive.
void RegisterComLibraries(const QString& folder, const QString& mask)
{
    QString dir = NormalizeSearchText(folder);
    const QString pattern = NormalizeSearchText(mask);
    if (!dir.isEmpty() && !dir.endsWith(u'\\'))
        dir += u'\\';
    QStringList matches;
    for (const platform::TDirEntry& entry : platform::ListDirectory(dir.isEmpty() ? QStringLiteral(".") : dir)) {
        if (entry.IsFile && platform::MatchesMask(entry.Name, pattern))
            matches.push_back(entry.Name);
    }
    std::sort(matches.begin(), matches.end());
    for (const QString& name : matches)
        RegisterComLibrary(dir + name);
}

// fileName is left untouched when the class id is unknown.
bool FindComLibrary(const TGUID& classId, QString& fileName)
{
    TComRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    const auto it = registry.Libraries.find(classId);
    if (it == registry.Libraries.end())
        return false;
    fileName = it->second;
    return true;
}

// Upper-casing the argument matches the upper-cased keys, so the lookup ignores case.
TGUID ClassIDFromName(const QString& name)
{
    TComRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    const auto it = registry.Names.constFind(name.toUpper());
    if (it == registry.Names.constEnd())
        throw errors::EComError(ClassNotRegisteredText(name), platform::hr::ClassNotRegistered);
    return *it;
}

TComObject CreateComObjectByName(const QString& name) { return CreateComObjectByClassID(ClassIDFromName(name)); }

TComObject CreateComObjectByClassID(const TGUID& classId)
{
    QString fileName;
    if (FindComLibrary(classId, fileName))
        return CreateComObjectFromLibrary(classId, fileName);
    // No system class registry to fall back on.
    throw errors::EComError(ClassNotRegisteredText(GUIDToString(classId)), platform::hr::ClassNotRegistered);
}

// An already loaded module is reused, so repeated creations do not load the library again.
TComObject CreateComObjectFromLibrary(const TGUID& classId, const QString& fileName)
{
    namespace hr = platform::hr;
    try {
        platform::TModuleHandle module = platform::FindLoadedModule(fileName);
        if (!module)
            module = platform::LoadModule(fileName);
        auto getClassObject = reinterpret_cast<platform::DllGetClassObjectProc>(
            platform::ModuleProc(module, platform::DllGetClassObjectName, fileName));
        platform::TComPtr<platform::IComClassFactory> factory;
        const platform::THResult found = getClassObject(&classId, &platform::IID_IComClassFactory, factory.OutPtr());
        // A failing status is reported as is; a success status that still leaves the factory null
        // is reported as NoInterface.
        if (found != hr::Ok || !factory)
            throw errors::EComError(QStringLiteral("Не найдена подходящая class factory. Возможно, класс "
                                                   "неправильно зарегистрирован"),
                                    found != hr::Ok ? found : hr::NoInterface);
        TComObject object;
        // OleCheck throws for a failing status; otherwise the instance's IUnknown pointer ends up
        // in object.
        platform::OleCheck(factory->CreateInstance(nullptr, platform::IID_IComUnknown, object.OutPtr()));
        return object;
    } catch (errors::Exception& error) {
        error.SetMessage(error.Message() + QStringLiteral("\r\rОшибка при создании COM-объекта:\r")
                         + QStringLiteral("Библиотека: ") + fileName + QStringLiteral("\r") + QStringLiteral("Класс: ")
                         + GUIDToString(classId));
        throw;
    }
}

// Returns false without calling into anything when the module is not loaded. An EOSError while
// resolving or calling DllPrepareUnload is ignored, and unloading proceeds.
bool UnloadComLibrary(const QString& fileName)
{
    platform::TModuleHandle module = platform::FindLoadedModule(fileName);
    if (!module)
        return false;
    try {
        reinterpret_cast<platform::DllPrepareUnloadProc>(
            platform::ModuleProc(module, platform::DllPrepareUnloadName, fileName))();
    } catch (const errors::EOSError&) {
        // The library has nothing to prepare.
    }
    return platform::UnloadModule(fileName);
}

} // namespace support
