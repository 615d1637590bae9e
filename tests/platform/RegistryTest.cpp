// The registry on a temporary folder: the stored text, names, keys, access,
// damaged files and two processes writing at once.
#include "platform/RegHive.h"
#include "platform/Registry.h"

#include "testkit/ScopedRegistry.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace platform;

namespace {

// Each test gets its own registry store through FDir. HiveText returns the stored text FDir
// reports, and HivePath the current-user hive file, for tests that edit or remove that file
// directly.
class RegistryTest : public ::testing::Test {
protected:
    QString HiveText() const { return FDir.StoredText(); }
    QString HivePath() const { return FDir.File(QStringLiteral("HKEY_CURRENT_USER.reg")); }

    const testkit::TScopedRegistry FDir;
};

// Turns a QString into text that gtest can print after a failed expectation.
std::string Text(const QString& s) { return s.toStdString(); }

// write sets one value through the open key, line is the exact line expected in the stored text,
// and check reads the value back through the same TRegistry.
struct FormatCase {
    const char* title;
    std::function<void(TRegistry&)> write;
    const char* line; // as it stands in the file
    std::function<void(const TRegistry&)> check;
};

TEST_F(RegistryTest, ValueFormatsRoundTripAndReadAsExportText)
{
    // Worked encodings: -2 is stored as its 32-bit two's complement, fffffffe. 1.5 is the
    // little-endian double 0x3FF8000000000000. Currency 12345 is 0x3039 as eight little-endian
    // bytes. Text with a line break cannot stand in quotes, so it is written as hex(1) UTF-16LE
    // with a two-byte terminator.
    const FormatCase cases[] = {
        {"dword", [](TRegistry& r) { r.WriteInteger("Count", 10); }, "\"Count\"=dword:0000000a",
         [](const TRegistry& r) { EXPECT_EQ(r.ReadInteger("Count"), 10); }},
        {"negative dword", [](TRegistry& r) { r.WriteInteger("Neg", -2); }, "\"Neg\"=dword:fffffffe",
         [](const TRegistry& r) { EXPECT_EQ(r.ReadInteger("Neg"), -2); }},
        {"bool", [](TRegistry& r) { r.WriteBool("On", true); }, "\"On\"=dword:00000001",
         [](const TRegistry& r) { EXPECT_TRUE(r.ReadBool("On")); }},
        {"string escapes", [](TRegistry& r) { r.WriteString("Path", "C:\\Temp\\\"q\""); },
         "\"Path\"=\"C:\\\\Temp\\\\\\\"q\\\"\"",
         [](const TRegistry& r) { EXPECT_EQ(r.ReadString("Path"), "C:\\Temp\\\"q\""); }},
        {"russian text", [](TRegistry& r) { r.WriteString("Имя", QStringLiteral("Общая папка")); },
         "\"Имя\"=\"Общая папка\"",
         [](const TRegistry& r) { EXPECT_EQ(r.ReadString("имя"), QStringLiteral("Общая папка")); }},
        {"default value", [](TRegistry& r) { r.WriteString("", "d"); }, "@=\"d\"",
         [](const TRegistry& r) { EXPECT_EQ(r.ReadString(""), "d"); }},
        {"line break as hex(1)", [](TRegistry& r) { r.WriteString("Two", "a\r\nb"); },
         "\"Two\"=hex(1):61,00,0d,00,0a,00,62,00,00,00",
         [](const TRegistry& r) { EXPECT_EQ(r.ReadString("Two"), "a\r\nb"); }},
        {"expand string", [](TRegistry& r) { r.WriteExpandString("Exp", "%TMP%"); },
         "\"Exp\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00",
         [](const TRegistry& r) {
             EXPECT_EQ(r.ReadString("Exp"), "%TMP%");
             // The expand string reads back unexpanded and keeps its own data type.
             EXPECT_EQ(r.GetDataType("Exp"), rdExpandString);
         }},
        {"binary", [](TRegistry& r) { r.WriteBinaryData("Bin", "\x01\x02\xff", 3); }, "\"Bin\"=hex:01,02,ff",
         [](const TRegistry& r) {
             char buf[8] = {};
             // The buffer is larger than the data, and the count returned is the number of bytes
             // actually stored.
             EXPECT_EQ(r.ReadBinaryData("Bin", buf, sizeof buf), 3);
             EXPECT_EQ(QByteArray(buf, 3), QByteArray("\x01\x02\xff"));
         }},
        {"float", [](TRegistry& r) { r.WriteFloat("F", 1.5); }, "\"F\"=hex:00,00,00,00,00,00,f8,3f",
         [](const TRegistry& r) { EXPECT_EQ(r.ReadFloat("F"), 1.5); }},
        {"currency", [](TRegistry& r) { r.WriteCurrency("C", 12345); }, "\"C\"=hex:39,30,00,00,00,00,00,00",
         [](const TRegistry& r) { EXPECT_EQ(r.ReadCurrency("C"), 12345); }},
        {"empty binary", [](TRegistry& r) { r.WriteBinaryData("E", "", 0); },
         "\"E\"=hex:", [](const TRegistry& r) { EXPECT_EQ(r.ReadBinary("E"), QByteArray()); }},
    };
    // All cases write into this one key, so after the loop it holds one value per case, as counted
    // below.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Test", true));
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.title);
        c.write(reg);
        c.check(reg);
        // The stored text is read after every write, so each write must already be in it. It must
        // sit under the header and the key name as opened, without a leading backslash.
        const QString text = HiveText();
        EXPECT_TRUE(text.startsWith("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Test]\n"))
            << Text(text);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.line) + '\n')) << Text(text);
    }
    // The text alone gives back every value: parse it afresh.
    const reg::Key hive = reg::ParseRegText(HiveText().toUtf8(), "HKEY_CURRENT_USER");
    // Looking up lower-case names finds the key and values that were written in mixed case.
    const reg::Key* key = hive.Find({"software", "test"});
    ASSERT_TRUE(key);
    ASSERT_EQ(key->values.size(), std::size(cases));
    // The dword 10 is kept as four little-endian bytes.
    EXPECT_EQ(key->FindValue("count")->data, QByteArray("\x0a\0\0\0", 4));
    EXPECT_EQ(reg::RegDataToString(key->FindValue("path")->data), "C:\\Temp\\\"q\"");
    EXPECT_EQ(key->FindValue("exp")->type, reg::kRegExpandSz);
}

TEST_F(RegistryTest, LongHexWrapsAndReadsBack)
{
    QByteArray data;
    // 200 bytes make about 600 characters of hex, far past one 80-character line.
    for (int i = 0; i < 200; ++i)
        data.append(static_cast<char>(i));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Wrap", true));
    reg.WriteBinaryData("Big", data.constData(), data.size());
    for (const QString& line : HiveText().split('\n'))
        EXPECT_LE(line.size(), 80) << Text(line);
    // A wrapped line ends in a comma and a backslash and continues on a line indented by two
    // spaces. Parsing joins the lines back into the same 200 bytes.
    EXPECT_TRUE(HiveText().contains(",\\\n  "));
    const reg::Key hive = reg::ParseRegText(HiveText().toUtf8(), "HKEY_CURRENT_USER");
    EXPECT_EQ(hive.Find({"Software", "Wrap"})->FindValue("big")->data, data);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling)
{
    TRegistry reg;
    // The trailing backslash is accepted.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tesmar\\MyKey\\", true));
    reg.WriteInteger("UpdateKind", 4);
    // Reopening with other case finds the same key, and CurrentPath keeps the first spelling
    // without the leading backslash.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\tesmar\\MYKEY", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tesmar\\MyKey");
    EXPECT_EQ(reg.ReadInteger("updatekind"), 4);
    // Writing under another case replaces the existing value and keeps its first spelling, so only
    // one name is listed.
    reg.WriteInteger("UPDATEKIND", 5);
    EXPECT_EQ(reg.GetValueNames(), QStringList{"UpdateKind"});
    ASSERT_TRUE(reg.OpenKey("\\software\\TESMAR", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"MyKey"});
    EXPECT_TRUE(HiveText().contains("[HKEY_CURRENT_USER\\Software\\Tesmar\\MyKey]\n\"UpdateKind\"=dword:00000005"));
    // Relative paths go from the open key; empty parts are invalid.
    EXPECT_TRUE(reg.OpenKey("mykey", false));
    // The open key was Software\Tesmar, so the relative name resolves to its MyKey child.
    EXPECT_EQ(reg.CurrentPath(), "Software\\Tesmar\\MyKey");
    // A doubled backslash makes an empty part, so the open fails even with create.
    EXPECT_FALSE(reg.OpenKey("\\Software\\\\Tesmar", true));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Other"));
    EXPECT_FALSE(reg.OpenKey("\\Software\\Other", false));
}

TEST_F(RegistryTest, CopyKeyWithSubKeysThenDelete)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\12.2\\Updater", true));
    reg.WriteInteger("UpdateKind", 1);
    reg.WriteString("Path", "\\\\server\\share");
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\12.2\\Updater\\Deep", true));
    reg.WriteBinaryData("B", "xy", 2);
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\12.2", true));
    reg.WriteString("", "top");

    // The copy takes the whole subtree: values, the Deep subkey and the key's default value.
    EXPECT_TRUE(reg.CopyKey("\\Software\\App\\12.2", "\\Software\\App\\12.3"));
    // A missing source fails, and no destination key is created.
    EXPECT_FALSE(reg.CopyKey("\\Software\\App\\11.0", "\\Software\\App\\12.4"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\App\\12.4"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\12.3\\updater", false));
    EXPECT_EQ(reg.ReadInteger("UpdateKind"), 1);
    EXPECT_EQ(reg.ReadString("Path"), "\\\\server\\share");
    // The name is taken relative to the key just opened.
    ASSERT_TRUE(reg.OpenKey("Deep", false));
    EXPECT_EQ(reg.ReadBinary("B"), "xy");
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\12.3", false));
    EXPECT_EQ(reg.ReadString(""), "top");

    // Deleting removes the key with everything under it. A second delete of the gone key returns
    // false, and no trace of it stays in the stored text.
    EXPECT_TRUE(reg.DeleteKey("\\Software\\App\\12.2"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\App\\12.2\\Updater\\Deep"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\App\\12.2"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\App\\12.3\\Updater\\Deep"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\App\\12.2"));
    EXPECT_FALSE(HiveText().contains("12.2"));

    // Value deletion; the open key vanishing under the writer fails the write.
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\12.3\\Updater", false));
    EXPECT_TRUE(reg.DeleteValue("path"));
    EXPECT_FALSE(reg.DeleteValue("path"));
    EXPECT_FALSE(reg.ValueExists("Path"));
    // A second TRegistry deletes the key that reg has open. reg then sees no values, and its write
    // throws instead of bringing the key back.
    TRegistry other;
    EXPECT_TRUE(other.DeleteKey("\\Software\\App\\12.3"));
    EXPECT_FALSE(reg.ValueExists("UpdateKind"));
    EXPECT_THROW(reg.WriteInteger("UpdateKind", 2), ERegistryError);
    EXPECT_FALSE(reg.KeyExists("\\Software\\App\\12.3"));
}

TEST_F(RegistryTest, AccessAndTypeErrors)
{
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("\\Software\\Acc", true));
    writer.WriteString("Name", "text");
    writer.WriteInteger("Num", 5);
    const QString before = HiveText();

    // A reader opened with RegAccess::Read may read, but every write or delete throws
    // ERegistryAccessError. OpenKeyReadOnly puts the same limit on the writer for that key.
    TRegistry reader(RegAccess::Read);
    ASSERT_TRUE(reader.OpenKey("\\Software\\Acc", false));
    EXPECT_EQ(reader.ReadString("Name"), "text");
    EXPECT_THROW(reader.WriteInteger("Num", 6), ERegistryAccessError);
    EXPECT_THROW(reader.DeleteValue("Num"), ERegistryAccessError);
    ASSERT_TRUE(writer.OpenKeyReadOnly("\\Software\\Acc"));
    EXPECT_THROW(writer.WriteString("Name", "x"), ERegistryAccessError);
    // The refused calls left the stored text exactly as it was.
    EXPECT_EQ(HiveText(), before);

    struct TypeCase {
        const char* name;
        std::function<void()> read;
        const char* message;
    };
    // Reading a value as the wrong type, or reading a missing value, throws ERegistryError with
    // these messages and the class name ERegistryException.
    const TypeCase cases[] = {
        {"integer of a string", [&] { reader.ReadInteger("Name"); }, "Invalid data type for 'Name'"},
        {"string of a dword", [&] { reader.ReadString("Num"); }, "Invalid data type for 'Num'"},
        {"float of a dword", [&] { reader.ReadFloat("Num"); }, "Invalid data type for 'Num'"},
        {"binary of a string", [&] { reader.ReadBinary("Name"); }, "Invalid data type for 'Name'"},
        {"missing value", [&] { reader.ReadInteger("None"); }, "Failed to get data for 'None'"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each read must throw; reaching ADD_FAILURE means it returned normally.
        try {
            c.read();
            ADD_FAILURE() << "no error";
        } catch (const ERegistryError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
            EXPECT_EQ(e.ClassName(), "ERegistryException");
        }
    }
}

// The Linux store's own file: damaged, written by hand, edited behind the
// store's back, written by two processes at once.
using RegistryStoreLinuxOnlyTest = RegistryTest;

TEST_F(RegistryStoreLinuxOnlyTest, DamagedFileNamesFileAndLineAndStaysAsItWas)
{
    const QByteArray header = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n";
    // Encodes text as UTF-16LE after the FF FE byte-order mark, writing each QChar as its low byte
    // then its high byte.
    const auto utf16 = [](const QString& text) {
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : text)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return bytes;
    };
    struct DamageCase {
        const char* title;
        QByteArray text;
        int line;
        const char* reason;
    };
    const DamageCase cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\Software\\X]\n", 1, "expected the header"},
        {"old format", "REGEDIT4\n", 1, "expected the header"},
        {"bare backslash", header + "\"Path\"=\"C:\\Temp\"\r\n", 4, "unknown escape \\T"},
        {"open quote", header + "\"a\"=\"text\r\n", 4, "closing quote"},
        {"bad dword", header + "\n\"a\"=dword:12345678x\n", 5, "dword: needs 1 to 8 hex digits"},
        {"bad hex", header + "\"a\"=hex:01,2g\n", 4, "'2g' is not a hex byte"},
        {"hex past end", header + "\"a\"=hex:01,\\", 4, "continues past the end"},
        {"value first", "Windows Registry Editor Version 5.00\n\"a\"=dword:1\n", 2, "before the first key"},
        {"other hive", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software]\n", 2, "does not belong"},
        {"unknown data", header + "\"a\"=qword:1\n", 4, "unknown value data"},
        {"stray text", header + "Name=1\n", 4, "neither a key line"},
        {"bad utf-8", header + "\"a\"=\"\xff\"\n", 4, "not valid UTF-8"},
        // Found by fuzz_reg_text (tests/fuzz/regressions/fuzz_reg_text): a key
        // name with a lone surrogate would be written back as another name.
        {"unpaired surrogate",
         utf16(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software")
               + QChar(0xDAFF) + QStringLiteral("x]\r\n\"a\"=\"b\"\r\n")),
         3, "not valid UTF-16"},
        {"too deep",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER" + QByteArray("\\k").repeated(513) + "]\n", 2,
         "deeper than 512 levels"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Write returns the file's path, which the error message must name.
        const QString path = FDir.Write("HKEY_CURRENT_USER.reg", c.text);
        const QString expected = QStringLiteral("Registry file %1, line %2: ").arg(path).arg(c.line);
        TRegistry reg;
        try {
            // The parse error surfaces on the first OpenKey. Its message starts with the file and
            // line and then gives a reason.
            reg.OpenKey("\\Software\\X", false);
            ADD_FAILURE() << "no error";
        } catch (const ERegistryError& e) {
            EXPECT_TRUE(e.Message().startsWith(expected)) << Text(e.Message());
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.reason))) << Text(e.Message());
        }
        // Creating a key also fails, and the damaged bytes stay untouched rather than being
        // replaced by a new hive.
        EXPECT_THROW(reg.CreateKey("\\Software\\Y"), ERegistryError);
        EXPECT_EQ(FDir.Read("HKEY_CURRENT_USER.reg"), c.text);
    }
}

TEST_F(RegistryTest, KeysNestAtMost512Levels)
{
    TRegistry reg;
    // 512 parts of \k make 512 levels, the deepest allowed.
    const QString deepest = QStringLiteral("\\k").repeated(512);
    EXPECT_TRUE(reg.OpenKey(deepest, true));
    reg.WriteInteger("Depth", 512);
    // One level more is refused by returning false, not by throwing.
    EXPECT_FALSE(reg.OpenKey(deepest + "\\k", true));
    EXPECT_FALSE(reg.CreateKey(deepest + "\\k"));
    EXPECT_FALSE(reg.KeyExists(deepest + "\\k"));
    // Reopening reads back the file that was written, so a 512-level key also passes the parser's
    // limit.
    EXPECT_TRUE(reg.OpenKey(deepest, false)) << "the file written reads back";
    EXPECT_EQ(reg.ReadInteger("Depth"), 512);
}

TEST_F(RegistryStoreLinuxOnlyTest, ReadsAHandWrittenFile)
{
    // Hand-written forms: a UTF-8 byte-order mark, a ';' comment, spaces around '=' and a short
    // dword. It also has a value set then deleted with '=-', and hex continued on the next line. A
    // key is deleted with its subkey by [-...]. A later section names the same key in other case
    // and adds to it.
    const QByteArray text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                            "; written by hand\r\n"
                            "\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Tesmar\\ClientUpdater\\12.3\\Updater]\r\n"
                            "\"UpdateKind\" = dword:1\r\n"
                            "\"Path\"=\"\\\\\\\\srv\\\\share\\\\\"\r\n"
                            "\"Old\"=\"gone\"\r\n"
                            "\"Old\"=-\r\n"
                            "\"Blob\"=hex:01,02,\\\r\n"
                            "  03,04\r\n"
                            "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
                            "\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Removed\\Sub]\r\n"
                            "[-HKEY_CURRENT_USER\\Software\\Removed]\r\n"
                            "[hkey_current_user\\software\\tesmar\\ClientUpdater\\12.3\\Updater]\r\n"
                            "\"ExPathes\"=\"a;b\"\r\n";
    FDir.Write("HKEY_CURRENT_USER.reg", text);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tesmar\\ClientUpdater\\12.3\\Updater", false));
    EXPECT_EQ(reg.ReadInteger("UpdateKind"), 1);
    // The file's doubled backslashes read back as single ones.
    EXPECT_EQ(reg.ReadString("Path"), "\\\\srv\\share\\");
    EXPECT_EQ(reg.ReadString("ExPathes"), "a;b");
    EXPECT_FALSE(reg.ValueExists("Old"));
    EXPECT_EQ(reg.ReadBinary("Blob"), QByteArray("\x01\x02\x03\x04"));
    // hex(7) data is kept with its raw type number.
    EXPECT_EQ(reg.GetRawType("Multi"), 7u);
    EXPECT_FALSE(reg.KeyExists("\\Software\\Removed"));

    // The same file saved by the Windows editor: UTF-16LE with a byte-order mark.
    const QString utf16 = QString::fromUtf8(text.mid(3));
    QByteArray wide("\xFF\xFE");
    for (const QChar c : utf16) {
        wide.append(static_cast<char>(c.unicode() & 0xFF));
        wide.append(static_cast<char>(c.unicode() >> 8));
    }
    FDir.Write("HKEY_CURRENT_USER.reg", wide);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tesmar\\ClientUpdater\\12.3\\Updater", false));
    EXPECT_EQ(reg.ReadString("Path"), "\\\\srv\\share\\");

    // A write keeps everything and leaves our own form.
    reg.WriteInteger("UpdateKind", 2);
    // After the write, the file is in the store's own form: \n line ends, eight-digit dwords,
    // escaped backslashes, and hex(7) data byte for byte.
    const QString saved = HiveText();
    EXPECT_TRUE(saved.contains("\"Multi\"=hex(7):61,00,00,00,00,00\n")) << Text(saved);
    EXPECT_TRUE(saved.contains("\"UpdateKind\"=dword:00000002\n")) << Text(saved);
    EXPECT_TRUE(saved.contains("\"Path\"=\"\\\\\\\\srv\\\\share\\\\\"\n")) << Text(saved);
}

TEST_F(RegistryStoreLinuxOnlyTest, SeesEditsMadeBehindItsBack)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Edit", true));
    reg.WriteInteger("N", 1);
    EXPECT_EQ(reg.ReadInteger("N"), 1);
    // Same size, rewritten in place.
    QString text = HiveText();
    // The edit keeps the file the same length, yet the next read sees it, so a change of size is
    // not what the store needs to notice an edit.
    text.replace("dword:00000001", "dword:00000002");
    // ReadWrite overwrites from the start without truncating. The text has the same length, so no
    // stale bytes remain.
    QFile f(HivePath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(text.toUtf8());
    f.close();
    EXPECT_EQ(reg.ReadInteger("N"), 2);
    // A missing file is an empty hive.
    ASSERT_TRUE(QFile::remove(HivePath()));
    EXPECT_FALSE(reg.ValueExists("N"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Edit"));
}

TEST_F(RegistryTest, ExportAndImportFiles)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Sub", true));
    reg.WriteString("Name", "Общая папка");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Keep", true));
    reg.WriteInteger("N", 1);

    // Each pass exports, deletes the key and imports it back. The Windows form is UTF-16LE with FF
    // FE and CR LF line ends; the plain form has neither.
    for (const bool windowsText : {false, true}) {
        SCOPED_TRACE(windowsText);
        const QString exported = FDir.File(windowsText ? "wide.reg" : "plain.reg");
        // The exported key is named in lower case and without a leading backslash.
        ASSERT_TRUE(RegExportKey(RegRoot::CurrentUser, "software\\app", exported, windowsText));
        const QByteArray bytes = FDir.Read(QFileInfo(exported).fileName());
        EXPECT_EQ(bytes.startsWith("\xFF\xFE"), windowsText);
        EXPECT_EQ(bytes.contains("\r\0\n\0"), windowsText);
        ASSERT_TRUE(reg.DeleteKey("\\Software\\App"));
        RegImportFile(exported);
        ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Sub", false));
        EXPECT_EQ(reg.ReadString("Name"), "Общая папка");
    }
    // Exporting a missing key returns false and writes no file.
    EXPECT_FALSE(RegExportKey(RegRoot::CurrentUser, "\\Software\\None", FDir.File("none.reg")));
    EXPECT_FALSE(QFile::exists(FDir.File("none.reg")));

    // Both hives and the deletion forms; a file that does not parse changes nothing.
    const QString good = FDir.Write("good.reg",
                                    "Windows Registry Editor Version 5.00\n"
                                    "[HKEY_LOCAL_MACHINE\\Software\\M]\n\"Blob\"=hex:01,\\\n  02\n"
                                    "[-HKEY_CURRENT_USER\\Software\\App]\n"
                                    "[HKEY_CURRENT_USER\\Software\\Keep]\n\"N\"=-\n\"S\"=\"s\"\n");
    const QString bad = FDir.Write("bad.reg",
                                   "Windows Registry Editor Version 5.00\n"
                                   "[HKEY_CURRENT_USER\\Software\\Keep]\n\"X\"=dword:2\n"
                                   "[HKEY_CLASSES_ROOT\\X]\n");
    const QString before = HiveText();
    try {
        RegImportFile(bad);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Registry file %1, line 4: ").arg(bad))) << Text(e.Message());
    }
    EXPECT_EQ(HiveText(), before);
    // The good file removes App, deletes N, adds S and writes a value into the local-machine hive,
    // which a second TRegistry reads.
    RegImportFile(good);
    EXPECT_FALSE(reg.KeyExists("\\Software\\App"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Keep", false));
    EXPECT_FALSE(reg.ValueExists("N"));
    EXPECT_EQ(reg.ReadString("S"), "s");
    TRegistry machine;
    // SetRootKey switches this object to the local-machine hive.
    machine.SetRootKey(RegRoot::LocalMachine);
    ASSERT_TRUE(machine.OpenKey("Software\\M", false));
    EXPECT_EQ(machine.ReadBinary("Blob"), "\x01\x02");
}

// Two processes write different values of one key at once, many times;
// nothing is lost and the file parses at every moment.
constexpr int kWritesPerProcess = 300;

TEST_F(RegistryStoreLinuxOnlyTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Both children run this executable filtered to the disabled writer test. UPDATER_REGISTRY_DIR
    // points their store at this test's folder, and the prefix keeps their value names apart.
    QList<QProcess*> children;
    for (const char* prefix : {"A", "B"}) {
        auto* child = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("UPDATER_REGISTRY_DIR", FDir.Path());
        env.insert("REGISTRY_WRITER_PREFIX", prefix);
        child->setProcessEnvironment(env);
        // Merged channels let the exit-code failure below show the child's whole output.
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=RegistryWriterChild.DISABLED_Write"});
        children.append(child);
    }
    for (QProcess* child : children)
        ASSERT_TRUE(child->waitForStarted(10000));

    int parsed = 0;
    auto running = [&] {
        for (QProcess* child : children)
            if (child->state() != QProcess::NotRunning)
                return true;
        return false;
    };
    // While any child runs, every non-empty snapshot of the file must parse. An empty read is
    // skipped, since the file may not exist yet.
    while (running()) {
        const QByteArray text = FDir.Read("HKEY_CURRENT_USER.reg");
        if (!text.isEmpty()) {
            try {
                reg::ParseRegText(text, "HKEY_CURRENT_USER");
                ++parsed;
            } catch (const reg::ParseFailure& f) {
                ADD_FAILURE() << "line " << f.line << ": " << Text(f.reason);
            }
        }
        // A 5 ms wait per child paces the loop and updates each child's state.
        for (QProcess* child : children)
            child->waitForFinished(5);
    }
    // Each child must have exited normally with code 0; otherwise its output is printed.
    for (QProcess* child : children) {
        if (child->state() != QProcess::NotRunning) {
            ASSERT_TRUE(child->waitForFinished(120000));
        }
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0) << child->readAll().toStdString();
        delete child;
    }
    // At least one snapshot must have been parsed, or the loop above checked nothing.
    EXPECT_GT(parsed, 0);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Race", false));
    // 300 names from each child make 600 values, so no write of either process was lost.
    EXPECT_EQ(reg.GetValueNames().size(), 2 * kWritesPerProcess);
    for (int i = 0; i < kWritesPerProcess; ++i) {
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("A%1").arg(i)), i);
        EXPECT_EQ(reg.ReadString(QStringLiteral("B%1").arg(i)), QString::number(i));
    }
}

// Run only as the child of the test above.
TEST(RegistryWriterChild, DISABLED_Write)
{
    const QString prefix = qEnvironmentVariable("REGISTRY_WRITER_PREFIX");
    ASSERT_FALSE(prefix.isEmpty());
    TRegistry reg;
    for (int i = 0; i < kWritesPerProcess; ++i) {
        // Child A writes integers and child B strings, 300 each, all into Software\Race.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Race", true));
        if (prefix == "A")
            reg.WriteInteger(prefix + QString::number(i), i);
        else
            reg.WriteString(prefix + QString::number(i), QString::number(i));
    }
}

} // namespace
