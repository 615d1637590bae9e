// KsComObj: creates COM objects from library files without any system
// registration.
//
// Two process-wide maps: class names (upper case: the type library's name, a
// dot, the co-class name) to class ids, and class ids to the library file
// they were registered from. Registering a library reads its type library
// (platform/ComTypeLib.h: a section inside the file; the library is not
// loaded) and enters every co-class; a class registered again takes its new
// entries (the last registration wins). Nothing is removed during the run.
// Objects are then made through the library's exported DllGetClassObject;
// the library is loaded on the first creation and stays loaded until
// UnloadComLibrary (the start routine calls it for its temporary copy of the
// server interface library before deleting the file).
//
// There is no system class registry here: a class id this loader does not
// know is "not registered".
//
// Errors (texts as the user sees them):
//  - type library unreadable: EComError with the reader's status;
//  - unknown class name: EComError "Класс <name> не зарегистрирован.";
//  - unknown class id: EComError "Класс {…} не зарегистрирован.";
//  - library not loadable or without "DllGetClassObject": EOSError with the
//    loader's message; no factory for the class: EComError "Не найдена
//    подходящая class factory. Возможно, класс неправильно зарегистрирован";
//    instance creation failed: EComError for its status. These three carry
//    "\r\rОшибка при создании COM-объекта:\rБиблиотека: <file>\rКласс: {…}".
//
// Threads: the maps are guarded by a lock, so any thread may register and
// create; objects are made on the calling thread.
#pragma once

#include "platform/Com.h"

#include <QString>

namespace support {

using TComObject = platform::TComPtr<platform::IComUnknown>;

void RegisterComLibrary(const QString& fileName);
// Every file of the folder whose name matches the mask, in name order. An
// empty folder means the current directory (bare file names are registered).
void RegisterComLibraries(const QString& folder, const QString& mask);
// The library registered for the class id.
bool FindComLibrary(const platform::TGUID& classId, QString& fileName);
platform::TGUID ClassIDFromName(const QString& name);
TComObject CreateComObjectByName(const QString& name);
TComObject CreateComObjectByClassID(const platform::TGUID& classId);
TComObject CreateComObjectFromLibrary(const platform::TGUID& classId, const QString& fileName);
// Unloads a library loaded by the creations above (all objects of it must
// have been released), letting it stop its threads first through its
// optional export DllPrepareUnload; true when it is no longer loaded.
bool UnloadComLibrary(const QString& fileName);

// The loader's texts.
QString ClassNotRegisteredText(const QString& classNameOrId);

} // namespace support
