/*
 * Tests TMemIniFile, an in-memory INI text. Reading looks up sections and keys without regard to
 * case, takes the first of duplicate keys and trims names and values. Writing changes the first
 * matching key or adds a section at the end, deleting a key removes all its occurrences, and
 * saving writes UTF-8 with a byte-order mark that reads back unchanged. Files are read from UTF-8
 * with or without a mark, from code page 1251 and from UTF-16.
 */
#include "support/IniFile.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

using support::TMemIniFile;

namespace {

// The text mixes CRLF, LF and bare CR line ends, and has a line before any section, a comment,
// keys that differ only in case, a key with no "=", a "$" hex number and a second [COMMON] header.
const char* const SampleText = "Orphan=before any section\r\n"
                               "; a comment\r\n"
                               "[Common]\r\n"
                               "  LibPath =  a.ocx; b.ocx  \r\n"
                               "Key=first\r\n"
                               "KEY=second\r\n"
                               "Empty=\r\n"
                               "NoEquals\r\n"
                               "Expr=a=b\r\n"
                               "Num=$1F\r\n"
                               "Bad=12x\r\n"
                               "\r\n"
                               "  [ Server ]  \n"
                               "ServerMode=http\n"
                               "[COMMON]\r"
                               "Late=yes\r";

} // namespace

TEST(MemIniFile, ReadRulesTable)
{
    const TMemIniFile ini = TMemIniFile::FromText(QString::fromUtf8(SampleText));
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"common", "libpath", "a.ocx; b.ocx"}, // names ignore case, values trimmed
        {"Common", "key", "first"}, // first key wins
        {"Common", "Empty", ""},
        {"Common", "Expr", "a=b"}, // split at the first '='
        {"Common", "Late", "yes"}, // a repeated header continues the section
        {"SERVER", "ServerMode", "http"}, // header name trimmed
        {"Common", "Orphan", "<none>"}, // lines before a section are ignored
        {"Missing", "Key", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, QStringLiteral("<none>")), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;

    // A repeated header in another case does not add a section; the first spelling and order are
    // kept.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Common", "Server"}));
    // The key list keeps duplicates and the key with no "=", and puts "Late" from the second
    // header at the end.
    EXPECT_EQ(ini.ReadSection("COMMON"),
              (QStringList{"LibPath", "Key", "KEY", "Empty", "NoEquals", "Expr", "Num", "Bad", "Late"}));
    EXPECT_EQ(ini.ReadSectionValues("server"), QStringList{"ServerMode=http"});
    // The "$" prefix marks hexadecimal: $1F is 31. "12x" does not parse, so the default is given.
    EXPECT_EQ(ini.ReadInteger("Common", "Num", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Common", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Common", "Absent", -1), -1);
    EXPECT_TRUE(ini.ReadBool("Common", "Num", false));
    EXPECT_TRUE(ini.ReadBool("Common", "Bad", true));
    // A line with no "=" still counts as a key.
    EXPECT_TRUE(ini.ValueExists("COMMON", "noequals"));
    EXPECT_FALSE(ini.ValueExists("Server", "Key"));
    EXPECT_TRUE(ini.SectionExists("server"));
    EXPECT_FALSE(ini.SectionExists("Orphan"));
}

TEST(MemIniFile, WritesDeletesAndRoundTripsThroughAFile)
{
    TMemIniFile ini = TMemIniFile::FromText(QString::fromUtf8(SampleText));
    ini.WriteString("common", "KEY", "changed"); // first occurrence changes
    // A new section goes at the end, after Server, as the section list below shows.
    ini.WriteString("HTTP", "URL", "http://127.0.0.1:1/"); // new section at the end
    ini.WriteInteger("Server", "Port", 2001);
    ini.DeleteKey("Common", "Empty");
    // Erasing a section that does not exist changes nothing.
    ini.EraseSection("nothing");
    EXPECT_EQ(ini.ReadString("Common", "Key"), "changed");
    EXPECT_FALSE(ini.ValueExists("Common", "Empty"));

    ini.WriteString("Server", "Caption", QStringLiteral("Сервер"));
    testkit::TempDir dir;
    const QString path = dir.File("Zuv2Clnt.ini");
    ASSERT_TRUE(ini.SaveToFile(path));
    // The file starts with the UTF-8 byte-order mark and then the [Common] header, so nothing that
    // stood before the first section is written back.
    EXPECT_TRUE(dir.Read("Zuv2Clnt.ini").startsWith("\xEF\xBB\xBF[Common]\r\n"));
    const TMemIniFile back(path);
    EXPECT_EQ(back.GetStrings(), ini.GetStrings());
    EXPECT_EQ(back.ReadString("SERVER", "caption"), QStringLiteral("Сервер"));
    EXPECT_EQ(back.ReadInteger("Server", "Port", 0), 2001);

    // Both "Key" and "KEY" go, because names ignore case.
    ini.DeleteKey("Common", "key"); // every occurrence goes
    EXPECT_FALSE(ini.ValueExists("Common", "Key"));
    ini.EraseSection("COMMON");
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Server", "HTTP"}));
}

TEST(MemIniFile, FileEncodingsAndMissingFile)
{
    testkit::TempDir dir;
    const QString caption = QStringLiteral("Прокси");
    // FF FE marks UTF-16 little-endian; the code units are then copied as the host stores them.
    QByteArray utf16("\xFF\xFE");
    const QString text = "[HTTP]\r\nProxyUser=" + caption + "\r\n";
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"utf8.ini", "[HTTP]\nProxyUser=" + caption.toUtf8() + "\n"},
        {"bom.ini", "\xEF\xBB\xBF[HTTP]\nProxyUser=" + caption.toUtf8() + "\n"},
        {"cp1251.ini", QByteArray("[HTTP]\r\nProxyUser=\xCF\xF0\xEE\xEA\xF1\xE8\r\n")},
        {"utf16.ini", utf16},
    };
    // Each of the four encodings must give the same caption.
    for (const Case& c : cases) {
        const TMemIniFile ini(dir.Write(c.name, c.bytes));
        EXPECT_EQ(ini.ReadString("http", "proxyuser"), caption) << c.name;
    }

    QString windowsStyle = dir.File("utf8.ini");
    // A path written with backslashes still opens the file.
    windowsStyle.replace('/', '\\');
    EXPECT_EQ(TMemIniFile(windowsStyle).ReadString("HTTP", "ProxyUser"), caption);

    // A missing file gives an empty object that keeps its file name, and LoadFromFile reports
    // false.
    TMemIniFile missing(dir.File("absent.ini"));
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    EXPECT_FALSE(missing.LoadFromFile(dir.File("absent.ini")));
    EXPECT_EQ(missing.FileName(), dir.File("absent.ini"));
}
