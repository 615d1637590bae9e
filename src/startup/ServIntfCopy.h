// The working copy of the server interface library: while the updater runs,
// the client folder's "servintf.dll" must stay free for an update to replace
// it, so the program works from a copy named "servintf.dll.!!!".
//
// The copy is made in the user's private folder of named objects (see
// platform/NamedObjects.h) rather than in the shared temporary folder, where
// another user could plant a file of that fixed name. No "servintf.dll"
// beside the updater (its name matched ignoring case): no copy, nothing
// deleted at the end. The copy's COM classes are registered with the COM
// object loader (support/KsComObj.h); the destructor unloads the copy and
// deletes it on every exit path. A copy that cannot be made raises EOSError.
// A library whose type library cannot be read is written to the boot log
// and the run goes on without it (the copy deleted at once): a damaged
// library must not stop the update that would replace it.
//
// Main thread only; one object per run, owned by the start routine.
#pragma once

#include <QString>

namespace startup {

class TServIntfCopy {
public:
    TServIntfCopy();
    ~TServIntfCopy();
    TServIntfCopy(const TServIntfCopy&) = delete;
    TServIntfCopy& operator=(const TServIntfCopy&) = delete;

    // The copy's path; empty when none was made.
    const QString& CopyPath() const { return FCopyPath; }

private:
    QString FCopyPath;
};

} // namespace startup
