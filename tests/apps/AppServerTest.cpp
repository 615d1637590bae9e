// The reference application server, started as a real process and spoken to
// over HTTP on 127.0.0.1 with the wire protocol's own request forms.
#include "testkit/AppServerProcess.h"
#include "testkit/Links.h"
#include "testkit/TempDir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <pugixml.hpp>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

using testkit::AppServerProcess;
using testkit::WireClient;

namespace {

// Default digest that Login sends. The login cases show it accepted for "nobody" in any letter
// case and refused with code 30 for "stranger". LoginsAndSessionChecks also checks that its hex
// part never reaches the server log.
const char* const kEmptyDigest = "ver3:D41D8CD98F00B204E9800998ECF8427E";

// Path of the server binary, fixed at build time through UPDATER_APPSERVER_PATH. Every Start of
// the fixture launches this executable.
QString ServerExe() { return QStringLiteral(UPDATER_APPSERVER_PATH); }

// Deterministic bytes: each byte is (i * 131 + i / 7) masked to its low eight bits. For example, i
// = 1 gives 131 and i = 7 gives 918 & 0xFF = 150. SetUp fills SUB/big.ocx (250000 bytes) with it,
// and FilePartsOfPackedDataStayPlain relies on that content counting as packed data.
QByteArray Pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return b;
}

// zlib crc32 with a zero seed. The CRC attributes of a client list, and the CRCs expected back
// from compare_files, are its decimal form, so the server's checksum must match this one.
quint32 Crc(const QByteArray& b)
{
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(b.constData()), static_cast<uInt>(b.size())));
}

// Lowercase hex. Task uses it as is for TRUST_CODE, while the [users] digests and login passwords
// upper-case it after a "ver3:" prefix.
QByteArray Md5Hex(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex(); }

// Packs data in one deflate call. A windowBits of 15 + 16 asks zlib for a gzip wrapper rather than
// a zlib one. The output buffer gets 32 bytes beyond deflateBound so that a single Z_FINISH call
// can write the whole stream. The result is then cut down to total_out.
QByteArray Gzip(const QByteArray& data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<int>(deflateBound(&zs, data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(static_cast<int>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Unpacks a gzip stream (windowBits 15 + 16) in 64 KiB chunks, appending what each inflate call
// produced. The loop runs while inflate returns Z_OK. A damaged or cut stream ends with some other
// code: that fails the EXPECT_EQ below, and the bytes decoded so far are still returned.
QByteArray Gunzip(const QByteArray& data)
{
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    QByteArray out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, static_cast<int>(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

// A task document root with TRUST_CODE and compress_result written the way a
// client writes them.
QByteArray Task(const QByteArray& name, const QByteArray& action, const QByteArray& attrs = {},
                const QByteArray& inner = {}, bool compress = false, const QByteArray& trustCode = {})
{
    // The default trust code is the MD5 hex of the task name followed by the action. For example,
    // "CLIENTUPDATE" with "get_file" gives Md5Hex("CLIENTUPDATEget_file"). The "wrong TRUST_CODE"
    // case passes the digest of the name alone, and the server refuses it with code 10.
    QByteArray code = trustCode.isEmpty() ? Md5Hex(name + action) : trustCode;
    // Extra attributes come before TRUST_CODE, with a separating space only when there are any.
    // compress_result is written every time, as "1" or "0".
    QByteArray head = "<" + name + " action=\"" + action + "\"" + (attrs.isEmpty() ? "" : " " + attrs)
        + " TRUST_CODE=\"" + code + "\" compress_result=\"" + (compress ? "1" : "0") + "\"";
    // A task with no inner content is self-closing. Batches use name "TASK" with an empty action,
    // and the tests strip the empty action attribute afterwards.
    return inner.isEmpty() ? head + "/>" : head + ">" + inner + "</" + name + ">";
}

// Parsed replies stay alive for the whole test program, so nodes taken from
// them can be used freely within a test.
struct Doc {
    // Points into the static store kept by Parse, so it stays valid until the program exits.
    pugi::xml_document* D;
    pugi::xml_node Root() const { return D->document_element(); }
};

// Every reply is parsed into a new document that is never freed. This is what lets Doc and pugi
// nodes outlive the call.
Doc Parse(const QByteArray& text)
{
    // The vector holds unique_ptrs, so the documents keep their addresses when the vector
    // reallocates; only the pointers move.
    static std::vector<std::unique_ptr<pugi::xml_document>> kept;
    kept.push_back(std::make_unique<pugi::xml_document>());
    // A parse failure is a nonfatal expectation. The empty document then yields a null root, whose
    // pugixml attributes read as "" and 0. The failing text is shown cut to 300 characters.
    EXPECT_TRUE(kept.back()->load_buffer(text.constData(), text.size())) << text.left(300).toStdString();
    return Doc{kept.back().get()};
}

// The concatenated CDATA sections of a child, the way a client reads them.
QByteArray CData(const pugi::xml_node& parent, const char* name)
{
    // Only CDATA children count; plain text and element children of the named child are skipped.
    // Several sections are joined in document order.
    QByteArray out;
    for (auto c : parent.child(name).children())
        if (c.type() == pugi::node_cdata)
            out += c.value();
    return out;
}

// The code of an "error:" text, or 0 for a result.
int ErrorCode(const QByteArray& text)
{
    // A failed task's reply is "error:" followed by an XML document whose root carries the code.
    // Any other text gives 0, even text that is not XML, such as "job started:<id>".
    if (!text.startsWith("error:"))
        return 0;
    // mid(6) skips the six characters of "error:".
    return Parse(text.mid(6)).Root().attribute("code").as_int();
}

// Each test gets fresh temporary release and configuration folders. Start launches the server on
// them and points Client at it.
class AppServerTest : public ::testing::Test {
protected:
    // Five release files are written. Only SUB/big.ocx has generated content, and
    // SUB/DEEP/empty.ocx is empty. The resource description gives one required CLIENT resource
    // whose items select these files by name and wildcard.
    void SetUp() override
    {
        Release.Write("MAINCONTROLLER.EXE", "main v2");
        Release.Write("lib.bpl", "same library");
        Release.Write("SUB/big.ocx", Pattern(250000));
        Release.Write("SUB/DEEP/empty.ocx", "");
        Release.Write("servintf.dll", "interface v2");
        // The CR LF after the first line and the bare LF after the second are deliberate.
        // PublishesUpdateParameters expects them back as the character references &#13;&#10; and
        // &#10;.
        Config.Write("resources.xml",
                     "<RESOURCELIST CAPTION=\"Список ресурсов\">\r\n<RESOURCE>\n"
                     "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиент\" REQUIRED=\"1\"><ITEM>"
                     "<ITEM PATH=\"MAINCONTROLLER.EXE\"/><ITEM PATH=\"*.BPL\"/><ITEM PATH=\"SERVINTF.DLL\"/>"
                     "<ITEM PATH=\"SUB\\*.OCX\"/><ITEM PATH=\"SUB\\DEEP\\*.*\"/></ITEM></RESOURCE>\n"
                     "</RESOURCE>\n</RESOURCELIST>\n");
        // This text is expected back byte for byte as the update_server_ini attribute.
        Config.Write("update.ini", "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=http://127.0.0.1:1/\n");
        // [users]: ivanov's digest is taken over raw bytes rather than UTF-8 text, and petrov's
        // over "pw". [accounts]: petrov gets two accounts, which sends his login down the token
        // path. [warnings]: get_resource_description carries a warning text.
        Config.Write("server.ini",
                     "[release]\nfolder=" + Release.Path().toUtf8()
                         + "\nresource_description=" + Config.File("resources.xml").toUtf8()
                         + "\nupdate_type_default=2\nshare_folder=\\\\srv\\share\n"
                           "pathes_list=\\\\a\\b;\\\\c\\d\nupdate_server_ini="
                         + Config.File("update.ini").toUtf8()
                         + "\n[users]\nivanov=ver3:" + Md5Hex(QByteArray("\xF1\xE5\xEA\xF0\xE5\xF2")).toUpper()
                         + "\npetrov=ver3:" + Md5Hex("pw").toUpper()
                         + "\n[accounts]\npetrov=101:Бюджет города;102:Бюджет района\n"
                           "[warnings]\nCLIENTUPDATE.get_resource_description=Выпуск устарел\n");
    }

    // Extra arguments such as "--set key=value" override settings for one test. The previous
    // Client is replaced, so Run and Login reach the newest server. The caller owns the process,
    // which ends when the pointer goes.
    std::unique_ptr<AppServerProcess> Start(QStringList extra = {})
    {
        auto p = std::make_unique<AppServerProcess>(ServerExe(),
                                                    QStringList{"--config", Config.File("server.ini")} + extra);
        Client = std::make_unique<WireClient>(p->Url());
        return p;
    }

    // Posts one job_process form and returns the body whatever it holds. A status other than 200
    // is a nonfatal failure.
    QByteArray Run(const QByteArray& sid, const QByteArray& task)
    {
        auto r = Client->PostForm({{"method", "job_process"}, {"sessionid", sid}, {"task", task}});
        EXPECT_EQ(r.Status, 200);
        return r.Body;
    }

    // Mirrors a client's login: check_sessions_count must report no open session for the user,
    // then authentication is sent. The new id is read from the SESSION_ID attribute.
    QByteArray Login(const QByteArray& user = "nobody", const QByteArray& digest = kEmptyDigest)
    {
        auto check = Parse(
            Run("0", Task("SESSIONPROVIDER", "check_sessions_count", "LOGIN=\"" + user + "\" CERTFINGERPRINT=\"\"")));
        EXPECT_STREQ(check.Root().attribute("session_already_exists").value(), "0");
        auto reply = Run(
            "0",
            Task("SESSIONPROVIDER", "authentication",
                 "LOGIN=\"" + user + "\" PASSWORD=\"" + digest + "\" BUDGET_ID=\"0\" CURDATE=\"2026-03-04\""));
        return Parse(reply).Root().attribute("SESSION_ID").value();
    }

    // max_size is fixed at 100000. The spaces around "=" in offset are legal XML, so the server's
    // parser must accept them. The name is inserted unescaped, which lets the refusal cases send
    // raw hostile paths.
    QByteArray GetFile(const QByteArray& sid, const QByteArray& name, qint64 offset)
    {
        return Run(
            sid,
            Task("CLIENTUPDATE", "get_file",
                 "file_name=\"" + name + "\" max_size=\"100000\" offset = \"" + QByteArray::number(offset) + "\""));
    }

    testkit::TempDir Release, Config;
    std::unique_ptr<WireClient> Client;
};

TEST_F(AppServerTest, LoginsAndSessionChecks)
{
    auto server = Start();
    ASSERT_TRUE(server->Started());
    struct Case {
        QByteArray User, Digest;
        // Expected ErrorCode of the authentication reply: 30 for a bad digest or an unknown user.
        int Code; // 0: a session is opened
        bool Token; // the reply offers accounts to choose from
    } cases[] = {
        {"nobody", kEmptyDigest, 0, false},
        {"NoBody", kEmptyDigest, 0, false},
        {"nobody", "ver3:" + Md5Hex("x").toUpper(), 30, false},
        {"ivanov", "ver3:" + Md5Hex("секрет").toUpper(), 30, false}, // the digest is of the cp1251 bytes, not UTF-8
        {"ivanov", "ver3:" + Md5Hex(QByteArray("\xF1\xE5\xEA\xF0\xE5\xF2")).toUpper(), 0, false},
        {"stranger", kEmptyDigest, 30, false},
        {"petrov", "ver3:" + Md5Hex("pw").toUpper(), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.User.toStdString() + " " + c.Digest.toStdString());
        QByteArray reply = Run(
            "0",
            Task("SESSIONPROVIDER", "authentication",
                 "LOGIN=\"" + c.User + "\" PASSWORD=\"" + c.Digest + "\" BUDGET_ID=\"0\" CURDATE=\"2026-03-04\""));
        // When the code is nonzero the reply holds no session, so the rest of the case is skipped.
        EXPECT_EQ(ErrorCode(reply), c.Code) << reply.toStdString();
        if (c.Code)
            continue;
        auto root = Parse(reply).Root();
        // For petrov the reply offers a 48-character TOKEN and lists account 101 first. Logging in
        // to account 102 with that token opens a session. Sending the same login again is refused
        // with 31.
        if (c.Token) {
            QByteArray token = root.attribute("TOKEN").value();
            ASSERT_EQ(token.size(), 48);
            EXPECT_STREQ(root.child("ACCOUNT").attribute("USER_ID").value(), "101");
            QByteArray login = Task("SESSIONPROVIDER", "login",
                                    "USER_ID=\"102\" TOKEN=\"" + token + "\" BUDGET_ID=\"7\" CURDATE=\"2026-03-04\"");
            auto session = Parse(Run("0", login)).Root();
            EXPECT_GT(session.attribute("SESSION_ID").as_llong(), 0);
            EXPECT_EQ(ErrorCode(Run("0", login)), 31) << "a token is good for one login only";
        } else {
            EXPECT_GT(root.attribute("SESSION_ID").as_llong(), 0);
            EXPECT_STREQ(root.attribute("BUDGET_YEAR").value(), "2026");
            // USER_NAME comes back lower-cased, so "NoBody" reads "nobody". BUDGET_YEAR is taken
            // from CURDATE.
            EXPECT_EQ(QByteArray(root.attribute("USER_NAME").value()), c.User.toLower());
        }
    }
    // Logout ends the session; later tasks are refused with the session code.
    QByteArray sid = Login();
    EXPECT_EQ(ErrorCode(Run(sid, Task("CLIENTUPDATE", "get_resource_description"))), 0);
    Run(sid, Task("SESSIONPROVIDER", "logout", "SESSION_ID=\"" + sid + "\""));
    // After logout the same id gets code 8, the code the refusal cases expect for a missing or
    // unknown session.
    EXPECT_EQ(ErrorCode(Run(sid, Task("CLIENTUPDATE", "get_resource_description"))), 8);
    // Neither the digests nor the session ids reach the log.
    QByteArray log = server->LogText();
    EXPECT_FALSE(log.contains(sid));
    EXPECT_FALSE(log.contains("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST_F(AppServerTest, PublishesUpdateParameters)
{
    auto server = Start();
    ASSERT_TRUE(server->Started());
    QByteArray sid = Login();
    QByteArray text = Run(sid, Task("CLIENTUPDATE", "get_resource_description"));
    auto root = Parse(text).Root();
    // The raw resources.xml text comes back inside an attribute. Line breaks must be escaped as
    // character references, so the value holds no raw newline.
    QByteArray description = root.attribute("client_resource_description").value();
    EXPECT_TRUE(description.startsWith("<RESOURCELIST CAPTION=\"Список ресурсов\">&#13;&#10;<RESOURCE>&#10;"))
        << description.toStdString();
    EXPECT_FALSE(description.contains('\n'));
    EXPECT_STREQ(root.attribute("client_update_type_default").value(), "2");
    EXPECT_STREQ(root.attribute("client_share_folder").value(), "\\\\srv\\share");
    EXPECT_STREQ(root.attribute("client_pathes_list").value(), "\\\\a\\b;\\\\c\\d");
    EXPECT_STREQ(root.attribute("update_server_ini").value(),
                 "[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=http://127.0.0.1:1/\n");
    EXPECT_STREQ(root.child("WARNINGS").first_child().text().get(), "Выпуск устарел");
}

TEST_F(AppServerTest, ComparesClientListWithRelease)
{
    // The name matches *.BPL but must not appear in the comparison; no expected entry names it.
    Release.Write("odd:name.bpl", "not offered: no client could ask for it");
    auto server = Start();
    ASSERT_TRUE(server->Started());
    QByteArray sid = Login();
    auto file = [](const QByteArray& name, const QByteArray& content) {
        return "<FILE NAME=\"" + name + "\" SIZE=\"" + QByteArray::number(content.size())
            + "\" TIME=\"2020-01-02T03:04:05.006\" CRC=\"" + QByteArray::number(Crc(content)) + "\"/>";
    };
    // lib.bpl has the same CRC as the release, so it is absent from the reply. notes.txt matches
    // no item and is ignored. old.bpl and SUB\stale.ocx match items but are missing from the
    // release, so they are deleted. Files missing from the list or with another CRC are copied.
    QByteArray list = "<FILE>" + file("LIB.BPL", "same library") + file("MainController.exe", "main v1")
        + file("old.bpl", "gone") + file("ServIntf.dll", "interface v1") + file("notes.txt", "mine")
        + file("SUB\\stale.ocx", "x") + "</FILE><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE>";
    auto root = Parse(Run(sid, Task("CLIENTUPDATE", "compare_files", {}, list))).Root();
    std::set<std::string> got;
    // "//FILE" finds FILE nodes at any depth. Each is reduced to "action NAME CRC", and the set
    // makes the order of the reply irrelevant.
    for (auto f : root.select_nodes("//FILE"))
        got.insert(std::string(f.node().attribute("action").value()) + " " + f.node().attribute("NAME").value() + " "
                   + f.node().attribute("CRC").value());
    auto crc = [](const QByteArray& b) { return std::to_string(Crc(b)); };
    // Copies carry the release's name and CRC: the empty file's CRC reads 0, and SERVINTF.DLL's
    // name gets a leading backslash. Deletions carry an empty CRC.
    std::set<std::string> expected = {
        "copy MAINCONTROLLER.EXE " + crc("main v2"),
        "copy SUB\\big.ocx " + crc(Pattern(250000)),
        "copy SUB\\DEEP\\empty.ocx 0",
        "copy \\SERVINTF.DLL " + crc("interface v2"),
        "delete old.bpl ",
        "delete SUB\\stale.ocx ",
    };
    EXPECT_EQ(got, expected);

    // A resource the release does not describe is an ignorable error until the
    // client asks to let it pass.
    QByteArray unknown = "<FILE/><RESOURCE><RESOURCE NAME=\"PLUGINS\"/></RESOURCE>";
    QByteArray refused = Run(sid, Task("CLIENTUPDATE", "compare_files", {}, unknown));
    // A resource the release does not describe gives code 41. Its IGNORE_PARAMS names the
    // resource, which the client echoes in ignore_exception to pass.
    ASSERT_EQ(ErrorCode(refused), 41);
    auto ignore = Parse(refused.mid(6)).Root().child("IGNORE_PARAMS").child("IGNORE_PARAMS");
    EXPECT_STREQ(ignore.attribute("PARAM").value(), "PLUGINS");
    QByteArray passed = Run(
        sid, Task("CLIENTUPDATE", "compare_files", {}, unknown + "<ignore_exception id=\"41\" param=\"PLUGINS\"/>"));
    EXPECT_EQ(ErrorCode(passed), 0) << passed.toStdString();
}

TEST_F(AppServerTest, LargeComparisonsWaitTheirTurnAndAllAnswer)
{
    // One request worked on at a time: a crowd of large comparisons queues.
    auto server = Start({"--set", "server.workers=1"});
    ASSERT_TRUE(server->Started());
    QByteArray sid = Login();
    // lib.bpl matches the release (12 bytes, same CRC), so only the 3000 invented names add
    // deletions.
    QByteArray list = "<FILE><FILE NAME=\"lib.bpl\" SIZE=\"12\" TIME=\"2020-01-02T03:04:05.000\" CRC=\""
        + QByteArray::number(Crc("same library")) + "\"/>";
    for (int i = 0; i < 3000; ++i) // a body of some 200 KB
        list += "<FILE NAME=\"old" + QByteArray::number(i)
            + ".bpl\" SIZE=\"1\" TIME=\"2020-01-02T03:04:05.000\" CRC=\"1\"/>";
    const QByteArray task = Task("CLIENTUPDATE", "compare_files", {},
                                 list + "</FILE><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE>");
    const QByteArray alone = Run(sid, task);
    // 3004 = 4 copies (MAINCONTROLLER.EXE, SUB\big.ocx, SUB\DEEP\empty.ocx, SERVINTF.DLL) + 3000
    // deletions.
    ASSERT_STREQ(Parse(alone).Root().attribute("changed").value(), "3004"); // 4 copies, 3000 deletions

    constexpr int kCrowd = 8;
    std::vector<testkit::HttpReply> replies(kCrowd);
    {
        std::vector<std::thread> crowd;
        // Each thread builds its own WireClient and writes only its own slot of replies. The
        // shared session id is reused by all of them.
        for (int i = 0; i < kCrowd; ++i)
            crowd.emplace_back([&, i] {
                WireClient client(server->Url());
                replies[static_cast<size_t>(i)] = client.PostForm(
                    {{"method", "job_process"}, {"sessionid", sid}, {"task", task}});
            });
        // The inner block joins every thread before the replies are read.
        for (auto& t : crowd)
            t.join();
    }
    for (const auto& r : replies) {
        EXPECT_EQ(r.Status, 200);
        EXPECT_EQ(r.Body, alone); // queued, not refused, and the same answer
    }

    // The log's request lines (end time, time in the server) show the
    // requests worked on one after another: none began before the previous
    // one ended (1.5 ms for the log's rounding).
    std::vector<std::pair<double, double>> spans; // (start, end) in ms of the day
    const QList<QByteArray> lines = server->LogText().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> w = line.split(' ');
        // A request line splits into words at spaces: word 1 is the end time hh:mm:ss[.fff], word
        // 3 the method, word 8 the time spent and word 9 "ms". Other lines are skipped.
        if (w.size() < 10 || w[3] != "job_process" || w[9] != "ms")
            continue;
        const QList<QByteArray> hms = w[1].split(':');
        ASSERT_EQ(hms.size(), 3) << line.toStdString();
        // Milliseconds of the day. For example, "12:00:01.500" gives (12 * 60 + 0) * 60000 + 1.5 *
        // 1000 = 43201500. A word 8 of 20 then puts the start at 43201480.
        const double end = (hms[0].toDouble() * 60 + hms[1].toDouble()) * 60000 + hms[2].toDouble() * 1000;
        spans.emplace_back(end - w[8].toDouble(), end);
    }
    // Eleven lines: check_sessions_count and authentication from Login, the lone comparison, and
    // the eight crowd requests.
    ASSERT_EQ(spans.size(), 3u + kCrowd); // two for the login, the lone comparison, the crowd
    // Sorting by start time lets each span be checked only against its predecessor.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        EXPECT_GE(spans[i].first, spans[i - 1].second - 1.5) << "request " << i;
}

TEST_F(AppServerTest, SendsFilesInParts)
{
    auto server = Start();
    ASSERT_TRUE(server->Started());
    QByteArray sid = Login();
    struct Case {
        QByteArray Name;
        QByteArray Content;
        std::vector<int> Parts;
    } cases[] = {
        {"sub\\BIG.OCX", Pattern(250000), {100000, 100000, 50000}},
        {"SUB\\DEEP\\empty.ocx", "", {0}},
        {"\\SERVINTF.DLL", "interface v2", {12}},
        {"\\servintf.dll", "interface v2", {12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        QByteArray received;
        std::vector<int> parts;
        bool finished = false;
        // Each request asks for the offset equal to the bytes received so far. The ten-part cap
        // stops a server that never sets finished.
        while (!finished && parts.size() < 10) {
            auto root = Parse(GetFile(sid, c.Name, received.size())).Root();
            // The part is the base64 text of the FILE child. part_size must equal its decoded
            // length, and time must have 23 characters.
            QByteArray part = QByteArray::fromBase64(root.child("FILE").text().get());
            EXPECT_EQ(part.size(), root.attribute("part_size").as_int());
            EXPECT_EQ(QByteArray(root.attribute("time").value()).size(), 23);
            parts.push_back(static_cast<int>(part.size()));
            received += part;
            finished = root.attribute("finished").as_int() != 0;
        }
        EXPECT_EQ(parts, c.Parts);
        EXPECT_EQ(received, c.Content);
    }
}

TEST_F(AppServerTest, RefusesHostileAndWrongRequests)
{
    auto server = Start({"--set", "server.max_request_bytes=65536"});
    ASSERT_TRUE(server->Started());
    QByteArray sid = Login();
    // The links of the release folder: where the test cannot make them
    // (wine makes none), their cases are left out.
    const bool linksMade = testkit::MakeLink("/etc/hostname", Release.File("link.bpl"))
        && testkit::MakeLink("/etc", Release.File("SUB/out"));
    struct Case {
        const char* What;
        QByteArray Sid, Task;
        int Code;
        bool ThroughLink = false;
    } cases[] = {
        {"parent folder", sid, "", 40},
        {"absolute", sid, "", 40},
        {"drive", sid, "", 40},
        {"escaping link", sid, "", 40, true},
        {"wrong TRUST_CODE", sid,
         Task("CLIENTUPDATE", "get_resource_description", {}, {}, false, Md5Hex("CLIENTUPDATE")), 10},
        {"no TRUST_CODE", sid, "<CLIENTUPDATE action=\"get_resource_description\"/>", 10},
        {"no session", "0", Task("CLIENTUPDATE", "get_resource_description"), 8},
        {"unknown session", "12345", Task("CLIENTUPDATE", "get_resource_description"), 8},
        {"malformed XML", sid, "<CLIENTUPDATE action=", 20},
        {"unknown task", sid, Task("DATASETFETCH", "fetch"), 21},
        {"offset past the end", sid, "", 20},
        {"long Cyrillic name, cut for the reply", sid, "", 40},
        {"network name", sid, "", 40},
        {"parent folder with slashes", sid, "", 40},
        {"folder link leading outside", sid, "", 40, true},
    };
    // These cases are run here through GetFile, so their Task holds the server's reply rather than
    // a request.
    cases[0].Task = GetFile(sid, "SUB\\..\\..\\etc\\passwd", 0);
    cases[1].Task = GetFile(sid, "/etc/passwd", 0);
    cases[2].Task = GetFile(sid, "C:\\Windows\\win.ini", 0);
    cases[3].Task = GetFile(sid, "link.bpl", 0);
    // lib.bpl has 12 bytes, so offset 1000 is past its end and expects code 20.
    cases[10].Task = GetFile(sid, "lib.bpl", 1000);
    // "a" plus 200 Cyrillic letters (U+0444). The reply that quotes the name must still be valid
    // UTF-8 once the server cuts it.
    cases[11].Task = GetFile(sid, "a" + QString(200, QChar(0x0444)).toUtf8(), 0);
    cases[12].Task = GetFile(sid, "\\\\localhost\\c$\\etc\\hostname", 0);
    cases[13].Task = GetFile(sid, "sub/../../etc/hostname", 0);
    cases[14].Task = GetFile(sid, "sub\\OUT\\hostname", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.ThroughLink && !linksMade)
            continue;
        // A case run in advance is recognised by the "error:" prefix of its stored reply.
        QByteArray reply = c.Task.startsWith("error:") ? c.Task : Run(c.Sid, c.Task);
        EXPECT_EQ(ErrorCode(reply), c.Code) << reply.toStdString();
        // Decoding to QString replaces invalid sequences, so a malformed reply would not survive
        // the round trip byte for byte.
        EXPECT_EQ(QString::fromUtf8(reply).toUtf8(), reply) << "the reply is well-formed UTF-8";
    }
    // A body above the configured limit is answered with an error document.
    auto oversized = Client->PostForm(
        {{"method", "job_process"}, {"sessionid", sid}, {"task", QByteArray(70000, 'x')}});
    EXPECT_EQ(oversized.Status, 200);
    EXPECT_EQ(ErrorCode(oversized.Body), 20) << oversized.Body.left(200).toStdString();
    auto multipart = Client->PostRaw(
        "multipart/form-data; boundary=b",
        "--b\r\nContent-Disposition: form-data; name=\"method\"\r\n\r\njob_process\r\n--b--\r\n");
    EXPECT_EQ(multipart.Status, 200);
    EXPECT_EQ(ErrorCode(multipart.Body), 20) << multipart.Body.left(200).toStdString();
    auto unknownMethod = Client->PostForm({{"method", "drop_tables"}, {"sessionid", sid}});
    EXPECT_TRUE(unknownMethod.Body.startsWith("ZUV-0100: ")) << unknownMethod.Body.toStdString();
    EXPECT_EQ(Client->Send("GET", "/").Status, 405);
    WireClient elsewhere(server->Url() + "other");
    EXPECT_EQ(elsewhere.PostForm({{"method", "job_process"}}).Status, 404);
    // The "gzipv2" prefix announces a packed body, but the bytes after it are no gzip stream.
    auto damaged = Client->PostBinary("job_process", sid, "gzipv2" + QByteArray(100, 'x'));
    EXPECT_EQ(ErrorCode(damaged.Body), 20);
    // The server is still there.
    EXPECT_EQ(ErrorCode(Run(sid, Task("CLIENTUPDATE", "get_resource_description"))), 0);
}

TEST_F(AppServerTest, BatchStopsAtFailedSubTask)
{
    // The reply limit is what makes the second batch below stop partway.
    auto server = Start({"--set", "server.max_batch_reply_bytes=200000"});
    ASSERT_TRUE(server->Started());
    QByteArray sid = Login();
    // One TASK root carries three sub-tasks plus an ignore_exception with id 1. The get_file
    // failure has code 40, so that entry does not let it pass.
    QByteArray batch = Task("TASK", "", {},
                            "<CLIENTUPDATE action=\"get_resource_description\"/>"
                            "<CLIENTUPDATE action=\"get_file\" file_name=\"missing.bpl\" max_size=\"10\" offset=\"0\"/>"
                            "<CLIENTUPDATE action=\"get_resource_description\"/>"
                            "<ignore_exception id=\"1\"/>");
    // Task always writes an action attribute; a batch root must not carry one.
    batch.replace(" action=\"\"", "");
    auto root = Parse(Run(sid, batch)).Root();
    ASSERT_STREQ(root.name(), "TASK");
    std::vector<std::string> completed;
    for (auto c : root.children())
        completed.push_back(c.attribute("completed").value());
    // The first sub-task completes and the second fails. The third carries no completed attribute
    // because the batch stopped before it.
    EXPECT_EQ(completed, (std::vector<std::string>{"true", "false", ""}));
    // The failed sub-task's errStr holds, in CDATA, an error document whose PARAMS names the
    // missing file.
    auto failed = Parse(CData(root.first_child().next_sibling(), "errStr")).Root();
    EXPECT_EQ(failed.attribute("code").as_int(), 40);
    EXPECT_EQ(CData(failed, "PARAMS"), "missing.bpl");

    // Results beyond the batch limit: the sub-task after it fails and the
    // rest is left for the client to send again.
    QByteArray part = "<CLIENTUPDATE action=\"get_file\" file_name=\"SUB\\big.ocx\" max_size=\"100000\" offset=\"0\"/>";
    QByteArray parts = Task("TASK", "", {}, part + part + part + part);
    parts.replace(" action=\"\"", "");
    auto large = Parse(Run(sid, parts)).Root();
    completed.clear();
    for (auto c : large.children())
        completed.push_back(c.attribute("completed").value());
    // The results of four 100000-byte parts exceed max_batch_reply_bytes. Two complete, the third
    // fails with code 20, and the fourth is not run.
    EXPECT_EQ(completed, (std::vector<std::string>{"true", "true", "false", ""}));
    EXPECT_EQ(
        Parse(CData(large.first_child().next_sibling().next_sibling(), "errStr")).Root().attribute("code").as_int(),
        20);
}

TEST_F(AppServerTest, BackgroundJobsArePolledFetchedAndCancelled)
{
    // compare_files becomes a background job, and the step delay slows it enough for polling to
    // see it unfinished.
    auto server = Start({"--set", "jobs.background=CLIENTUPDATE.compare_files", "--set", "jobs.step_delay_ms=60"});
    ASSERT_TRUE(server->Started());
    QByteArray sid = Login();
    // timeout="0" asks for no wait, so the reply is "job started:" followed by the job id.
    QByteArray compare = Task("CLIENTUPDATE", "compare_files", "timeout=\"0\"",
                              "<FILE/><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE>");
    auto call = [&](const char* method, const QByteArray& job) {
        return Client->PostForm({{"method", method}, {"sessionid", sid}, {"job_id", job}}).Body;
    };
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "polled to the end");
        QByteArray started = Run(sid, compare);
        ASSERT_TRUE(started.startsWith("job started:")) << started.toStdString();
        // mid(12) skips the twelve characters of "job started:".
        QByteArray job = started.mid(12);
        if (cancel) {
            EXPECT_EQ(call("job_cancel", job), "<JOB ok=\"1\"/>");
        }
        int polls = 0, lastDone = -1;
        // The completion count must never go back. The loop ends when done reaches
        // global_work_amount, and is capped at 200 polls of 50 ms.
        for (;; ++polls) {
            auto status = Parse(call("job_get_status", job)).Root().child("status");
            int total = status.attribute("global_work_amount").as_int();
            int done = status.attribute("global_completion_status").as_int();
            EXPECT_GE(done, lastDone);
            lastDone = done;
            if (done >= total)
                break;
            ASSERT_LT(polls, 200);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QByteArray result = call("job_fetch", job);
        if (cancel) {
            // A cancelled job's fetch gives code 9.
            EXPECT_EQ(ErrorCode(result), 9) << result.toStdString();
        } else {
            EXPECT_GT(polls, 0);
            // An empty client list makes every offered release file a copy: MAINCONTROLLER.EXE,
            // lib.bpl, SUB\big.ocx, SUB\DEEP\empty.ocx and servintf.dll.
            EXPECT_EQ(Parse(result).Root().select_nodes("FILE").size(), 5u);
        }
        // A fetched job is removed, so a second fetch gets the "ZUV-0102: " text.
        EXPECT_TRUE(call("job_fetch", job).startsWith("ZUV-0102: ")) << "a fetched job is gone";
    }
    // A task that allows a longer wait than the job takes gets its result at
    // once, also when it asks for more than the server's cap.
    QByteArray patient = compare;
    // A wait of 600000 ms outlasts the job, so the reply is the result rather than a job id.
    patient.replace("timeout=\"0\"", "timeout=\"600000\"");
    QByteArray direct = Run(sid, patient);
    ASSERT_FALSE(direct.startsWith("job started:"));
    EXPECT_EQ(Parse(direct).Root().select_nodes("FILE").size(), 5u);
    // Another session cannot see a job.
    QByteArray started = Run(sid, compare);
    QByteArray other = Login();
    // The job id from the first session, asked about by the second, gets the same "ZUV-0102: "
    // answer as a job that is gone.
    auto r = Client->PostForm({{"method", "job_get_status"}, {"sessionid", other}, {"job_id", started.mid(12)}});
    EXPECT_TRUE(r.Body.startsWith("ZUV-0102: ")) << r.Body.toStdString();
}

TEST_F(AppServerTest, GzipBodiesBothWays)
{
    auto server = Start();
    ASSERT_TRUE(server->Started());
    QByteArray sid = Login();
    QByteArray files;
    // 300 entries under SUB that the release lacks push the task past 8192 bytes. They expect 300
    // deletions.
    for (int i = 0; i < 300; ++i)
        files += "<FILE NAME=\"SUB\\f" + QByteArray::number(i) + ".ocx\" SIZE=\"1\" TIME=\"2020-01-02\" CRC=\"1\"/>";
    QByteArray task = Task("CLIENTUPDATE", "compare_files", {},
                           "<FILE>" + files + "</FILE><RESOURCE><RESOURCE NAME=\"CLIENT\"/></RESOURCE>", true);
    ASSERT_GT(task.size(), 8192);
    struct Case {
        const char* What;
        QByteArray Body;
    } cases[] = {{"packed request", "gzipv2" + Gzip(task)}, {"plain request", task}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto reply = Client->PostBinary("job_process", sid, c.Body);
        ASSERT_TRUE(reply.Body.startsWith("gzipv2")) << reply.Body.left(200).toStdString();
        // mid(6) drops the "gzipv2" prefix before unpacking.
        auto root = Parse(Gunzip(reply.Body.mid(6))).Root();
        EXPECT_EQ(root.select_nodes("FILE[@action='delete']").size(), 300u);
    }
    // A short reply stays plain even when packing was asked for.
    QByteArray smallReply = Run(sid, Task("CLIENTUPDATE", "get_resource_description", {}, {}, true));
    EXPECT_TRUE(smallReply.startsWith("<CLIENTUPDATE"));
}

TEST_F(AppServerTest, FilePartsOfPackedDataStayPlain)
{
    // SUB\big.ocx looks like packed data (every byte value equally often);
    // its parts are sent plain whether answered at once or by a job.
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "job" : "at once");
        // Each pass starts a new server, and the earlier one ends when its pointer is replaced at
        // the end of the pass. In the job pass, timeout="10000" makes the request wait for the
        // job's result.
        auto server = Start(background ? QStringList{"--set", "jobs.background=CLIENTUPDATE.get_file"} : QStringList{});
        ASSERT_TRUE(server->Started());
        QByteArray sid = Login();
        QByteArray text = Run(sid,
                              Task("CLIENTUPDATE", "get_file",
                                   "file_name=\"SUB\\big.ocx\" max_size=\"100000\" offset = \"0\" timeout=\"10000\"",
                                   {}, true));
        // compress_result="1" was asked for, yet the reply must start as plain XML.
        ASSERT_TRUE(text.startsWith("<CLIENTUPDATE")) << text.left(100).toStdString();
        EXPECT_EQ(Parse(text).Root().attribute("part_size").as_int(), 100000);
    }
}

} // namespace

namespace {

// Runs the openssl tool; false when it fails.
bool OpenSsl(const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // Runs the openssl found on PATH. It counts as failed when it cannot start, takes over 60
    // seconds, or exits nonzero.
    p.start("openssl", args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

TEST_F(AppServerTest, TlsWithRequiredClientCertificate)
{
    const QString d = Config.Path();
    Config.Write("ext", "subjectAltName=IP:127.0.0.1\n");
    // A self-signed CA valid for two days. It signs the server and client certificates below and
    // is the client_ca the server checks clients against.
    ASSERT_TRUE(OpenSsl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                         "-days", "2", "-subj", "/CN=Test CA"},
                        d));
    for (const QString& who : {QStringLiteral("srv"), QStringLiteral("cli")}) {
        ASSERT_TRUE(OpenSsl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", who + ".key", "-out", who + ".csr",
                             "-subj", "/CN=127.0.0.1"},
                            d));
        ASSERT_TRUE(OpenSsl({"x509", "-req", "-in", who + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                             "-CAcreateserial", "-out", who + ".pem", "-days", "2", "-extfile", "ext"},
                            d));
    }
    // tls.client_ca makes the server demand a client certificate signed by that CA.
    auto server = Start({"--set", "tls.certificate=" + Config.File("srv.pem"), "--set",
                         "tls.private_key=" + Config.File("srv.key"), "--set",
                         "tls.client_ca=" + Config.File("ca.pem")});
    ASSERT_TRUE(server->Started());
    struct Case {
        const char* What;
        bool WithCertificate;
        bool Answered;
    } cases[] = {{"with a client certificate", true, true}, {"without one", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        WireClient tls(server->TlsUrl());
        // Both clients trust the same CA. Only the first presents cli.pem and cli.key.
        tls.SetTls(Config.File("ca.pem"), c.WithCertificate ? Config.File("cli.pem") : QString(),
                   c.WithCertificate ? Config.File("cli.key") : QString());
        auto reply = tls.PostForm({{"method", "job_process"},
                                   {"sessionid", "0"},
                                   {"task", Task("SESSIONPROVIDER", "check_sessions_count", "LOGIN=\"nobody\"")}});
        // Without a certificate the request must go unanswered: no status 200 and no session
        // reply.
        EXPECT_EQ(reply.Status == 200, c.Answered) << reply.Status;
        EXPECT_EQ(reply.Body.contains("session_already_exists=\"0\""), c.Answered);
    }
}

} // namespace
