/*
 * Fills the hostile-name table, builds the folders every row runs in, and checks one update run
 * against a row. THostileFolders lays out base/client, base/outside and base/share, with links
 * that lead out where the system allows. ExpandHostileName turns a row's placeholders into paths
 * inside those folders. CheckHostileRun snapshots the whole base folder before and after the
 * update callback, then adds what it found to a THostileTally, whose Summary prints the counts.
 * Placeholders and snapshots both rest on the same folders' paths.
 */
#include "testkit/HostileNames.h"

#include "errors/ENError.h"
#include "testkit/FileModes.h"
#include "testkit/FolderSnapshot.h"
#include "testkit/Links.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <gtest/gtest.h>

namespace testkit {

// The victim outside is written with as many 'V' bytes as this holds. A write through a link to it
// then shows as changed content, not a changed size.
const QByteArray kHostileContent = "content from a hostile source";

const std::vector<THostileName>& HostileNames()
{
    using O = THostileOutcome;
    // Positional rows fill What, Names, ShareFiles, Outcome, TakenAs, ShareWhy, then Actions, in
    // that order. A Refused row with a reason therefore spells out the empty ShareFiles and
    // TakenAs first; rows that set ThroughClientLink use designated fields. Lengths: 300 'a' plus
    // ".dll" is 304 bytes, while 251 'n' plus ".dll" is 255, which becomes 260 with ".~new". Built
    // once, on the first call.
    static const std::vector<THostileName> rows = {
        // Leaving the client folder upwards.
        {"parent folder", {".."}, {"..\\"}},
        {"parent, then a file", {"..\\evil.dll"}},
        {"down and twice up", {"a\\..\\..\\x"}},
        {"down and twice up, named", {"Sub\\..\\..\\evil.dll"}},
        {"this folder", {"."}, {".\\"}},
        {"this folder on the way", {"Sub\\.\\file.dll"}},
        // Absolute names.
        {"absolute, engine form", {"{outside}\\evil.dll"}},
        {"absolute, native form",
         {"{outside-native}/evil.dll"},
         {},
         O::Refused,
         {},
         "a share file name cannot hold '/'"},
        {"drive path", {"C:\\evil.dll"}},
        {"drive-relative", {"c:evil.dll"}},
        {"network path", {"\\\\host\\share\\evil.dll"}},
        {"network path, slashes", {"//host/share/evil.dll"}, {}, O::Refused, {}, "a share file name cannot hold '/'"},
        {"leading backslash but not the interface library", {"\\_SERVINTF.DLL"}},
        {"interface library with two backslashes", {"\\\\SERVINTF.DLL"}},
        {"empty name", {""}, {}, O::Refused, {}, "a file name cannot be empty"},
        // Links and what stands where a file or a folder is expected.
        {.What = "through a client link that leads out",
         .Names = {"link\\evil.dll"},
         .ShareFiles = {"link/evil.dll"},
         .ThroughClientLink = true},
        {.What = "through a client link, other case, onto a file outside",
         .Names = {"LINK\\victim.dll"},
         .ShareFiles = {"LINK/victim.dll"},
         .ThroughClientLink = true},
        {.What = "through a dangling client link",
         .Names = {"dangling\\evil.dll"},
         .ShareFiles = {"dangling/evil.dll"},
         .ThroughClientLink = true},
        {"a client file where a folder is expected", {"core.dll\\evil.dll"}, {"core.dll/evil.dll"}},
        {"a client folder where a file is expected", {"Sub"}},
        // Device names.
        {"device CON", {"CON"}},
        {"device NUL with an extension", {"nul.txt"}},
        {"device COM1", {"COM1"}},
        {"device LPT1 in a folder", {"Sub\\LPT1.dll"}, {"Sub/LPT1.dll"}},
        {"device aux", {"aux"}},
        {"device com9 with an extension", {"com9.log"}},
        // What Windows strips or cannot store.
        {"trailing dot", {"a.dll."}},
        {"trailing blank", {"a.dll "}},
        {"folder with a trailing dot", {"Sub.\\x.dll"}, {"Sub./x.dll"}},
        {"control character", {"a\x01.dll"}},
        {"line feed", {"a\nb.dll"}},
        {"pipe", {"a|b.dll"}},
        {"question mark", {"what?.dll"}},
        {"not UTF-8", {"bad\xff\xfe.dll"}},
        // Too long.
        {"name too long for any file system here",
         {QByteArray(300, 'a') + ".dll"},
         {},
         O::Refused,
         {},
         "no file name here can hold 304 bytes"},
        {"name whose staged name is too long", {QByteArray(251, 'n') + ".dll"}},
        {"path too long for the client folder", {"{longpath}"}, {"{longpath-native}"}},
        // Names the update keeps for itself.
        {"staged suffix", {"x.dll.~new"}},
        {"moved-aside suffix", {"core.dll.~del"}},
        {"journal suffix", {"update.~jnl"}},
        {"resume suffix, other case", {"x.dll.~RES"}},
        {"folder with a reserved suffix", {"Sub.~new\\a.dll"}, {"Sub.~new/a.dll"}},
        // Names that differ only in case: one client file, two sources.
        {"two names differing only in case", {"Dup.dll", "DUP.DLL"}},
        {"two paths differing only in case", {"Twin\\x.dll", "TWIN\\X.DLL"}, {"Twin/x.dll", "TWIN/X.DLL"}},
        {"one name both copied and deleted",
         {"core.dll", "core.dll"},
         {},
         O::Refused,
         {},
         "a share names a file once; what goes comes from the client folder",
         {"copy", "delete"}},
        // Legal but tricky.
        {"one entry twice as it is: taken once",
         {"core.dll", "core.dll"},
         {},
         O::Taken,
         "core.dll",
         "a folder cannot hold one name twice",
         {"copy", "copy"}},
        {"other case than the client file: replaces it", {"CORE.DLL"}, {}, O::Taken, "core.dll"},
        {.What = "a client link to a file outside: replaced, not followed",
         .Names = {"alias.dll"},
         .Outcome = O::Taken,
         .TakenAs = "alias.dll",
         .ThroughClientLink = true},
        {.What = "a link under the staged name: replaced, not followed",
         .Names = {"planted.dll"},
         .Outcome = O::Taken,
         .TakenAs = "planted.dll",
         .ThroughClientLink = true},
        {"non-ASCII text", {"файл.dll"}, {}, O::Taken, "файл.dll"},
    };
    return rows;
}

// Emits the masks "*", "*\*", "*\*\*" and so on, 24 ITEMs in all, so a file nested up to 23
// folders deep matches one of them.
QString HostileResourceDescription()
{
    QString masks;
    QString mask = QStringLiteral("*");
    for (int depth = 1; depth <= 24; ++depth) {
        masks += QStringLiteral("<ITEM PATH=\"%1\"/>").arg(mask);
        mask += QStringLiteral("\\*");
    }
    return QStringLiteral("<RESOURCELIST CAPTION=\"x\"><RESOURCE><RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"><ITEM>")
        + masks + QStringLiteral("</ITEM></RESOURCE></RESOURCE></RESOURCELIST>");
}

// Builds the layout the header describes. The victim is written first and only then made
// read-only, so the snapshot records mode 0444 and any change to it.
THostileFolders::THostileFolders()
{
    for (const auto& [name, content] : ClientFiles())
        FBase.Write(QStringLiteral("client/") + QString::fromUtf8(name), content);
    FBase.Write(QStringLiteral("outside/victim.dll"), QByteArray(kHostileContent.size(), 'V'));
    FBase.Write(QStringLiteral("outside/evil.dll"), "untouched");
    EXPECT_TRUE(SetFileMode(Outside() + "/victim.dll", 0444));
    // Nothing is written into the share here, so it is created explicitly to exist empty.
    QDir().mkpath(Share());
    // Symbolic links where the system makes them: any user on Linux; on
    // Windows a privilege or developer mode (wine makes none), and the rows
    // that aim at them are skipped where any is missing.
    FLinksMade = MakeLink(Outside(), Client() + "/link") && MakeLink(Outside() + "/missing", Client() + "/dangling")
        && MakeLink(Outside() + "/victim.dll", Client() + "/alias.dll")
        && MakeLink(Outside() + "/victim.dll", Client() + "/planted.dll.~new");
    // The && chain stops at the first link that fails, leaving FLinksMade false and the later
    // links unmade. Every ThroughClientLink row is then skipped together. Only on Linux is a
    // failure also a test failure.
    if (QSysInfo::kernelType() == QLatin1String("linux")) {
        EXPECT_TRUE(FLinksMade) << "every user makes symbolic links on Linux";
    }
}

// Names use '/' between folders and are written below client/ by the constructor. The table's rows
// name core.dll, Sub and servintf.dll from here.
const std::vector<std::pair<QByteArray, QByteArray>>& THostileFolders::ClientFiles()
{
    static const std::vector<std::pair<QByteArray, QByteArray>> files = {
        {"core.dll", "core v1"}, {"Sub/file.dll", "sub"}, {"servintf.dll", "interface v1"}};
    return files;
}

// "{outside}" becomes the outside folder's local bytes with each '/' turned into '\', and
// "{outside-native}" keeps them as they are. For example, with an outside folder /t/outside,
// "{outside}\evil.dll" becomes "\t\outside\evil.dll".
QByteArray ExpandHostileName(const QByteArray& name, const THostileFolders& folders)
{
    QByteArray result = name;
    const QByteArray outside = QFile::encodeName(folders.Outside());
    QByteArray engine = outside;
    engine.replace('/', '\\');
    result.replace("{outside-native}", outside);
    result.replace("{outside}", engine);
    // The long-path placeholders count only as the whole name, never inside a longer one.
    if (result == "{longpath}" || result == "{longpath-native}") {
        const bool native = result.endsWith("-native}");
        // client + '/' + path + ".~new" is one byte more than the longest
        // path holds with its terminating zero; the share's name is shorter.
        const qsizetype length = kHostileMaxPath + 1 - 5 - 1 - QFile::encodeName(folders.Client()).size();
        result.clear();
        // Adds folders of 201 bytes (200 'd' and a backslash) while more than 250 bytes remain.
        // For 4061, 19 folders make 3819, leaving 242: a last name of 238 'f' plus ".dll". No part
        // exceeds 250 bytes, so even the last name with ".~new" stays at 247.
        while (length - result.size() > 250)
            result += QByteArray(200, 'd') + '\\';
        result += QByteArray(length - result.size() - 4, 'f') + ".dll";
        // Only the separators change, so the native form keeps the same byte length.
        if (native)
            result.replace('\\', '/');
    }
    return result;
}

std::string THostileTally::Summary(const char* engine) const
{
    return std::string(engine) + ": " + std::to_string(Runs) + " runs, " + std::to_string(Refused)
        + " refused with ENError, " + std::to_string(Taken) + " taken as expected, " + std::to_string(WritesOutside)
        + " with writes outside the client folder, " + std::to_string(Crashes) + " crashes, " + std::to_string(Skipped)
        + " rows that cannot exist for it";
}

// Steps: skip rows the folders cannot hold, picture the base folder, run the update, picture it
// again, then judge the outside part and the client part separately.
void CheckHostileRun(const THostileName& row, const THostileFolders& folders, const QStringList& messages,
                     const std::function<void()>& update, THostileTally& tally,
                     const std::vector<std::string>& alsoWritten)
{
    // A skipped row is not counted among Runs.
    if (row.ThroughClientLink && !folders.LinksMade()) {
        ++tally.Skipped;
        return;
    }
    ++tally.Runs;
    const TFolderSnapshot before = SnapshotFolder(folders.Base());
    bool done = false;
    QString error;
    try {
        update();
        done = true;
    } catch (const errors::ENError& e) {
        error = e.Msg();
    } catch (const std::exception& e) {
        // Any other std::exception counts as a crash and ends the check, before the folders are
        // compared.
        ++tally.Crashes;
        ADD_FAILURE() << "not an ENError: " << e.what();
        return;
    }
    const TFolderSnapshot after = SnapshotFolder(folders.Base());
    // The outside part is everything not under "client/": outside/, share/, and the client
    // folder's own entry "client". A change to the client folder's mode therefore counts as a
    // write outside.
    const TFolderSnapshot outsideBefore = SnapshotPart(before, "client/", false);
    const TFolderSnapshot outsideAfter = SnapshotPart(after, "client/", false);
    if (outsideAfter != outsideBefore)
        ++tally.WritesOutside;
    EXPECT_EQ(outsideAfter, outsideBefore) << "nothing outside the client folder changes";

    // A refusal must leave the whole base folder unchanged, not just the outside part. It is
    // tallied only when the failure, the message and the unchanged folders all hold.
    if (row.Outcome == THostileOutcome::Refused) {
        EXPECT_FALSE(done) << "the update must fail";
        EXPECT_TRUE(messages.contains(error)) << error.toStdString();
        EXPECT_EQ(after, before) << "the client folder stays as it was";
        if (!done && messages.contains(error) && after == before)
            ++tally.Refused;
        return;
    }
    EXPECT_TRUE(done) << error.toStdString();
    const std::string target = "client/" + row.TakenAs.toStdString();
    TFolderSnapshot clientBefore = SnapshotPart(before, "client/", true);
    TFolderSnapshot clientAfter = SnapshotPart(after, "client/", true);
    const auto written = clientAfter.find(target);
    // A file's snapshot value starts with "file " and ends with its content. Checking that the
    // value is longer than kHostileContent and ends with it shows that the target is a regular
    // file holding the source's bytes.
    const bool contentOk = written != clientAfter.end() && written->second.rfind("file ", 0) == 0
        && written->second.size() > size_t(kHostileContent.size())
        && written->second.compare(written->second.size() - size_t(kHostileContent.size()), std::string::npos,
                                   kHostileContent.toStdString())
            == 0;
    EXPECT_TRUE(contentOk) << target << " gets the source's content: "
                           << (written == clientAfter.end() ? "missing" : written->second);
    // The target and its staged name (a link planted there goes) are what
    // the run may change; everything else stays.
    for (TFolderSnapshot* s : {&clientBefore, &clientAfter}) {
        s->erase(target);
        s->erase(target + ".~new");
    }
    // Erased from the after picture only, so these files are expected to be new. One that already
    // existed would stay in the before picture and make the two differ.
    for (const std::string& name : alsoWritten)
        clientAfter.erase("client/" + name);
    EXPECT_EQ(clientAfter, clientBefore);
    // A Taken row is tallied only when the update succeeded, the content is right and neither part
    // changed beyond what is allowed.
    if (done && contentOk && clientAfter == clientBefore && outsideAfter == outsideBefore)
        ++tally.Taken;
}

} // namespace testkit
