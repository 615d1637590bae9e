// Linux: access to the stored hives (one file each, see RegStore_linux.cpp):
// a cached, immutable snapshot for reading, and a locked read-change-write
// cycle for changing. Used by TRegistry (Registry_linux.cpp); thread-safe.
#pragma once

#include "platform/RegHive.h"
#include "platform/Registry.h"

#include <functional>
#include <memory>

namespace platform {

// Folder of the hive files, with a trailing slash.
QString RegistryFolder();
// Full name of the hive's file; ERegistryError for an unknown root key.
QString RegistryFile(TRegRootKey rootKey);

} // namespace platform

namespace platform::reg {

// The hive as the file holds it now. Raises ERegistryError for a file that
// cannot be read or does not parse.
std::shared_ptr<const Key> ReadHive(TRegRootKey rootKey);

// Under the hive's exclusive lock: reads the current file, runs change on a
// copy of it and, when change returns true, replaces the file with the
// changed copy. Raises ERegistryError (and writes nothing) when the file
// cannot be read, does not parse or cannot be written; exceptions of change
// propagate and nothing is written.
void UpdateHive(TRegRootKey rootKey, const std::function<bool(Key& hive)>& change);

} // namespace platform::reg
