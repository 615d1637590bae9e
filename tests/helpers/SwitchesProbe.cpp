// A program for the switch-list tests: reads the switch list before any
// application object exists (as module start-up code may), then again with
// one, and prints both readings and the run mode they select.
#include "support/CmdLineSwitches.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const bool updateMode = support::HasSwitch(QStringLiteral("/UPDATEMODE"));
    std::printf("before: %s\n", support::GetSwitchesText().toUtf8().constData());
    QCoreApplication app(argc, argv);
    std::printf("after: %s\n", support::GetSwitchesText().toUtf8().constData());
    std::printf("mode: %s\n", updateMode ? "update" : "settings");
    return 0;
}
