// Where the program's named objects (mutexes, activation sockets) live: files
// of a private folder of the user, one file per name.
//
// NamedObjectFolder: $XDG_RUNTIME_DIR/ClientUpdater/ when XDG_RUNTIME_DIR
// names an absolute folder, else TempFolder() + "ClientUpdater-<uid>/". The
// folder is created with mode 0700 and used only when it is a real folder
// (not a link) owned by the user that grants nothing to group and others, so
// no other user can take, plant or watch a name. Raises EOSError otherwise.
//
// NamedObjectFileName maps any name ("Tesmar Soft Mutex: updater") to a safe
// file name: ASCII letters, digits, '-' and '_' are kept, every other
// character is written as '%' and the two hex digits of each of its UTF-8
// bytes, so distinct names give distinct files and no name can reach
// another folder. A result longer than 64 characters is cut to 40 and
// completed with '~' and 16 hex digits of the SHA-256 of the name (socket
// paths are short). An empty name gives "~".
//
// Thread-safe.
#pragma once

#include <QString>

namespace platform {

// With a trailing '/'.
QString NamedObjectFolder();
QString NamedObjectFileName(const QString& name);
// NamedObjectFolder() + NamedObjectFileName(name) + suffix.
QString NamedObjectPath(const QString& name, const QString& suffix);

} // namespace platform
