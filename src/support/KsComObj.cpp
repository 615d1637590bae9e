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

using namespace platform;

namespace {

struct TComRegistry {
    std::mutex Lock;
    QHash<QString, TGUID> Names;
    std::unordered_map<TGUID, QString> Libraries;
};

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
    for (qsizetype i = text.indexOf(QLatin1String("\\\\"), 1); i >= 1; i = text.indexOf(QLatin1String("\\\\"), 1))
        text.remove(i, 1);
    while (text.size() > 1 && text.endsWith(u'\\'))
        text.chop(1);
    return text;
}

} // namespace

QString ClassNotRegisteredText(const QString& classNameOrId)
{
    return QStringLiteral("Класс ") + classNameOrId + QStringLiteral(" не зарегистрирован.");
}

void RegisterComLibrary(const QString& fileName)
{
    const TTypeLibInfo info = LoadTypeLib(fileName);
    TComRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    for (const TCoClassInfo& coClass : info.CoClasses) {
        registry.Names.insert((info.Name + QLatin1Char('.') + coClass.Name).toUpper(), coClass.ClassId);
        registry.Libraries[coClass.ClassId] = fileName;
    }
}

void RegisterComLibraries(const QString& folder, const QString& mask)
{
    QString dir = NormalizeSearchText(folder);
    const QString pattern = NormalizeSearchText(mask);
    if (!dir.isEmpty() && !dir.endsWith(u'\\'))
        dir += u'\\';
    QStringList matches;
    for (const TDirEntry& entry : ListDirectory(dir.isEmpty() ? QStringLiteral(".") : dir)) {
        if (entry.IsFile && MatchesMask(entry.Name, pattern))
            matches.push_back(entry.Name);
    }
    std::sort(matches.begin(), matches.end());
    for (const QString& name : matches)
        RegisterComLibrary(dir + name);
}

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

TGUID ClassIDFromName(const QString& name)
{
    TComRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    const auto it = registry.Names.constFind(name.toUpper());
    if (it == registry.Names.constEnd())
        throw errors::EComError(ClassNotRegisteredText(name), REGDB_E_CLASSNOTREG);
    return *it;
}

TComObject CreateComObjectByName(const QString& name) { return CreateComObjectByClassID(ClassIDFromName(name)); }

TComObject CreateComObjectByClassID(const TGUID& classId)
{
    QString fileName;
    if (FindComLibrary(classId, fileName))
        return CreateComObjectFromLibrary(classId, fileName);
    // No system class registry to fall back on.
    throw errors::EComError(ClassNotRegisteredText(GUIDToString(classId)), REGDB_E_CLASSNOTREG);
}

TComObject CreateComObjectFromLibrary(const TGUID& classId, const QString& fileName)
{
    try {
        TModuleHandle module = FindLoadedModule(fileName);
        if (!module)
            module = LoadModule(fileName);
        auto getClassObject = reinterpret_cast<DllGetClassObjectProc>(
            ModuleProc(module, DllGetClassObjectName, fileName));
        TComPtr<IClassFactory> factory;
        const HRESULT found = getClassObject(&classId, &IID_IClassFactory, factory.OutPtr());
        if (found != S_OK || !factory)
            throw errors::EComError(QStringLiteral("Не найдена подходящая class factory. Возможно, класс "
                                                   "неправильно зарегистрирован"),
                                    found != S_OK ? found : E_NOINTERFACE);
        TComObject object;
        OleCheck(factory->CreateInstance(nullptr, IID_IUnknown, object.OutPtr()));
        return object;
    } catch (errors::Exception& error) {
        error.SetMessage(error.Message() + QStringLiteral("\r\rОшибка при создании COM-объекта:\r")
                         + QStringLiteral("Библиотека: ") + fileName + QStringLiteral("\r") + QStringLiteral("Класс: ")
                         + GUIDToString(classId));
        throw;
    }
}

bool UnloadComLibrary(const QString& fileName)
{
    TModuleHandle module = FindLoadedModule(fileName);
    if (!module)
        return false;
    try {
        reinterpret_cast<DllPrepareUnloadProc>(ModuleProc(module, DllPrepareUnloadName, fileName))();
    } catch (const errors::EOSError&) {
        // The library has nothing to prepare.
    }
    return UnloadModule(fileName);
}

} // namespace support
