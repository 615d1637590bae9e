// Linux starts ELF images and "#!" scripts; a Windows image is foreign here.
#include "platform/ProgramFormat.h"

#include <gtest/gtest.h>

namespace {

using platform::TProgramFormat;

TEST(ProgramFormatLinux, ElfAndScriptsStartAndWindowsImagesDoNot)
{
    const std::pair<TProgramFormat, bool> cases[] = {
        {TProgramFormat::Elf, true},
        {TProgramFormat::Script, true},
        {TProgramFormat::WindowsPe, false},
        {TProgramFormat::Unknown, false},
    };
    for (const auto& [format, startable] : cases)
        EXPECT_EQ(platform::IsStartableProgram(format), startable) << int(format);
}

} // namespace
