// Entry of updater.exe: the heap set-up, the switch list from the process's
// own arguments, and the start routine. The process's exit code is the start
// routine's (startup/StartRoutine.h: 0 when the update succeeded).
#include "platform/ClosedPipes.h"
#include "platform/Heap.h"
#include "platform/Process.h"
#include "startup/HandOffSwitches.h"
#include "startup/StartRoutine.h"
#include "support/CmdLineSwitches.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    // An update exchanges many replies of the same sizes with the server: a
    // file part is 100000 bytes, sent as about 133 KB of base64 inside an
    // XML reply, decoded and written, then freed. Blocks up to 4 MiB (a whole
    // batch reply of several parts) stay in the heap, and up to 32 MiB of
    // free heap is kept for the next exchange, so the process settles at a
    // steady size instead of fetching fresh pages for every part.
    platform::TuneHeapForRepeatedLargeBlocks(4 * 1024 * 1024, 32 * 1024 * 1024);
    // The client that started the updater ends at once and may take the
    // pipe of the updater's standard error with it: a message written there
    // afterwards must not end an update half-way.
    platform::FailWritesToClosedPipes();

    support::SetCmdLineSwitches(platform::ProcessArguments().mid(1));
    // A client started again after an update hands the next one over with
    // the previous hand-off's switches still among its own arguments.
    startup::KeepCurrentHandOffSwitches();

    return startup::Start([&argc, argv](bool unattended) -> std::unique_ptr<QCoreApplication> {
        // No display, one that cannot be reached, or the offscreen platform:
        // nobody can see a window, so none is made (and Qt opens no display).
        if (unattended)
            return std::make_unique<QCoreApplication>(argc, argv);
        return std::make_unique<QApplication>(argc, argv);
    });
}
