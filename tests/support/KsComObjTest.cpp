// The COM object loader against real libraries (tests/comlib): registration
// from the type library inside the file, creation through the library's
// class factory, the loader's error texts, and unloading.
#include "comlib/TestComInterface.h"
#include "platform/OsError.h"
#include "platform/ComTypeLib.h"
#include "platform/Module.h"
#include "platform/PlatformErrors.h"
#include "support/KsComObj.h"
#include "testkit/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::GUIDToString;
using platform::MakeGUID;
using platform::TGUID;
using namespace support;
namespace hr = platform::hr;

namespace {

// Each test copies the libraries it uses into its own folder, so the
// process-wide maps and loaded modules of one test do not meet another's.
QString CopyLibrary(const testkit::TempDir& dir, const char* source, const QString& name)
{
    // QFile::copy does not overwrite an existing file, so each name must be new within the test's
    // folder; a failed copy is recorded but the path is still returned, so later steps fail on
    // their own.
    const QString target = dir.File(name);
    EXPECT_TRUE(QFile::copy(QString::fromUtf8(source), target));
    return target;
}

QString TagOf(const TComObject& object)
{
    // Every test library's objects expose ITestObject, and the tag they return names the library
    // and the class, as in "A.Alpha" or "B.Beta", which tells the tests which file served a class.
    auto test = platform::Supports<testcom::ITestObject>(object, testcom::IID_ITestObject);
    platform::TBStr tag;
    platform::OleCheck(test->GetTag(tag.OutPtr()));
    return tag.Text();
}

// Unloads a library at the end of a test whatever happens.
struct TUnloadGuard {
    QString FileName;
    // The result of UnloadComLibrary is ignored, so a library the test has already unloaded
    // itself, as at 88, is harmless here.
    ~TUnloadGuard() { UnloadComLibrary(FileName); }
};

} // namespace

TEST(KsComObj, TypeLibraryIsReadFromTheFileWithoutLoadingIt)
{
    testkit::TempDir dir;
    const QString lib = CopyLibrary(dir, UPDATER_TESTCOM_A, QStringLiteral("read.dll"));
    // The type library is read straight from the file; the check at 59 shows the file is not left
    // loaded as a module.
    const platform::TTypeLibInfo info = platform::LoadTypeLib(lib);
    EXPECT_EQ(info.Name, QStringLiteral("KsTest"));
    // ASSERT rather than EXPECT, so the index 1 used below is known to exist.
    ASSERT_EQ(info.CoClasses.size(), 4u);
    EXPECT_EQ(info.CoClasses[1].Name, QStringLiteral("Beta"));
    EXPECT_EQ(GUIDToString(info.CoClasses[1].ClassId), QStringLiteral("{0C4A9E51-7F22-4D3B-8E61-5A1093C72D02}"));
    EXPECT_EQ(platform::FindLoadedModule(lib), nullptr);

    const QString text = dir.Write(QStringLiteral("plain.txt"), "not a library");
    try {
        platform::LoadTypeLib(text);
        FAIL() << "no error";
    } catch (const errors::EComError& e) {
        EXPECT_EQ(e.ErrorCode(), hr::TypeLibCannotLoad);
    }
}

TEST(KsComObj, RegisteredClassesAreCreatedByNameInAnyLetterCaseAndUnloaded)
{
    testkit::TempDir dir;
    const QString lib = CopyLibrary(dir, UPDATER_TESTCOM_A, QStringLiteral("named.dll"));
    // The guard is set up before registering, so the library is unloaded even when an ASSERT below
    // ends the test early.
    TUnloadGuard unload{lib};
    RegisterComLibrary(lib);
    QString found;
    ASSERT_TRUE(FindComLibrary(testcom::CLSID_Alpha, found));
    EXPECT_EQ(found, lib);
    // The class name is the library name, a dot and the coclass name, and it is matched in any
    // letter case: "kstest.alpha" here and "ksTEST.Alpha" below find the same class.
    EXPECT_EQ(GUIDToString(ClassIDFromName(QStringLiteral("kstest.alpha"))),
              QStringLiteral("{0C4A9E51-7F22-4D3B-8E61-5A1093C72D01}"));
    {
        TComObject alpha = CreateComObjectByName(QStringLiteral("ksTEST.Alpha"));
        TComObject beta = CreateComObjectByName(QStringLiteral("KsTest.Beta"));
        EXPECT_EQ(TagOf(alpha), QStringLiteral("A.Alpha"));
        EXPECT_EQ(TagOf(beta), QStringLiteral("A.Beta"));
        // Creating an object is what loads the library as a module.
        EXPECT_NE(platform::FindLoadedModule(lib), nullptr);
    }
    EXPECT_TRUE(UnloadComLibrary(lib));
    EXPECT_EQ(platform::FindLoadedModule(lib), nullptr);
}

TEST(KsComObj, RegisteringAClassAgainMakesTheLastLibraryWin)
{
    testkit::TempDir dir;
    const QString first = CopyLibrary(dir, UPDATER_TESTCOM_A, QStringLiteral("first.dll"));
    const QString second = CopyLibrary(dir, UPDATER_TESTCOM_B, QStringLiteral("second.dll"));
    TUnloadGuard unloadFirst{first}, unloadSecond{second};
    RegisterComLibrary(first);
    EXPECT_EQ(TagOf(CreateComObjectByClassID(testcom::CLSID_Alpha)), QStringLiteral("A.Alpha"));
    // Registering the second file replaces the first file's entries for the same class ids, so
    // objects created from now on come from B.
    RegisterComLibrary(second);
    EXPECT_EQ(TagOf(CreateComObjectByClassID(testcom::CLSID_Alpha)), QStringLiteral("B.Alpha"));
    EXPECT_EQ(TagOf(CreateComObjectByName(QStringLiteral("KSTEST.BETA"))), QStringLiteral("B.Beta"));
}

TEST(KsComObj, RegisterComLibrariesTakesTheMatchingFilesOfAFolder)
{
    testkit::TempDir dir;
    dir.Write(QStringLiteral("sub/notes.txt"), "x");
    // The text file written at 108 leaves the sub folder in place for this copy, since QFile::copy
    // does not create folders.
    CopyLibrary(dir, UPDATER_TESTCOM_B, QStringLiteral("sub/one.ocx"));
    const QString lib = dir.File(QStringLiteral("sub/one.ocx"));
    TUnloadGuard unload{lib};
    // A folder with no matching file registers nothing and raises nothing.
    RegisterComLibraries(dir.Path(), QStringLiteral("*.ocx"));
    // Slashes, doubled separators and a trailing separator are normalised.
    RegisterComLibraries(dir.Path() + QStringLiteral("//sub/"), QStringLiteral("*.OCX"));
    QString found;
    ASSERT_TRUE(FindComLibrary(testcom::CLSID_Beta, found));
    // The stored path uses backslashes, whatever separators the folder was given in.
    EXPECT_TRUE(found.endsWith(QStringLiteral("sub\\one.ocx"))) << found.toStdString();
    EXPECT_EQ(TagOf(CreateComObjectByClassID(testcom::CLSID_Beta)), QStringLiteral("B.Beta"));
}

TEST(KsComObj, ErrorsCarryTheLoaderTexts)
{
    testkit::TempDir dir;
    const QString noEntry = CopyLibrary(dir, UPDATER_TESTCOM_NOENTRY, QStringLiteral("noentry.dll"));
    const QString served = CopyLibrary(dir, UPDATER_TESTCOM_A, QStringLiteral("served.dll"));
    TUnloadGuard unloadNoEntry{noEntry}, unloadServed{served};
    const QString gamma = GUIDToString(testcom::CLSID_Gamma);
    // Every creation failure from a library ends with two carriage returns, this header, the
    // library path, then "\rКласс: " and the class id.
    const QString tail = QStringLiteral("\r\rОшибка при создании COM-объекта:\rБиблиотека: ");

    // An unknown class name: the name as the caller wrote it.
    try {
        // Neither library is registered in this test; CreateComObjectFromLibrary below takes the
        // file path directly.
        CreateComObjectByName(QStringLiteral("KsTest.Delta"));
        FAIL() << "no error";
    } catch (const errors::EComError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Класс KsTest.Delta не зарегистрирован."));
    }
    // An unknown class id: its registry text form.
    try {
        // The first three arguments are the 32-bit and two 16-bit groups, the last eight are the
        // bytes, which print as the last two groups.
        CreateComObjectByClassID(MakeGUID(0xABCDEF01, 0x2345, 0x6789, 0xAB, 0xCD, 0xEF, 0, 1, 2, 3, 4));
        FAIL() << "no error";
    } catch (const errors::EComError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Класс {ABCDEF01-2345-6789-ABCD-EF0001020304} не зарегистрирован."));
    }
    // A library without DllGetClassObject: the loader's message and the tail.
    try {
        CreateComObjectFromLibrary(testcom::CLSID_Alpha, noEntry);
        FAIL() << "no error";
    } catch (const errors::EOSError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("DllGetClassObject"))) << e.what();
        EXPECT_TRUE(
            e.Message().endsWith(tail + noEntry + QStringLiteral("\rКласс: ") + GUIDToString(testcom::CLSID_Alpha)))
            << e.what();
    }
    // A class the library's factory refuses.
    try {
        CreateComObjectFromLibrary(testcom::CLSID_Gamma, served);
        FAIL() << "no error";
    } catch (const errors::EComError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Не найдена подходящая class factory. Возможно, класс неправильно "
                                 "зарегистрирован")
                      + tail + served + QStringLiteral("\rКласс: ") + gamma);
        EXPECT_EQ(e.ErrorCode(), hr::ClassNotAvailable);
    }
    // A file that is missing.
    try {
        CreateComObjectFromLibrary(testcom::CLSID_Alpha, dir.File(QStringLiteral("missing.dll")));
        FAIL() << "no error";
    } catch (const errors::EOSError& e) {
        // A missing file gives an OS error whose code counts as not-found.
        EXPECT_TRUE(platform::TOsError{e.ErrorCode()}.IsNotFound()) << e.ErrorCode();
    }
}

TEST(Guid, RegistryTextFormRoundTrips)
{
    const TGUID g = MakeGUID(0xDD4EDEFA, 0x9DFF, 0x4A53, 0x99, 0x3D, 0x81, 0xDF, 0x64, 0xC1, 0xEB, 0xA9);
    EXPECT_EQ(GUIDToString(g), QStringLiteral("{DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}"));
    EXPECT_EQ(platform::StringToGUID(QStringLiteral("{dd4edefa-9dff-4a53-993d-81df64c1eba9}")), g);
    TGUID out;
    // Rejected forms: no braces, a non-hex digit, a wrong separator and the empty string.
    for (const char* bad : {"DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9", "{DD4EDEFA-9DFF-4A53-993D-81DF64C1EBAZ}",
                            "{DD4EDEFA+9DFF-4A53-993D-81DF64C1EBA9}", ""})
        EXPECT_FALSE(platform::TryStringToGUID(QString::fromLatin1(bad), out)) << bad;
}
