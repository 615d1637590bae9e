// A byte-exact picture of a folder tree, for tests that must prove that an
// operation wrote nothing: every entry below the root (links never
// followed) keyed by its native path relative to the root ('/' between
// parts, raw bytes of the names), with what it is - a file with its mode,
// last-write time and content, a folder with its mode, a link with what it
// names, or anything else. Two snapshots compare equal exactly when nothing
// below the root was created, removed, renamed, written, touched or had its
// mode changed (a folder's own time is left out: listing it does not count,
// but a name created and removed again changes it).
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace testkit {

using TFolderSnapshot = std::map<std::string, std::string>;

TFolderSnapshot SnapshotFolder(const QString& root);

// The entries of a snapshot whose path starts with `prefix` ("client/"), or
// all the others.
TFolderSnapshot SnapshotPart(const TFolderSnapshot& snapshot, const std::string& prefix, bool inside);

// Every file below a folder (relative name -> content, '/' between parts),
// hidden and staged names included: for tests that compare what a folder
// holds rather than prove that nothing was touched.
std::map<QString, QByteArray> FileContents(const QString& root);

} // namespace testkit
