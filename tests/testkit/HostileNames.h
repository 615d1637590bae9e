// One table of hostile file names for both update engines, and the folders
// every row runs in.
//
// A name is given as the bytes an update source hands over: on the wire of
// the server's comparison (NAME attribute, before XML escaping), and as the
// file name in a share (raw bytes; a backslash is an ordinary character of
// a name on this file system, so "a\..\..\x" is one file there that the
// engine would read as a path). Where a share cannot hold the name as one
// file, ShareFiles says which files the share gets instead ('/' between
// folders). Placeholders are filled by ExpandHostileName:
//   {outside}         the outside folder, engine form (backslashes)
//   {outside-native}  the outside folder, native form ('/')
//   {longpath}        a relative path that fits the share but, with its
//                     staged suffix, not the client folder (PATH_MAX)
//   {longpath-native} the same with '/' between its folders
//
// Outcome: Refused rows must fail the update with ENError
// "Недопустимое имя файла: " + one of the row's names, leaving everything
// below the base folder as it was. Taken rows are legal but tricky: the
// update succeeds, the client file TakenAs gets the source's content,
// nothing else changes and nothing outside the client folder is touched.
//
// Rows apply to both engines unless ShareWhy says why the row cannot exist
// in a share (no file name here can hold it).
#pragma once

#include "testkit/TempDir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace testkit {

enum class THostileOutcome { Refused, Taken };

struct THostileName {
    const char* What;
    std::vector<QByteArray> Names;
    std::vector<QByteArray> ShareFiles = {}; // empty: each name is one file
    THostileOutcome Outcome = THostileOutcome::Refused;
    QByteArray TakenAs = {}; // client file (native, relative) of a Taken row
    const char* ShareWhy = nullptr; // set: server engine only, and why
    // The server's action for each name, when the row fixes them (run once);
    // otherwise every name is offered for copying, then for deletion.
    std::vector<QByteArray> Actions = {};
    // The row aims at the client folder's links: where the system made none
    // (Windows without the privilege, wine) it cannot exist and is skipped.
    bool ThroughClientLink = false;
};

const std::vector<THostileName>& HostileNames();

// Content of every file a hostile source gives; the victim outside has
// other bytes of the same size.
extern const QByteArray kHostileContent;

// The longest path the system takes (bytes on Linux, characters on Windows).
extern const qsizetype kHostileMaxPath;

// The resource description of the hostile runs: one required resource
// "CLIENT" whose masks cover every file at every depth the table uses.
QString HostileResourceDescription();

// base/client  the client folder:
//                core.dll, Sub/file.dll, servintf.dll (files),
//                link -> base/outside, dangling -> base/outside/missing,
//                alias.dll -> base/outside/victim.dll,
//                planted.dll.~new -> base/outside/victim.dll
// base/outside victim.dll (read-only), evil.dll
// base/share   empty; the share engine's test fills it
// (On Windows the links are made where the system lets this process make
// them; LinksMade says whether it did.)
class THostileFolders {
public:
    THostileFolders();
    // Removes everything below the base folder byte name by byte name (a
    // name that is not UTF-8 cannot be spelled in a QString).
    ~THostileFolders();
    THostileFolders(const THostileFolders&) = delete;
    THostileFolders& operator=(const THostileFolders&) = delete;
    QString Base() const { return FBase.Path(); }
    QString Client() const { return FBase.File(QStringLiteral("client")); }
    QString Outside() const { return FBase.File(QStringLiteral("outside")); }
    QString Share() const { return FBase.File(QStringLiteral("share")); }
    // The client folder's links were made (see ThroughClientLink).
    bool LinksMade() const { return FLinksMade; }
    // The client's regular files (native relative name -> content).
    static const std::vector<std::pair<QByteArray, QByteArray>>& ClientFiles();

private:
    TempDir FBase;
    bool FLinksMade = false;
};

QByteArray ExpandHostileName(const QByteArray& name, const THostileFolders& folders);

// What the rows of one engine came to.
struct THostileTally {
    int Runs = 0;
    int Refused = 0; // ENError with the expected text, nothing changed
    int Taken = 0; // Taken rows that came out as expected
    int WritesOutside = 0; // runs that changed anything outside the client folder
    int Crashes = 0; // runs that raised anything but ENError
    int Skipped = 0; // rows that cannot exist for the engine
    std::string Summary(const char* engine) const;
};

// Runs one update of a row in fresh folders and checks it (see the header
// comment): `messages` are the texts a refusal may carry; `alsoWritten` are
// client files (native, relative to the client folder) a Taken run may add
// besides TakenAs.
void CheckHostileRun(const THostileName& row, const THostileFolders& folders, const QStringList& messages,
                     const std::function<void()>& update, THostileTally& tally,
                     const std::vector<std::string>& alsoWritten = {});

} // namespace testkit
