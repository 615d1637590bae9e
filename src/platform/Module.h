// Loading libraries into the process, finding one already loaded, looking up
// an exported function, and unloading.
//
// File names are engine paths (backslashes allowed, NativePath). A library
// loaded with LoadModule stays loaded until UnloadModule balances that load.
// LoadModule and ModuleProc raise EOSError carrying the loader's message;
// FindLoadedModule and UnloadModule never raise. Thread-safe (the system
// loader serialises).
#pragma once

#include <QString>

namespace platform {

using TModuleHandle = void*;

// The handle of the library when it is loaded in the process, else null.
// Takes no reference of its own.
TModuleHandle FindLoadedModule(const QString& fileName);
// Loads the library (or takes one more reference to it when loaded).
TModuleHandle LoadModule(const QString& fileName);
// The exported symbol; raises when missing.
void* ModuleProc(TModuleHandle module, const char* name, const QString& fileName);
// Drops one reference taken by LoadModule; true when the library is no longer
// loaded afterwards (false also when it was not loaded at all).
bool UnloadModule(const QString& fileName);

} // namespace platform
