// Command-line switches of the process.
//
// CmdLineSwitches() is the process-wide list of the process's arguments 1..n
// (argument 0, the executable, is not included). On first use it is filled
// from the arguments the process was started with (platform
// ProcessArguments), whether or not an application object exists yet;
// SetCmdLineSwitches replaces it (the program's entry, tests).
//
// A switch is a name with a leading slash, optionally followed by a colon and
// a value ("/UPDATEKIND:4"); only the first colon separates name and value.
// Names compare without regard to case.
//
// Command-line text: arguments are separated by blanks; an argument holding a
// blank, a control character or a double quote (and an empty argument) is
// written in double quotes with inner double quotes doubled.
// ParseCommandLine reads such text back into the same arguments, so a list
// survives JoinCommandLine -> ParseCommandLine unchanged.
//
// Main thread only: the list is not synchronised.
#pragma once

#include <QString>
#include <QStringList>

namespace support {

// The process-wide switch list (mutable).
QStringList& CmdLineSwitches();
void SetCmdLineSwitches(const QStringList& arguments);

// True when an argument equals name, or its part before the first colon does.
bool HasSwitch(const QString& name);
// The text after the first colon of the first argument named name (empty for a
// bare switch); defaultValue when the switch is absent.
QString GetSwitchValue(const QString& name, const QString& defaultValue = {});
// All arguments of the list as one command-line text.
QString GetSwitchesText();
// Removes every argument equal to name; an argument carrying a value
// (name:value) is kept.
void RemoveSwitch(const QString& name);
// When part is not empty: s := part if s is empty, else s + sep + part.
void AppendWithSep(QString& s, const QString& part, const QString& sep);

// One argument as it appears in a command-line text.
QString QuoteArgument(const QString& argument);
// Arguments joined by single blanks, each quoted as needed.
QString JoinCommandLine(const QStringList& arguments);
// Splits a command-line text into arguments: blanks and control characters
// separate arguments outside double quotes; double quotes group and are
// removed; a doubled quote inside quotes is one literal quote. A quoted empty
// text ("") is an empty argument.
QStringList ParseCommandLine(const QString& text);

} // namespace support
