// Whether the process has a desktop on which a window can reach a person:
// false for services, jobs and sessions without a screen the user sees.
// Which Qt platform the process runs on (offscreen, minimal) is not asked
// here; the caller decides about that itself.
//
// Thread: any. Raises nothing.
#pragma once

namespace platform {

bool HasInteractiveDesktop();

} // namespace platform
