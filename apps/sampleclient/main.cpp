// Entry of the sample client (MainController.exe); see SampleClient.h.
#include "SampleClient.h"

#include "platform/ClosedPipes.h"
#include "platform/Process.h"
#include "support/CmdLineSwitches.h"

#include <QCoreApplication>

#include <cstdio>

// Drops the first process argument, the program itself, before storing the switches, so only the
// arguments that follow are read as switches.
int main(int argc, char** argv)
{
    platform::FailWritesToClosedPipes();
    QCoreApplication application(argc, argv);
    support::SetCmdLineSwitches(platform::ProcessArguments().mid(1));
    try {
        return sampleclient::Run();
    } catch (const std::exception& error) {
        // A standard exception from Run ends the program with exit code 1 and its message on
        // stderr.
        std::fprintf(stderr, "MainController.exe: %s\n", error.what());
        return 1;
    }
}
