// The process-wide default connection settings: a sorted list of name=value
// lines used wherever a component is made without a settings object.
//
// Built once per process, on the first GetDefaultConnectionParam call, from
// the connection settings file the start-up code names (IniFileName); an
// empty name leaves the list empty. Later changes of the file are not seen.
// If that first build fails (for instance the file does not exist) the error
// reaches the caller and the list stays empty for the rest of the process.
//
// How a file becomes the list (LoadDefaultConnectionParams):
//  - a file without sections is taken line by line (plain name=value lines);
//  - otherwise the lines of section "COMMON", then those of "SERVER";
//  - "ServerMode" (upper-cased) names a further section whose lines are
//    added too; an empty mode with a "CORBA" section present means "CORBA"
//    (and the list's "ServerMode" says so);
//  - the list is sorted ignoring case and keeps identical lines once; a name
//    looked up gives the value of the first matching line in that order.
//
// Thread-safe.
#pragma once

#include <QString>
#include <QStringList>

namespace server {

// Value of the name (letter case ignored); empty when missing.
QString GetDefaultConnectionParam(const QString& name);
// The whole list (built on first use like GetDefaultConnectionParam).
QStringList DefaultConnectionParams();

// The build step for one file; raises when the file cannot be read.
QStringList LoadDefaultConnectionParams(const QString& fileName);
// Lookup in a list made by LoadDefaultConnectionParams.
QString LookupConnectionParam(const QStringList& params, const QString& name);

} // namespace server
