/*
 * Keeps the process's arguments, without the program name, as a lazily filled list that look-ups
 * search by case-insensitive name, and converts between argument lists and one command-line
 * string. Quoting doubles a quote inside quotes, and parsing reads it back, so ParseCommandLine
 * returns what QuoteArgument and JoinCommandLine produced.
 */
#include "support/CmdLineSwitches.h"

#include "platform/Process.h"

#include <optional>

namespace support {

namespace {

std::optional<QStringList>& SwitchList()
{
    static std::optional<QStringList> list;
    return list;
}

// The argument's name: the part before its first colon, or all of it.
QStringView NameOf(const QString& argument)
{
    const qsizetype colon = argument.indexOf(u':');
    return colon < 0 ? QStringView(argument) : QStringView(argument).left(colon);
}

// Every character up to and including space counts as a separator, tabs and line breaks among
// them.
bool IsSeparator(QChar c) { return c.unicode() <= u' '; }

} // namespace

QStringList& CmdLineSwitches()
{
    std::optional<QStringList>& list = SwitchList();
    // Filled from what the kernel keeps, not from the application object:
    // a look-up made before that object exists must see the real arguments
    // too (and must not leave an empty list behind for the rest of the run).
    if (!list)
        list.emplace(platform::ProcessArguments().mid(1));
    return *list;
}

// Replaces the list; from then on the process arguments are never read.
void SetCmdLineSwitches(const QStringList& arguments) { SwitchList() = arguments; }

bool HasSwitch(const QString& name)
{
    for (const QString& argument : CmdLineSwitches())
        if (NameOf(argument).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString GetSwitchValue(const QString& name, const QString& defaultValue)
{
    for (const QString& argument : CmdLineSwitches()) {
        if (NameOf(argument).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype colon = argument.indexOf(u':');
        // The first match wins; a switch given without a colon yields an empty string, not the
        // default.
        return colon < 0 ? QString() : argument.mid(colon + 1);
    }
    return defaultValue;
}

QString GetSwitchesText() { return JoinCommandLine(CmdLineSwitches()); }

void RemoveSwitch(const QString& name)
{
    // Compares whole arguments, so "/X" does not remove "/X:1".
    CmdLineSwitches().removeIf(
        [&](const QString& argument) { return argument.compare(name, Qt::CaseInsensitive) == 0; });
}

void AppendWithSep(QString& s, const QString& part, const QString& sep)
{
    if (part.isEmpty())
        return;
    // Empty parts are skipped: appending "a", then "", then "b" with ", " gives "a, b".
    if (s.isEmpty())
        s = part;
    else
        s += sep + part;
}

QString QuoteArgument(const QString& argument)
{
    // An empty argument is quoted so that it survives as "".
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        if (c == u' ' || c == u'"' || c.unicode() < 0x20) {
            needsQuotes = true;
            break;
        }
    if (!needsQuotes)
        return argument;
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += u'"';
    for (QChar c : argument) {
        if (c == u'"')
            quoted += u'"';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QString JoinCommandLine(const QStringList& arguments)
{
    QString text;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += u' ';
        text += QuoteArgument(arguments.at(i));
    }
    return text;
}

QStringList ParseCommandLine(const QString& text)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            inArgument = true;
            // Inside quotes, a doubled quote is a literal one: "a""b" parses to a"b.
            if (inQuotes && i + 1 < n && text.at(i + 1) == u'"') {
                current += u'"';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (!inQuotes && IsSeparator(c)) {
            // Only an argument already begun is pushed, so runs of separators add nothing, while
            // "" alone still gives an empty argument.
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

} // namespace support
