// Windows only: where an operation of the Windows file layer finds a name -
// the handle of the folder to open it from and the name - for a path beneath
// the confined folder (ConfinedFolder.h) or any other path, and how it opens
// it. Nothing outside the Windows side of the platform includes this header
// (it names no Win32 type: a handle is a void*, the flags are the Win32
// values of CreateFileW).
//
// Thread: any. Raises nothing; failures set the thread's last error.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct TWinLocation {
    // Beneath the confined folder: the open folder holding Name. Null for a
    // path that is not beneath it.
    void* Dir = nullptr;
    // One name in Dir (empty for the confined folder itself), or the whole
    // path (backslashes) when Dir is null.
    std::wstring Name;
    bool Confined = false;
    // False when the folder holding Name could not be reached (a link on the
    // way, a "..", a missing folder); Error (the last error as the lookup
    // left it) then says why.
    bool Reached = true;
    uint32_t Error = 0;

    TWinLocation() = default;
    TWinLocation(TWinLocation&& other) noexcept;
    TWinLocation& operator=(TWinLocation&&) = delete;
    TWinLocation(const TWinLocation&) = delete;
    ~TWinLocation();

    void* OwnedDir = nullptr; // closed by the destructor
    std::shared_ptr<const void> Root; // keeps the confined folder's handle open
};

// Where an engine path is found.
TWinLocation LocateWin(const QString& path);

// How OpenLocated opens the entry (besides the CreateFileW values given).
enum class TOpenKind {
    Any, // a file or a folder (FILE_FLAG_BACKUP_SEMANTICS)
    FileOnly, // never a folder
    FolderOnly, // only a folder
};

// Opens the entry a location names, like CreateFileW with these access,
// share, disposition (CREATE_NEW, OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS)
// and flags-and-attributes values: beneath the confined folder relative to
// its Dir, elsewhere by the whole path. An unreached location fails with
// its error. Returns the handle, or null with the last error set.
void* OpenLocated(const TWinLocation& at, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags,
                  TOpenKind kind);

// Renames an entry opened with DELETE access to the name a location gives:
// relative to its Dir beneath the confined folder, by its whole path
// elsewhere. Without `replace` an existing entry there fails the rename
// (ERROR_ALREADY_EXISTS). False with the last error set.
bool RenameOpenedTo(void* handle, const TWinLocation& to, bool replace);

// The error a link met on the way beneath the confined folder gives.
uint32_t LinkOnTheWayError();

} // namespace platform
