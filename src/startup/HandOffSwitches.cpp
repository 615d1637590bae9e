/*
 * Edits the process's switch list in place. KeepLast scans from the end, keeps the first match it
 * meets (the last in order) and removes the earlier ones. Then every "/AFTERUPDATE" is dropped.
 */
#include "startup/HandOffSwitches.h"

#include "support/CmdLineSwitches.h"

#include <QStringList>

namespace startup {

namespace {

bool IsSwitch(const QString& argument, const QString& name)
{
    const qsizetype colon = argument.indexOf(u':');
    // The name is compared with the part before the first ':', ignoring case. So "/rootprocess:42"
    // matches "/ROOTPROCESS", but "/ROOTPROCESSX" does not.
    return QStringView(argument).left(colon < 0 ? argument.size() : colon).compare(name, Qt::CaseInsensitive) == 0;
}

// Drops every argument named name but the last.
void KeepLast(QStringList& arguments, const QString& name)
{
    bool seen = false;
    // Going backwards means removeAt never shifts an index that has not been visited yet.
    for (qsizetype i = arguments.size() - 1; i >= 0; --i) {
        if (!IsSwitch(arguments[i], name))
            continue;
        if (seen)
            arguments.removeAt(i);
        seen = true;
    }
}

} // namespace

void KeepCurrentHandOffSwitches()
{
    QStringList& arguments = support::CmdLineSwitches();
    KeepLast(arguments, QStringLiteral("/ROOTPROCESS"));
    KeepLast(arguments, QStringLiteral("/UPDATEKIND"));
    KeepLast(arguments, QStringLiteral("/UPDATESHAREPATH"));
    arguments.removeIf([](const QString& argument) { return IsSwitch(argument, QStringLiteral("/AFTERUPDATE")); });
}

} // namespace startup
