// TConfinedFolder: keeps the file operations of this layer inside one folder
// (the client folder) while the object lives, whatever happens to the
// folders below it meanwhile.
//
// While one is alive, every operation of Files.h (and the folder lock, the
// file-system flush, ForceDirectories) on a path beneath the folder reaches
// it from the folder itself, one name after the other: no folder on the way
// may be a link, and a folder replaced by a link after the path was checked
// fails the operation (the system's "too many levels of links" error)
// instead of leading out. The last name is never followed when an
// operation changes it (rename, delete, create, write, attributes, time);
// reading a file's attributes or content follows it as before. A path that
// climbs out (a ".." name) fails likewise. Paths not beneath the folder -
// written the way the folder was given, after folding repeated separators -
// are not affected.
//
// The folder itself is opened when the object is made (through links, as
// the path was given) and is the one used until the object goes, even when
// it is renamed or replaced meanwhile. Objects nest: the innermost one is
// in force, and the one before comes back when it goes. Made and destroyed
// on the main thread; operations on other threads see one or the other.
// Raises nothing: a folder that cannot be opened confines nothing (Active
// says so).
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace platform {

class TConfinedFolder {
public:
    explicit TConfinedFolder(const QString& folder);
    ~TConfinedFolder();
    TConfinedFolder(const TConfinedFolder&) = delete;
    TConfinedFolder& operator=(const TConfinedFolder&) = delete;

    // The folder could be opened and confines the operations beneath it.
    bool Active() const { return FActive; }

private:
    std::shared_ptr<const void> FPrevious; // the folder in force before
    std::shared_ptr<const void> FRoot; // this one
    bool FActive = false;
};

// Creates the missing folders of a path beneath the confined folder from the
// folder itself, never through a link; nullopt when the path is not beneath
// it (or none is in force), else whether the path is a folder now.
std::optional<bool> CreateFoldersBeneath(const QString& path);

} // namespace platform
