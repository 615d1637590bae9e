// The tests' registry of their own reaches the platform's registry calls
// only: the system's libraries in the same process keep the real root keys.
// (They read their own settings there: the cryptographic provider that
// seeds OpenSSL is found under the real HKEY_LOCAL_MACHINE, and an updater
// that could not find it made no TLS session.)
#include "platform/Registry.h"

#include "testkit/ScopedRegistry.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

TEST(RegistryRedirect, TheSystemsOwnLibrariesKeepTheRealRootKeys)
{
    const testkit::TScopedRegistry scratch;
    platform::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Tesmar\\Probe", true));

    HKEY key = nullptr;
    const std::wstring inScratch =
        (scratch.ScratchKey() + QStringLiteral("\\HKEY_CURRENT_USER\\Software\\Tesmar\\Probe")).toStdWString();
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, inScratch.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    if (key)
        RegCloseKey(key);
    key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tesmar\\Probe", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        << std::hex << GetLastError();
    BYTE bytes[32] = {};
    EXPECT_TRUE(CryptGenRandom(provider, sizeof bytes, bytes));
    CryptReleaseContext(provider, 0);
}
