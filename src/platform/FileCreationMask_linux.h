// Linux only: the process's file-creation mask (umask), which the platform
// applies to the permission bits of the files it creates (Files_linux.cpp)
// and which the Linux tests of those bits read. Nothing outside the Linux
// side of the platform and its Linux tests includes this header.
//
// Thread: any; reads the mask without changing it. Raises nothing.
#pragma once

#include <cstdint>

namespace platform {

// The process's file-creation mask (0777 at most); 022 when it cannot be
// read.
uint32_t FileCreationMask();

} // namespace platform
