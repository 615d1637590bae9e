/*
 * Starts this test program again as a child that runs only its disabled test. The lifetime, file
 * and mutex are passed through environment variables, which the test reads back. The child takes
 * its holds, prints a marker line, flushes and then sleeps. WaitForHold reads the child's output
 * until that marker shows, the child ends or a minute passes.
 */
#include "testkit/LivingChild.h"

#include "platform/NamedMutex.h"
#include "testkit/FileHold.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace testkit {

namespace {

constexpr const char* kLifetimeVariable = "UPDATER_TEST_CHILD_MS";
constexpr const char* kHeldFileVariable = "UPDATER_TEST_CHILD_HOLDS";
constexpr const char* kMappedFileVariable = "UPDATER_TEST_CHILD_MAPS";
constexpr const char* kHeldMutexVariable = "UPDATER_TEST_CHILD_MUTEX";
constexpr char kHeldLine[] = "LIVING_CHILD_HOLDS_ITS_FILE";

} // namespace

void StartLivingChild(QProcess& process, int ms, const QString& heldFile, THoldKind kind,
                      const QString& heldMutex)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kLifetimeVariable), QString::number(ms));
    if (!heldFile.isEmpty())
        env.insert(QString::fromLatin1(kind == THoldKind::Mapped ? kMappedFileVariable : kHeldFileVariable), heldFile);
    if (!heldMutex.isEmpty())
        env.insert(QString::fromLatin1(kHeldMutexVariable), heldMutex);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=LivingChild.DISABLED_Live")});
}

bool WaitForHold(QProcess& process)
{
    // Generous: only a child that never gets there waits it out.
    const QDeadlineTimer deadline(60000);
    QByteArray seen;
    // Output accumulates across reads, so a marker split between two reads is still found.
    while (!seen.contains(kHeldLine)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput();
    }
    return true;
}

// Linked with StartLivingChild, so every program that starts the child has it.
TEST(LivingChild, DISABLED_Live)
{
    const QString held = qEnvironmentVariable(kHeldFileVariable);
    const QString mapped = qEnvironmentVariable(kMappedFileVariable);
    const QString mutexName = qEnvironmentVariable(kHeldMutexVariable);
    std::unique_ptr<TFileHold> hold;
    // Declared outside the branch so the mapping lives through the sleep below.
    QFile mapping(mapped);
    std::unique_ptr<platform::TNamedMutex> mutex;
    if (!held.isEmpty()) {
        hold = std::make_unique<TFileHold>(held);
        ASSERT_TRUE(hold->Held()) << held.toStdString();
    } else if (!mapped.isEmpty()) {
        // The mapping stays when the file is closed, until the object goes.
        ASSERT_TRUE(mapping.open(QIODevice::ReadOnly)) << mapped.toStdString();
        ASSERT_NE(mapping.map(0, mapping.size()), nullptr) << mapped.toStdString();
        mapping.close();
    }
    if (!mutexName.isEmpty()) {
        mutex = platform::TNamedMutex::Create(mutexName);
        ASSERT_TRUE(mutex) << mutexName.toStdString();
    }
    // The marker is printed only when something is held. A child given nothing never satisfies
    // WaitForHold, which returns false once that child ends.
    if (!held.isEmpty() || !mapped.isEmpty() || mutex) {
        std::printf("%s\n", kHeldLine);
        // stdout goes to a pipe here; without the flush the line could stay buffered until the
        // child exits.
        std::fflush(stdout);
    }
    // A missing or unparsable lifetime reads as 0, so the child ends at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(qEnvironmentVariableIntValue(kLifetimeVariable)));
}

} // namespace testkit
