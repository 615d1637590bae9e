// Entry of updater.exe: the heap set-up, the switch list from the real
// arguments, and the start routine. The process's exit code is the start
// routine's (startup/StartRoutine.h: 0 when the update succeeded).
#include "startup/StartRoutine.h"
#include "startup/Unattended.h"
#include "support/CmdLineSwitches.h"

#include <QApplication>
#include <QCoreApplication>

#include <malloc.h>

namespace {

// An update exchanges many replies of the same sizes with the server: a
// file part is 100000 bytes, sent as about 133 KB of base64 inside an XML
// reply, decoded and written, then freed. With glibc's defaults every block
// above 128 KiB is mapped and unmapped afresh on every exchange, and the
// top of the heap is handed back to the system whenever 128 KiB lie free,
// so each part costs fresh pages and page faults. Blocks up to 4 MiB now come
// from the heap (M_MMAP_THRESHOLD: a whole batch reply of several parts
// fits) and up to 32 MiB of free heap top is kept for the next exchange
// (M_TRIM_THRESHOLD), so the process settles at a steady size instead of
// churning. Larger blocks are still mapped and returned at once. Setting
// either value turns off glibc's own adjustment of the thresholds, which
// would otherwise move them with the first large frees.
void ConfigureHeap()
{
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}

} // namespace

int main(int argc, char** argv)
{
    ConfigureHeap();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    support::SetCmdLineSwitches(arguments);

    return startup::Start([&argc, argv]() -> std::unique_ptr<QCoreApplication> {
        // No display, or the offscreen platform: nobody can see a window, so
        // none is made (and no display connection is attempted).
        if (startup::IsUnattended())
            return std::make_unique<QCoreApplication>(argc, argv);
        return std::make_unique<QApplication>(argc, argv);
    });
}
