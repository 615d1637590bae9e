// NormalizePath: the one normal form of paths and file masks in the update
// engine. Forward slashes become backslashes; after the first character each
// pair of backslashes becomes one (a single left-to-right pass, so the
// leading pair of a network path survives and three in a row become two);
// trailing backslashes are dropped while at least two characters remain.
// Pure function.
#pragma once

#include <QString>

namespace update {

QString NormalizePath(const QString& s);

// Every doubled backslash collapsed to one in a single pass over the whole
// text (the first character included).
QString CollapseDoubleBackslashes(const QString& s);

} // namespace update
