// RegisterClientLibraries against real library files in a temporary program
// folder: the LibPath entries of the connection settings, the "*.ocx"
// default, and entries that lead out of the program's folder.
#include "server/ClientLibraries.h"

#include "platform/Guid.h"
#include "support/KsComObj.h"
#include "testkit/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace server;

namespace {

// The class "KsTest.Alpha" of the test libraries.
const platform::TGUID Alpha = platform::StringToGUID(QStringLiteral("{0C4A9E51-7F22-4D3B-8E61-5A1093C72D01}"));

QString Install(const testkit::TempDir& dir, const QString& name)
{
    const QString path = dir.Write(name, {});
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(QStringLiteral(UPDATER_TESTCOM_A), path));
    return path;
}

QString RegisteredFile()
{
    QString file;
    support::FindComLibrary(Alpha, file);
    return file;
}

} // namespace

TEST(ClientLibraries, LibPathIsSplitAtSemicolonsAndBlanksWithQuotesGrouping)
{
    EXPECT_EQ(SplitLibPath(QStringLiteral("  a.ocx;b\\*.dll  \"c d\\*.ocx\";;e ")),
              (QStringList{"a.ocx", "b\\*.dll", "c d\\*.ocx", "e"}));
    EXPECT_TRUE(SplitLibPath(QStringLiteral("  ")).isEmpty());
}

TEST(ClientLibraries, RegistersTheLibPathEntriesOrTheOcxFilesOfTheProgramFolder)
{
    testkit::TempDir program, outside;
    Install(program, "one.ocx");
    Install(program, "sp ace/lib.dll");
    const QString escaped = Install(outside, "evil.dll");

    // No settings file: the "*.ocx" files of the program's folder.
    RegisterClientLibraries(program.File("missing.ini"), program.Path());
    EXPECT_TRUE(RegisteredFile().endsWith(QStringLiteral("one.ocx"))) << RegisteredFile().toStdString();

    // LibPath: a quoted entry with a blank; entries leading out of the
    // program's folder are skipped.
    const QString ini = program.Write("Zuv2Clnt.ini",
                                      "[COMMON]\nLibPath=\"sp ace/*.dll\";../"
                                          + QFileInfo(outside.Path()).fileName().toUtf8() + "/*.dll "
                                          + outside.Path().toUtf8() + "/*.dll\n");
    RegisterClientLibraries(ini, program.Path());
    // The outside entries come last: registered, they would have won.
    EXPECT_TRUE(RegisteredFile().endsWith(QStringLiteral("sp ace\\lib.dll"))) << RegisteredFile().toStdString();
    EXPECT_FALSE(RegisteredFile().contains(QStringLiteral("evil"))) << escaped.toStdString();
}
