// The type library text of a library of COM classes (platform/ComTypeLib.h):
// what the parser takes and what it refuses. Reading it from real library
// files is tested with the loader (tests/support/KsComObjTest.cpp).
#include "platform/ComAbi.h"
#include "platform/ComTypeLib.h"
#include "platform/PlatformErrors.h"

#include <gtest/gtest.h>

TEST(ComTypeLib, TextGivesTheLibraryNameAndItsCoClassesInOrder)
{
    // Lines starting with # are skipped, as are blank lines, CRLF endings and leading spaces;
    // class ids are read in either case.
    const platform::TTypeLibInfo info = platform::ParseTypeLibText(
        "# written by hand\r\nlibrary KsTest\r\n\r\n  coclass Beta {0c4a9e51-7f22-4d3b-8e61-5a1093c72d02}\r\n"
        "coclass Alpha {0C4A9E51-7F22-4D3B-8E61-5A1093C72D01}",
        QStringLiteral("lib.dll"));
    EXPECT_EQ(info.Name, QStringLiteral("KsTest"));
    ASSERT_EQ(info.CoClasses.size(), 2u);
    EXPECT_EQ(info.CoClasses[0].Name, QStringLiteral("Beta"));
    // GUIDToString writes the id in uppercase even though the text gave it in lowercase.
    EXPECT_EQ(platform::GUIDToString(info.CoClasses[0].ClassId),
              QStringLiteral("{0C4A9E51-7F22-4D3B-8E61-5A1093C72D02}"));
    // The classes keep the order of the text, not the order of their names.
    EXPECT_EQ(info.CoClasses[1].Name, QStringLiteral("Alpha"));
}

// Each case must raise EComError with TypeLibInvalidData, and its message must start with the file
// name given and contain the listed reason.
TEST(ComTypeLib, MalformedTextIsInvalidData)
{
    const struct {
        const char* Text;
        const char* Why;
    } cases[] = {
        {"", "no library name"},
        {"coclass Alpha {0C4A9E51-7F22-4D3B-8E61-5A1093C72D01}", "no library name"},
        {"library A\nlibrary B", "unexpected line 'library B'"},
        {"library A B", "unexpected line 'library A B'"},
        {"library A\ncoclass Alpha 0C4A9E51-7F22-4D3B-8E61-5A1093C72D01", "bad class id"},
        {"library A\ncoclass Alpha", "unexpected line 'coclass Alpha'"},
        {"library A\ninterface IAlpha {0C4A9E51-7F22-4D3B-8E61-5A1093C72D01}", "unexpected line"},
    };
    for (const auto& c : cases) {
        try {
            platform::ParseTypeLibText(c.Text, QStringLiteral("lib.dll"));
            ADD_FAILURE() << "no error for: " << c.Text;
        } catch (const errors::EComError& e) {
            EXPECT_EQ(e.ErrorCode(), platform::hr::TypeLibInvalidData) << c.Text;
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error reading type library 'lib.dll': "))) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Why))) << e.what();
        }
    }
}
