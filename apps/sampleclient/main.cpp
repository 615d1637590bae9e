// Entry of the sample client (MainController.exe); see SampleClient.h.
#include "SampleClient.h"

#include "support/CmdLineSwitches.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    support::SetCmdLineSwitches(arguments);
    try {
        return sampleclient::Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MainController.exe: %s\n", error.what());
        return 1;
    }
}
