// Linux: the folder is opened (O_DIRECTORY) when the object is made and kept
// open; Flush is syncfs on that descriptor. Since Linux 5.8 syncfs reports
// the file system's write-back errors recorded after the descriptor was
// opened (the superblock's error sequence is sampled at open), which is why
// the descriptor is opened before the writes and kept.
#include "platform/FileSystemFlush.h"

#include "platform/ConfinedFolder_linux.h"
#include "platform/FaultPoint.h"
#include "platform/FileOpRecord.h"
#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

struct TFileSystemFlush::TState {
    QString Folder;
    int Fd = -1;

    void Open()
    {
        const TLocation at = Locate(NativePath(Folder));
        Fd = at.Reached ? ::openat(at.Dir, at.Name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    }
};

TFileSystemFlush::TFileSystemFlush(const QString& folder) : FState(std::make_unique<TState>())
{
    FState->Folder = folder;
    FState->Open();
}

TFileSystemFlush::~TFileSystemFlush()
{
    if (FState->Fd >= 0)
        ::close(FState->Fd);
}

bool TFileSystemFlush::Flush()
{
    if (FState->Fd < 0)
        FState->Open();
    if (FState->Fd < 0)
        return false;
    if (FaultSkipsFlush())
        return true;
    RecordFileOp("syncfs", FState->Folder);
    if (FaultFails(kFaultFlush)) {
        errno = EIO;
        return false;
    }
    return ::syncfs(FState->Fd) == 0;
}

} // namespace platform
