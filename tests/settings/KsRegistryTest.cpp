// TKsRegistry on a temporary registry folder.
#include "settings/KsRegistry.h"

#include "testkit/ScopedRegistry.h"
#include "testkit/TempDir.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

using namespace settings;
using support::DateTime;

namespace {

// Each test gets a temporary registry folder in FDir and a TKsRegistry rooted at
// \Software\Tesmar\Ks with section Sect, so its values land under
// HKEY_CURRENT_USER\Software\Tesmar\Ks\Sect; FDir is declared first, so it exists before FReg is
// built and outlives it.
class KsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FReg.SetRootSection("\\Software\\Tesmar\\Ks");
        FReg.SetSection("Sect");
    }

    // Returns the stored text of one hive from the temporary folder: only the exact name
    // HKEY_LOCAL_MACHINE selects the machine hive, and any other string gives the current user's.
    QString HiveText(const char* hive = "HKEY_CURRENT_USER") const
    {
        return FDir.StoredText(QByteArray(hive) == "HKEY_LOCAL_MACHINE" ? platform::RegRoot::LocalMachine
                                                                     : platform::RegRoot::CurrentUser);
    }

    const testkit::TScopedRegistry FDir;
    TKsRegistry FReg;
};

TEST_F(KsRegistryTest, DefaultsAndProperties)
{
    TKsRegistry reg;
    EXPECT_EQ(reg.RootSection(), "\\Software\\");
    EXPECT_EQ(reg.Section(), "");
    EXPECT_EQ(reg.TypeSection(), tHKEY_CURRENT_USER);
    EXPECT_EQ(reg.TypeAccess(), tKEY_ALL_ACCESS);
    // The raw root key and access mask are the Windows registry's own constants for the
    // current-user hive and full access, so each enum setter below is checked against what reaches
    // the registry layer.
    EXPECT_EQ(reg.Reg().RootKey(), 0x80000001u);
    EXPECT_EQ(reg.Reg().Access(), 0xF003Fu);

    const std::pair<const char*, const char*> roots[] = {
        {"Software\\X", "Software\\X\\"}, {"", ""}, {"\\A\\", "\\A\\"}};
    for (const auto& [given, stored] : roots) {
        reg.SetRootSection(given);
        EXPECT_EQ(reg.RootSection(), stored);
    }

    reg.SetTypeSection(tHKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.Reg().RootKey(), 0x80000002u);
    reg.SetTypeAccess(tKEY_READ);
    EXPECT_EQ(reg.Reg().Access(), 0x20019u);
    reg.SetTypeAccess(tKEY_WRITE);
    EXPECT_EQ(reg.Reg().Access(), 0x20006u);
    reg.SetTypeAccess(tKEY_ALL_ACCESS);
    EXPECT_EQ(reg.Reg().Access(), 0xF003Fu);

    auto sectioned = TKsRegistry::CreateSection("Updater");
    EXPECT_EQ(sectioned->Section(), "Updater");
    EXPECT_EQ(sectioned->parent(), nullptr);

    // A registry given a QObject owner is deleted with that owner, which the QPointer sees as
    // null; CreateSection gives one with no owner.
    auto* owner = new QObject;
    QPointer<TKsRegistry> owned = new TKsRegistry(owner);
    delete owner;
    EXPECT_TRUE(owned.isNull());
}

TEST_F(KsRegistryTest, SectionRules)
{
    // An empty argument keeps the current section, EMPTY in any letter case clears it, and any
    // other text, Empty2 included, replaces it.
    const std::pair<const char*, const char*> cases[] = {
        {"", "Sect"}, {"EMPTY", ""}, {"empty", ""}, {"Other", "Other"}, {"Empty2", "Empty2"}};
    for (const auto& [argument, result] : cases) {
        FReg.SetSection("Sect");
        FReg.SetSectionWithRules(argument);
        EXPECT_EQ(FReg.Section(), result) << argument;
    }
}

struct FormatCase {
    const char* title;
    std::function<void(TKsRegistry&)> write;
    const char* line;
    std::function<void(TKsRegistry&)> check;
};

TEST_F(KsRegistryTest, StoredValueFormats)
{
    const DateTime when = DateTime::FromComponents(2025, 10, 7, 18, 0);
    // Integers and bools are stored as dwords, a negative integer in two's complement; strings
    // double each backslash; expand strings are hex(2) byte lists; floats, date-times, dates,
    // times and currency take eight bytes each; binary data is stored as its own bytes.
    const FormatCase cases[] = {
        {"integer", [](TKsRegistry& r) { r.WriteInteger("I", -5); }, "\"I\"=dword:fffffffb",
         [](TKsRegistry& r) { EXPECT_EQ(r.ReadInteger("I"), -5); }},
        {"bool", [](TKsRegistry& r) { r.WriteBool("B", true); }, "\"B\"=dword:00000001",
         [](TKsRegistry& r) { EXPECT_TRUE(r.ReadBool("B")); }},
        {"string", [](TKsRegistry& r) { r.WriteString("S", "\\\\srv\\share"); }, "\"S\"=\"\\\\\\\\srv\\\\share\"",
         [](TKsRegistry& r) { EXPECT_EQ(r.ReadString("S"), "\\\\srv\\share"); }},
        {"expand string", [](TKsRegistry& r) { r.WriteExpandString("E", "%A%"); },
         "\"E\"=hex(2):25,00,41,00,25,00,00,00", [](TKsRegistry& r) { EXPECT_EQ(r.ReadString("E"), "%A%"); }},
        {"float", [](TKsRegistry& r) { r.WriteFloat("F", 1.5); }, "\"F\"=hex:00,00,00,00,00,00,f8,3f",
         [](TKsRegistry& r) { EXPECT_EQ(r.ReadFloat("F"), 1.5); }},
        {"date-time", [&](TKsRegistry& r) { r.WriteDateTime("DT", when); }, "\"DT\"=hex:00,00,00,00,38,6e,e6,40",
         [&](TKsRegistry& r) { EXPECT_EQ(r.ReadDateTime("DT"), when); }},
        {"date", [&](TKsRegistry& r) { r.WriteDate("D", when.DatePart()); }, "\"D\"=hex:00,00,00,00,20,6e,e6,40",
         [&](TKsRegistry& r) { EXPECT_EQ(r.ReadDate("D"), when.DatePart()); }},
        {"time", [&](TKsRegistry& r) { r.WriteTime("T", when.TimePart()); }, "\"T\"=hex:00,00,00,00,00,00,e8,3f",
         [&](TKsRegistry& r) { EXPECT_EQ(r.ReadTime("T"), when.TimePart()); }},
        {"currency", [](TKsRegistry& r) { r.WriteCurrency("C", 12345); }, "\"C\"=hex:39,30,00,00,00,00,00,00",
         [](TKsRegistry& r) { EXPECT_EQ(r.ReadCurrency("C"), 12345); }},
        {"binary", [](TKsRegistry& r) { r.WriteBinaryData("Bin", "\x01\xfe", 2); }, "\"Bin\"=hex:01,fe",
         [](TKsRegistry& r) {
             char buf[4] = {};
             EXPECT_EQ(r.ReadBinaryData("Bin", buf, sizeof buf), 2);
             EXPECT_EQ(QByteArray(buf, 2), QByteArray("\x01\xfe"));
         }},
    };
    // Each case writes and then reads on the same object: a write leaves no key open, while a read
    // opens the key and keeps it open, which the DeleteValue steps later rely on.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.title);
        c.write(FReg);
        EXPECT_FALSE(FReg.Reg().HasCurrentKey()) << "a write closes the key";
        c.check(FReg);
        EXPECT_TRUE(FReg.Reg().HasCurrentKey()) << "a read leaves the key open";
        EXPECT_TRUE(HiveText().contains("[HKEY_CURRENT_USER\\Software\\Tesmar\\Ks\\Sect]\n"));
        EXPECT_TRUE(HiveText().contains(QString::fromUtf8(c.line) + '\n')) << HiveText().toStdString();
    }
}

// The whole part counts days from DateTime(), which is 0, and the fraction is the time of day:
// 18:00 adds .75 and one millisecond adds 1/86400000. Before day 0 the fraction stays a positive
// time, so 06:00 on the day before gives -1.25 (day -1, time .25), not the -0.75 of a straight
// count.
TEST_F(KsRegistryTest, DaysSinceTheZeroDate)
{
    const std::pair<DateTime, double> cases[] = {
        {DateTime(), 0.0},
        {DateTime::FromComponents(1900, 1, 1), 2.0},
        {DateTime::FromComponents(1899, 12, 29, 6, 0), -1.25},
        {DateTime::FromComponents(2025, 10, 7, 18, 0), 45937.75},
        {DateTime::FromComponents(2025, 10, 7, 0, 0, 0, 1), 45937.0 + 1.0 / 86400000},
    };
    for (const auto& [value, days] : cases) {
        EXPECT_DOUBLE_EQ(TKsRegistry::DateTimeToDays(value), days) << value.ToString().toStdString();
        EXPECT_EQ(TKsRegistry::DaysToDateTime(days), value) << days;
    }
}

TEST_F(KsRegistryTest, ReadsWithDefaultAndStrictReads)
{
    // A read with a default creates the missing section key, empty, and returns the default.
    EXPECT_FALSE(FReg.Reg().KeyExists("\\Software\\Tesmar\\Ks\\Sect"));
    EXPECT_EQ(FReg.ReadInteger("Missing", 7), 7);
    EXPECT_TRUE(FReg.Reg().KeyExists("\\Software\\Tesmar\\Ks\\Sect")) << "the empty key is created";
    EXPECT_EQ(FReg.ReadString("Missing", "d"), "d");
    EXPECT_TRUE(FReg.ReadBool("Missing", true));

    // Without a default, a missing value throws the general errors::Exception naming the value and
    // the full path; ERegistryError is caught first so that this more specific type fails the
    // test.
    try {
        FReg.ReadInteger("Missing");
        ADD_FAILURE() << "no error";
    } catch (const platform::ERegistryError&) {
        ADD_FAILURE() << "the general error is expected";
    } catch (const errors::Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "Parameter Missing not found in the registry, the path: HKEY_CURRENT_USER\\Software\\Tesmar\\Ks\\Sect");
    }

    // Any non-zero DWORD reads as true; another type is the registry's error.
    FReg.WriteInteger("Five", 5);
    EXPECT_TRUE(FReg.ReadBool("Five"));
    EXPECT_TRUE(FReg.ReadBool("Five", false));
    FReg.WriteString("Text", "x");
    // A default does not cover a type mismatch: a string read as an integer, or a dword read as a
    // float, still throws ERegistryError.
    EXPECT_THROW(FReg.ReadInteger("Text", 3), platform::ERegistryError);
    EXPECT_THROW(FReg.ReadFloat("Five"), platform::ERegistryError);

    // Values and keys go away.
    FReg.WriteInteger("Five", 5);
    // WriteInteger has just closed the key, so DeleteValue finds none open and returns false;
    // ValueExists opens it again, and only then does the delete succeed. DeleteKey then removes
    // the whole Sect key.
    EXPECT_FALSE(FReg.DeleteValue("Five")) << "no key open after a write";
    EXPECT_TRUE(FReg.ValueExists("Five"));
    EXPECT_TRUE(FReg.DeleteValue("Five"));
    EXPECT_FALSE(FReg.ValueExists("Five"));
    EXPECT_TRUE(FReg.DeleteKey());
    EXPECT_FALSE(FReg.Reg().KeyExists("\\Software\\Tesmar\\Ks\\Sect"));
}

TEST_F(KsRegistryTest, OpenAndAccessFailures)
{
    FReg.WriteInteger("N", 1);
    const QString before = HiveText();

    // With read access a read works, but a write throws ERegistryAccessError, closes the key as a
    // successful write does, and leaves the hive file unchanged; full access is then restored so
    // the next steps can open keys.
    FReg.SetTypeAccess(tKEY_READ);
    EXPECT_EQ(FReg.ReadInteger("N"), 1);
    EXPECT_THROW(FReg.WriteInteger("N", 2), platform::ERegistryAccessError);
    EXPECT_FALSE(FReg.Reg().HasCurrentKey()) << "a failed write closes the key too";
    EXPECT_EQ(HiveText(), before);
    FReg.SetTypeAccess(tKEY_ALL_ACCESS);

    // A section that starts with a backslash is joined onto the root as given, so the expected
    // message shows a doubled backslash before Bad and two spaces after "path:".
    FReg.SetSection("\\Bad");
    try {
        FReg.Open();
        ADD_FAILURE() << "no error";
    } catch (const errors::Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "Impossible to open section in the registry, the path:  HKEY_CURRENT_USER\\Software\\Tesmar\\Ks\\\\Bad");
    }


    // The machine hive is its own file.
    TKsRegistry machine;
    // A fresh object keeps the default root \Software\, so the value goes to Software\M in the
    // machine hive's own file and never appears in the current user's text.
    machine.SetTypeSection(tHKEY_LOCAL_MACHINE);
    machine.SetSection("M");
    machine.WriteString("Where", "machine");
    EXPECT_TRUE(HiveText("HKEY_LOCAL_MACHINE").contains("[HKEY_LOCAL_MACHINE\\Software\\M]\n\"Where\"=\"machine\"\n"));
    EXPECT_FALSE(HiveText().contains("machine"));
}

// The Linux store's own file (the system's registry has none): a hive file
// that cannot be read cannot open the key either.
using KsRegistryLinuxOnlyTest = KsRegistryTest;

TEST_F(KsRegistryLinuxOnlyTest, ADamagedStoreFileCannotOpenTheKey)
{
    FReg.SetSection("Sect");
    FDir.Write("HKEY_CURRENT_USER.reg", "not a registry file\n");
    try {
        FReg.ReadInteger("N", 0);
        ADD_FAILURE() << "no error";
    } catch (const platform::ERegistryError& e) {
        ADD_FAILURE() << "the general error is expected: " << e.Message().toStdString();
    } catch (const errors::Exception& e) {
        const QString message = e.Message();
        EXPECT_TRUE(message.startsWith(
            "Impossible to open section in the registry, the path:  HKEY_CURRENT_USER\\Software\\Tesmar\\Ks\\Sect\r\n"))
            << message.toStdString();
        EXPECT_TRUE(message.contains("HKEY_CURRENT_USER.reg, line 1")) << "the damaged file and line are named";
    }
}

} // namespace
