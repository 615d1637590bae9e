// The private-file check on real files: the user's own file that no one
// else may write, and every way of failing it that this system can make.
#include "platform/PrivateFile.h"

#include "testkit/FileModes.h"
#include "testkit/Links.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace platform;

TEST(PrivateFile, TheUsersOwnFileAndWhatIsNot)
{
    struct TCase {
        const char* Name;
        // Makes the entry at the path; false: this system cannot make it.
        std::function<bool(const testkit::TempDir&, const QString&)> Make;
        bool Private;
    };
    // Writes the file at d.File("cache"), the same path the loop passes in, and makes it
    // owner-only with mode 0600. The failing cases build on this one.
    const auto own = [](const testkit::TempDir& d, const QString&) {
        d.Write("cache", "x");
        return testkit::SetFileMode(d.File("cache"), 0600);
    };
    const TCase cases[] = {
        {"own, owner-only", own, true},
        {"everyone may write",
         [&](const testkit::TempDir& d, const QString& p) { return own(d, p) && testkit::LetEveryoneWrite(p); },
         false},
        {"the group may write",
         [&](const testkit::TempDir& d, const QString& p) {
             // Without POSIX modes this short-circuits to false before anything is written, so the
             // case is reported as skipped.
             return testkit::kPosixModes && own(d, p) && testkit::SetFileMode(p, 0620);
         },
         false},
        {"another user's",
         [&](const testkit::TempDir& d, const QString& p) { return own(d, p) && testkit::GiveToAnotherUser(p); },
         false},
        {"a link to an own file",
         [](const testkit::TempDir& d, const QString& p) {
             d.Write("target", "x");
             return testkit::SetFileMode(d.File("target"), 0600) && testkit::MakeLink(d.File("target"), p);
         },
         false},
        {"a folder", [](const testkit::TempDir& d, const QString&) { return d.Write("cache/x", "x").size() > 0; },
         false},
        {"nothing", [](const testkit::TempDir&, const QString&) { return true; }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh folder so that entries from an earlier case cannot affect it.
        testkit::TempDir d;
        const QString path = d.File("cache");
        if (!c.Make(d, path)) {
            std::cout << "[ skipped ] " << c.Name << ": not possible here\n";
            continue;
        }
        // The check is made on the path itself, which in the link case is the link rather than its
        // target.
        EXPECT_EQ(IsPrivateFile(path), c.Private);
    }
}
