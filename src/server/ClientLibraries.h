// RegisterClientLibraries: makes the COM classes of the client's libraries
// creatable through the COM object loader (support/KsComObj.h), without
// system registration. Client processes call it at start-up; the updater
// itself does not.
//
// The libraries: the connection setting "LibPath" (the merged COMMON,
// SERVER and server-mode values of the connection settings file, as the
// default connection parameters read them) split into entries at ';' and
// white space, double quotes grouping; each entry is a file mask, relative
// ones taken from the program's folder. Without entries (or without the
// settings file): every "*.ocx" file of the program's folder.
//
// Entries are checked before they touch a file: one whose folder does not
// lie inside the program's folder is skipped (a settings value cannot make
// the program load code from elsewhere). The current directory is not
// changed. A library whose type library cannot be read raises the loader's
// error. Main thread (start-up).
#pragma once

#include <QString>
#include <QStringList>

namespace server {

// The settings file IniFileName() and the running program's folder.
void RegisterClientLibraries();
void RegisterClientLibraries(const QString& iniFileName, const QString& programFolder);

// The entries of a LibPath value.
QStringList SplitLibPath(const QString& libPath);

} // namespace server
