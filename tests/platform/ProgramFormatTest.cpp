/*
 * Checks ProgramFormatOf on the first bytes of a file. The four-byte ELF mark, "#!" and upper-case
 * "MZ" are recognised. A three-byte ELF prefix, lower-case "mz", other text and empty input are
 * Unknown. kProgramHeadSize is pinned at 4, enough for the longest of these marks.
 */
#include "platform/ProgramFormat.h"

#include <gtest/gtest.h>

namespace {

using platform::TProgramFormat;

TEST(ProgramFormat, ByTheFirstBytes)
{
    struct Case {
        const char* name;
        QByteArray head;
        TProgramFormat format;
    };
    const Case cases[] = {
        {"elf", QByteArray("\177ELF", 4), TProgramFormat::Elf},
        {"elf, longer", QByteArray("\177ELF\x02\x01", 6), TProgramFormat::Elf},
        {"elf, cut short", QByteArray("\177EL", 3), TProgramFormat::Unknown},
        {"script", "#!/bin/sh\n", TProgramFormat::Script},
        {"bare #!", "#!", TProgramFormat::Script},
        {"pe", QByteArray("MZ\x90\0", 4), TProgramFormat::WindowsPe},
        {"lower-case mz", "mz..", TProgramFormat::Unknown},
        {"text", "hello", TProgramFormat::Unknown},
        {"one byte", "M", TProgramFormat::Unknown},
        {"empty", "", TProgramFormat::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ProgramFormatOf(c.head), c.format) << c.name;
    EXPECT_EQ(platform::kProgramHeadSize, 4);
}

} // namespace
