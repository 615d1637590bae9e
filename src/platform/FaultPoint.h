// Fault points: the steps of an update that a crash can interrupt (a rename,
// a write to a file, a part of a download, a deletion) call FaultPoint with
// the step's kind. In a build made with -DUPDATER_FAULT_POINTS=ON the crash
// tests use them to kill the process at an exact step:
//   UPDATER_FAULT_KILL_AT=N   the N-th counted step (1-based) ends the own
//                             process at once, as a crash would, before the
//                             step is done (how, and what its parent sees,
//                             the platform file says);
//   UPDATER_FAULT_STEPS=a,b   count only steps of these kinds (default: all);
//   UPDATER_FAULT_TRACE=file  append "<n> <kind>\n" for every counted step,
//                             so a test learns how many steps a run takes;
//   UPDATER_FAULT_FAIL=a,b    steps of these kinds fail as an I/O error of
//                             the disk would (FaultFails; only the steps
//                             that ask: the flush of the file system).
//   UPDATER_FAULT_SKIP_FLUSH=n[,m...]  the n-th (1-based) call that writes
//                             to the disk (TNewFile::Sync, SyncFolder,
//                             FlushFileSystem, counted together) does
//                             nothing and reports success, so a test can
//                             show what a missing flush would cost.
// In every other build FaultPoint does nothing and the variables are not
// read.
//
// Any thread; the count is process-wide. Raises nothing.
#pragma once

namespace platform {

// Kinds of steps used by the callers.
inline constexpr const char* kFaultRename = "rename";
inline constexpr const char* kFaultWrite = "write";
inline constexpr const char* kFaultPart = "part";
inline constexpr const char* kFaultDelete = "delete";
inline constexpr const char* kFaultFlush = "flush";

void FaultPoint(const char* kind);

// True when a step of this kind is to fail (UPDATER_FAULT_FAIL); always
// false in other builds. Not counted as a step.
bool FaultFails(const char* kind);
// True when the caller, a flush to the disk, is to do nothing
// (UPDATER_FAULT_SKIP_FLUSH); counts the call.
bool FaultSkipsFlush();

// True when this build has live fault points.
bool FaultPointsBuilt();

} // namespace platform
