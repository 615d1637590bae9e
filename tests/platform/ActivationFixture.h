// The fixture of the activation channel tests: a private folder of named
// objects for the test (XDG_RUNTIME_DIR), helper children of this test
// program (ActivationChild.DISABLED_<helper>, which take the instance's name
// from ACTIVATION_INSTANCE), and the event loop run until a condition
// holds. Test thread only.
#pragma once

#include "testkit/ScopedEnv.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

class TActivationFixture : public ::testing::Test {
protected:
    explicit TActivationFixture(QString instance) : FInstance(std::move(instance)) {}

    testkit::TempDir FRuntime;
    testkit::TScopedEnv FEnv{"XDG_RUNTIME_DIR", FRuntime.Path().toUtf8()};
    const QString FInstance;

    // This executable, filtered to one of the helper children.
    void StartChild(QProcess& child, const char* helper) const
    {
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ACTIVATION_INSTANCE", FInstance);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=ActivationChild.") + helper});
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    // Runs the event loop until pred holds or the time is up.
    template <class Pred> static bool PumpUntil(Pred pred, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
};
