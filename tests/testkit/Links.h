// Links for tests. MakeLink(target, link) makes `link` a symbolic link to
// `target` (a relative target is taken from the link's folder) and says
// whether it could. On Linux any user can; on Windows it needs a privilege
// or developer mode, so tests that rely on symbolic links are Linux's
// (suites named *LinuxOnlyTest) and only compile everywhere. Hard links
// (a second name of a file) work on both systems.
#pragma once

#include <QString>

namespace testkit {

bool MakeLink(const QString& target, const QString& link);
// Gives the file `existing` the second name `link`.
bool MakeHardLink(const QString& existing, const QString& link);
// How many names the file has; 0 when it cannot be read.
unsigned LinkCount(const QString& path);

} // namespace testkit
