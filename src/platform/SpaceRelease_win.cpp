// Windows: the file is deleted at once (RemoveFile); nothing waits, so
// StartReleasingSpace and WaitForReleasedSpace have nothing to do.
#include "platform/SpaceRelease.h"

#include "platform/Files.h"

namespace platform {

bool RemoveFileReleasingSpaceLater(const QString& path) { return RemoveFile(path); }

void StartReleasingSpace() {}

void WaitForReleasedSpace() {}

} // namespace platform
