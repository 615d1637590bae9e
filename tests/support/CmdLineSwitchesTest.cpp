/*
 * Tests the process-wide list of command-line switches: case-blind lookup, values split at the
 * first colon, removal of bare switches, and quoting the list into one string and parsing it back.
 * A separate test starts a helper program to check that switches read before the Qt application
 * object exists are the real arguments.
 */
#include "support/CmdLineSwitches.h"

#include "testkit/ScopedCmdLineSwitches.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using support::GetSwitchValue;
using support::HasSwitch;

class CmdLineSwitchesTest : public ::testing::Test {
protected:
    // Every test replaces the switch list with SetCmdLineSwitches while this member is alive.
    const testkit::TScopedCmdLineSwitches FSwitches;
};

TEST_F(CmdLineSwitchesTest, LookupsIgnoreCaseAndSplitAtTheFirstColon)
{
    support::SetCmdLineSwitches({"/updatekind:4", "/UPDATEMODE", "/INI:C:\\a:b.ini", "/ROOTPROCESS:"});
    struct Case {
        const char* name;
        bool has;
        const char* value;
    };
    // "/INI:C:\a:b.ini" splits only at its first colon, so the value keeps "C:\a:b.ini". A switch
    // given with no value, or with an empty one, reports "" and not the default "x". "/UPDATE"
    // does not match the longer "/UPDATEKIND", and "updatekind" without the slash is not found, so
    // the whole name, slash included, must match.
    const Case cases[] = {
        {"/UPDATEKIND", true, "4"},    {"/UpdateKind", true, "4"}, {"/UPDATEMODE", true, ""},
        {"/INI", true, "C:\\a:b.ini"}, {"/ROOTPROCESS", true, ""}, {"/UPDATE", false, "x"},
        {"/PREFIX", false, "x"},       {"updatekind", false, "x"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(HasSwitch(name), c.has) << c.name;
        EXPECT_EQ(GetSwitchValue(name, QStringLiteral("x")), QString::fromUtf8(c.value)) << c.name;
    }
}

TEST_F(CmdLineSwitchesTest, FirstOccurrenceGivesTheValue)
{
    support::SetCmdLineSwitches({"/PREFIX:A", "/prefix:B"});
    EXPECT_EQ(GetSwitchValue(QStringLiteral("/PREFIX")), QStringLiteral("A"));
}

TEST_F(CmdLineSwitchesTest, RemoveSwitchKeepsValuedArguments)
{
    // Only the bare "/UPDATEMODE" entries go, whatever their case; "/updatemode:1" carries a value
    // and stays. Removing a switch that is absent changes nothing.
    support::SetCmdLineSwitches({"/UPDATEMODE", "/INI:x.ini", "/updatemode:1", "/updatemode", "/CACHE"});
    support::RemoveSwitch(QStringLiteral("/UpdateMode"));
    EXPECT_EQ(support::CmdLineSwitches(), QStringList({"/INI:x.ini", "/updatemode:1", "/CACHE"}));
    support::RemoveSwitch(QStringLiteral("/ABSENT"));
    EXPECT_EQ(support::CmdLineSwitches().size(), 3);
}

TEST_F(CmdLineSwitchesTest, SwitchesTextQuotesAndParsesBack)
{
    struct Case {
        QStringList arguments;
        const char* text;
    };
    // An argument is quoted when it holds a space or tab or a quote, or is empty, and a quote
    // inside it is doubled: x"y becomes "x""y". Plain arguments, Cyrillic ones included, stay
    // bare.
    const Case cases[] = {
        {{}, ""},
        {{"/UPDATEMODE", "/UPDATEKIND:4"}, "/UPDATEMODE /UPDATEKIND:4"},
        {{"/UPDATESHAREPATH:\\\\srv\\My Share", "/INI:a.ini"}, "\"/UPDATESHAREPATH:\\\\srv\\My Share\" /INI:a.ini"},
        {{"/REGNAME:say \"hi\"", "x\"y"}, "\"/REGNAME:say \"\"hi\"\"\" \"x\"\"y\""},
        {{"tab\there", ""}, "\"tab\there\" \"\""},
        {{"/PREFIX:Кириллица"}, "/PREFIX:Кириллица"},
    };
    for (const Case& c : cases) {
        support::SetCmdLineSwitches(c.arguments);
        const QString text = support::GetSwitchesText();
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(support::ParseCommandLine(text), c.arguments) << c.text;
    }
}

TEST_F(CmdLineSwitchesTest, ParseCommandLine)
{
    struct Case {
        const char* text;
        QStringList arguments;
    };
    // Quotes may open in the middle of an argument and are dropped ("/P:\"a b\"c" gives "/P:a
    // bc"), an unclosed quote runs to the end, and a pair of quotes gives an empty argument.
    const Case cases[] = {
        {"  a   b\t c  ", {"a", "b", "c"}},
        {"\"C:\\Program Files\\x.exe\" /A", {"C:\\Program Files\\x.exe", "/A"}},
        {"/P:\"a b\"c", {"/P:a bc"}},
        {"\"unterminated text", {"unterminated text"}},
        {"\"\" x", {"", "x"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::ParseCommandLine(QString::fromUtf8(c.text)), c.arguments) << c.text;
}

TEST(AppendWithSep, Table)
{
    struct Case {
        const char* s;
        const char* part;
        const char* result;
    };
    // The separator goes in only when both sides are non-empty.
    const Case cases[] = {{"", "b", "b"}, {"a", "b", "a b"}, {"a", "", "a"}, {"", "", ""}};
    for (const Case& c : cases) {
        QString s = QString::fromUtf8(c.s);
        support::AppendWithSep(s, QString::fromUtf8(c.part), QStringLiteral(" "));
        EXPECT_EQ(s, QString::fromUtf8(c.result)) << c.s << "|" << c.part;
    }
}

} // namespace

namespace {

// A program that reads its switches before its application object exists
// still sees its real arguments, then and afterwards, and so its run mode.
TEST(CmdLineSwitchesProcess, ReadBeforeTheApplicationObjectGivesTheRealArguments)
{
    QProcess probe;
    // The probe's path comes from the UPDATER_SWITCHES_PROBE_PATH macro; it prints its switches
    // before and after making its application object, then the mode they select.
    probe.start(QStringLiteral(UPDATER_SWITCHES_PROBE_PATH), {"/UPDATEMODE", "/INI:my file.ini", "/PREFIX:Я"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0);
    // Standard output is in text mode on Windows: lines end in "\r\n" there.
    const QString out = QString::fromUtf8(probe.readAllStandardOutput()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(out,
              QStringLiteral("before: /UPDATEMODE \"/INI:my file.ini\" /PREFIX:Я\n"
                             "after: /UPDATEMODE \"/INI:my file.ini\" /PREFIX:Я\n"
                             "mode: update\n"));
}

} // namespace
