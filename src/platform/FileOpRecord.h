// The file-operation record: a log of every change the file layer makes on
// disk, for the tests that rebuild what a power cut could leave of a
// folder. In a build made with -DUPDATER_FAULT_POINTS=ON, and only while
// UPDATER_FS_RECORD=<file> is set, each call below appends one line to that
// file; in every other build (or without the variable) the calls do nothing
// and the variable is not read.
//
// The operations are recorded as the file layer is about to do them (a
// failing one is recorded too: a reader replays the record and drops what
// cannot apply). Paths are taken in engine form and written in native form.
// One line per operation, fields separated by one space, a path written
// percent-encoded (RFC 3986 unreserved characters and '/' kept as they are):
//   create <path>                     a new empty file replaces whatever file
//                                     had the name (or the name is created)
//   write <path> <offset> <base64>    bytes written at an offset
//   truncate <path> <size>
//   mode <path> <octal>               the kept attributes (Native()) set
//   time <path> <utc ms>              the last-write time set
//   fsync <path>                      the file's data and attributes to disk
//   rename <from> <to>                a rename that replaces an existing file
//   rename-noreplace <from> <to>      one that fails on an existing name
//   unlink <path>
//   mkdir <path>
//   syncdir <path>                    the folder's entries to disk
//   syncfs <path>                     everything on that file system to disk
//
// Any thread: each line is written with one append. Raises nothing; a line
// that cannot be written is lost.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace platform {

// True when this process writes a record.
bool FileOpRecording();

// create, fsync, unlink, mkdir, syncdir, syncfs: the kind and one path.
void RecordFileOp(const char* kind, const QString& path);
void RecordFileRename(const QString& from, const QString& to, bool replacing);
void RecordFileWrite(const QString& path, int64_t offset, const char* data, size_t size);
void RecordFileTruncate(const QString& path, int64_t size);
// The whole content the file has now, recorded as one write at its start
// (for a copy made by the system without the bytes passing through here).
void RecordFileContent(const QString& path);
void RecordFileMode(const QString& path, uint32_t native);
void RecordFileTime(const QString& path, int64_t utcMs);
// Every folder of the path that does not exist yet, parents first, as the
// mkdir lines of the folders about to be made.
void RecordMissingFolders(const QString& path);

} // namespace platform
