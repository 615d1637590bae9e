// Access to the stored hives (one file each, see Registry.h): a cached,
// immutable snapshot for reading, and a locked read-change-write cycle for
// changing. Used by TRegistry; thread-safe.
#pragma once

#include "platform/RegHive.h"
#include "platform/Registry.h"

#include <functional>
#include <memory>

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
