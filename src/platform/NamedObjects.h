// Where the program's named objects (mutexes, activation channels) and its
// per-session files live, so that the processes of one user find them and
// no other user can take, plant or watch them.
//
// NamedObjectFolder: a folder of the running user's that no other user can
// read, write or plant anything in, with a trailing separator. It holds the
// named objects that the system keeps as files, and files the program keeps
// for the length of a session. Created when missing. Raises EOSError when no
// such folder can be had (a folder that is not private is never used).
//
// NamedObjectFileName maps any name ("Tesmar Soft Mutex: updater") to a safe
// file name: ASCII letters, digits, '-' and '_' are kept, every other
// character is written as '%' and the two hex digits of each of its UTF-8
// bytes, so distinct names give distinct files and no name can reach
// another folder. A result longer than 64 characters is cut to 40 and
// completed with '~' and 16 hex digits of the SHA-256 of the name (the
// system's names of local channels are short). An empty name gives "~".
//
// Thread-safe.
#pragma once

#include <QString>

namespace platform {

// With a trailing separator.
QString NamedObjectFolder();
QString NamedObjectFileName(const QString& name);
// NamedObjectFolder() + NamedObjectFileName(name) + suffix.
QString NamedObjectPath(const QString& name, const QString& suffix);

} // namespace platform
