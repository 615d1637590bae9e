#include "testkit/LivingChild.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace testkit {

namespace {

constexpr const char* kLifetimeVariable = "UPDATER_TEST_CHILD_MS";

} // namespace

void StartLivingChild(QProcess& process, int ms)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLifetimeVariable), QString::number(ms));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=LivingChild.DISABLED_Live")});
}

// Linked with StartLivingChild, so every program that starts the child has it.
TEST(LivingChild, DISABLED_Live)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(qEnvironmentVariableIntValue(kLifetimeVariable)));
}

} // namespace testkit
