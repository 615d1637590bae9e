// The program tests that need Windows itself: the parameters in the system
// registry, and a client file held open by another program (share modes,
// which Linux does not have: there a file open elsewhere can still be
// renamed).
#include "UpdaterProcessFixture.h"

#include "testkit/FileHold.h"
#include "testkit/LivingChild.h"

#include <QCoreApplication>

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using namespace testkit_apps;

// The key of the updater's parameters below the real current user's root:
// inside the tests' scratch key, whose "HKEY_CURRENT_USER" is the root the
// programs see (ScopedRegistry.h).
std::wstring UpdaterKey(const testkit::TScopedRegistry& registry, const QString& clientRegRoot)
{
    return (registry.ScratchKey() + QStringLiteral("\\HKEY_CURRENT_USER\\") + clientRegRoot.mid(1)
            + QStringLiteral("Updater"))
        .toStdWString();
}

// The parameters written straight through the registry API, as an installer
// or the client writes them, are what the updater works with; afterwards
// they are read back from the registry the same way.
TEST_F(UpdaterProcessTest, TheParametersLiveInTheSystemRegistry)
{
    FillShare();
    ASSERT_FALSE(platform::TRegistry().KeyExists(ClientRegRoot() + "Updater"));
    const std::wstring key = UpdaterKey(FRegistry, ClientRegRoot());
    const DWORD kind = 4;
    const std::wstring share = (u'"' + QDir::toNativeSeparators(FShare) + u'"').toStdWString();
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"UpdateKind", REG_DWORD, &kind, sizeof kind),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"ExPathes", REG_SZ, share.c_str(),
                              DWORD((share.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);

    QProcess client;
    Start(client, "MainController.exe", {"/UPDATE"});
    ASSERT_TRUE(client.waitForFinished(30000));
    ASSERT_FALSE(WaitForRestart().isEmpty()) << BootLog().toStdString();
    EXPECT_TRUE(BootLog().contains("Update kind: 4")) << BootLog().toStdString();
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "new core, longer");

    DWORD readKind = 0;
    DWORD size = sizeof readKind;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"UpdateKind", RRF_RT_REG_DWORD, nullptr, &readKind, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(readKind, kind);
    wchar_t readShare[1024] = {};
    size = sizeof readShare;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"ExPathes", RRF_RT_REG_SZ, nullptr, readShare, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(readShare), share);
}

// A client file held open without delete sharing by another running program
// cannot be moved aside: after its attempts the updater fails with the
// file's name, names the holder where the system can tell (wine's Restart
// Manager cannot), undoes every change and starts the client again.
TEST_F(UpdaterProcessTest, AFileHeldByAnotherProgramFailsTheUpdateWhichIsUndone)
{
    FillShare();
    SetUpdaterParams(4, "\"" + FShare + "\"");
    QProcess holder;
    testkit::StartLivingChild(holder, 300000, FClient + "/Core.bpl");
    ASSERT_TRUE(holder.waitForStarted(30000));
    ASSERT_TRUE(testkit::WaitForHold(holder)) << holder.readAllStandardError().toStdString();

    QProcess client;
    Start(client, "MainController.exe", {"/UPDATE"});
    ASSERT_TRUE(client.waitForFinished(30000));
    const QStringList restarted = WaitForRestart();
    const qint64 holderId = holder.processId();
    holder.kill();
    holder.waitForFinished(30000);

    ASSERT_FALSE(restarted.isEmpty()) << BootLog().toStdString();
    EXPECT_EQ(restarted.last(), "/AFTERUPDATE");
    const QString log = BootLog();
    EXPECT_TRUE(log.contains("Не удалось обновить файл: " + QDir::toNativeSeparators(FClient + "/Core.bpl"),
                             Qt::CaseInsensitive))
        << log.toStdString();
    if (!testkit::RunsUnderWine()) {
        EXPECT_TRUE(log.contains(QStringLiteral("Файл используется: %1 (%2)")
                                     .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                     .arg(holderId)))
            << log.toStdString();
    }
    EXPECT_EQ(FRoot.Read("client/Core.bpl"), "old core");
    EXPECT_EQ(FRoot.Read("client/Old.bpl"), "gone from the share");
    EXPECT_FALSE(QFileInfo::exists(FClient + "/Extra.bpl"));
    EXPECT_TRUE(QDir(FClient).entryList({"*.~new", "*.~del"}, QDir::Files).isEmpty());
}

} // namespace
