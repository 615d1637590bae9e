/*
 * Brings path text to the engine's normal form. Both functions share one pass that copies the text
 * and skips the second backslash of each pair from a given start index.
 */
#include "update/NormalizePath.h"

namespace update {

static QString CollapsePairs(const QString& s, qsizetype from)
{
    QString out;
    out.reserve(s.size());
    out += QStringView(s).left(from);
    for (qsizetype i = from; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == u'\\' && i + 1 < s.size() && s[i + 1] == u'\\')
            ++i;
    }
    return out;
}

QString NormalizePath(const QString& s)
{
    if (s.isEmpty())
        return {};
    QString t = s;
    t.replace(u'/', u'\\');
    t = CollapsePairs(t, 1);
    // The bound keeps a lone "\" as it is.
    while (t.size() >= 2 && t.endsWith(u'\\'))
        t.chop(1);
    return t;
}

QString CollapseDoubleBackslashes(const QString& s) { return CollapsePairs(s, 0); }

} // namespace update
