// Portable part of the file-system layer: the engine and Qt forms of a
// path, name matching and the case-ignoring resolution of a relative path
// (built on NameOnDisk and ListNames).
#include "platform/Files.h"

#include <QStringList>

#include <algorithm>

namespace platform {

// Only '/' becomes '\', and backslashes already there stay, so a path in Qt or engine form comes
// out in engine form: "a/b\c" gives "a\b\c".
QString EnginePath(const QString& nativePath)
{
    QString s = nativePath;
    s.replace(u'/', u'\\');
    return s;
}

QString QtPath(const QString& path)
{
    QString s = path;
    s.replace(u'\\', u'/');
    return s;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

namespace {

// Case folding rather than lower-casing, so both MatchSet and MatchesMask compare the name's and
// the mask's characters as the same letter whatever their case.
inline char32_t Fold(QChar c) { return c.toCaseFolded().unicode(); }

// Matches one bracket set starting at mask[mi] == '['. Returns the index just
// past the closing ']' and sets `hit`; returns -1 when the set is not closed
// (the '[' is then an ordinary character).
qsizetype MatchSet(QStringView mask, qsizetype mi, QChar ch, bool& hit)
{
    qsizetype i = mi + 1;
    bool negate = false;
    if (i < mask.size() && (mask[i] == u'!' || mask[i] == u'^')) {
        negate = true;
        ++i;
    }
    const char32_t c = Fold(ch);
    bool in = false;
    // `first` makes a ']' right after '[' (or after the negation mark) a member rather than the
    // end, so "[]a]" matches ']' or 'a'.
    bool first = true;
    while (i < mask.size() && (first || mask[i] != u']')) {
        first = false;
        const char32_t lo = Fold(mask[i]);
        // A '-' just before ']' is a plain member ("[a-]" holds 'a' and '-'); min/max let a range
        // run either way, so "[z-a]" equals "[a-z]".
        if (i + 2 < mask.size() && mask[i + 1] == u'-' && mask[i + 2] != u']') {
            const char32_t hi = Fold(mask[i + 2]);
            if (c >= std::min(lo, hi) && c <= std::max(lo, hi))
                in = true;
            i += 3;
        } else {
            if (c == lo)
                in = true;
            ++i;
        }
    }
    // The mask ran out with no closing ']'; the -1 tells MatchesMask to compare the '[' as an
    // ordinary character.
    if (i >= mask.size())
        return -1;
    hit = in != negate;
    return i + 1;
}

} // namespace

bool MatchesMask(const QString& name, const QString& mask)
{
    if (mask == u"*.*" || mask == u"*")
        return true;
    const QStringView n(name);
    const QStringView m(mask);
    qsizetype ni = 0, mi = 0;
    // starMi is the mask index just past the last '*', and starNi the first name index that star
    // has not yet swallowed; -1 means no star was seen.
    qsizetype starMi = -1, starNi = 0;
    while (ni < n.size()) {
        if (mi < m.size()) {
            const QChar mc = m[mi];
            if (mc == u'*') {
                starMi = ++mi;
                starNi = ni;
                continue;
            }
            if (mc == u'?') {
                ++mi;
                ++ni;
                continue;
            }
            if (mc == u'[') {
                bool hit = false;
                const qsizetype next = MatchSet(m, mi, n[ni], hit);
                if (next >= 0) {
                    if (hit) {
                        mi = next;
                        ++ni;
                        continue;
                    }
                } else if (Fold(n[ni]) == Fold(mc)) {
                    ++mi;
                    ++ni;
                    continue;
                }
            } else if (Fold(n[ni]) == Fold(mc)) {
                ++mi;
                ++ni;
                continue;
            }
        }
        // On a mismatch the last star swallows one more name character and matching resumes after
        // it. Without an earlier star the name fails.
        if (starMi < 0)
            return false;
        mi = starMi;
        ni = ++starNi;
    }
    // Stars left at the end match an empty run, so "ab*" matches "ab".
    while (mi < m.size() && m[mi] == u'*')
        ++mi;
    return mi == m.size();
}

QString ResolvePathNoCase(const QString& root, const QString& relative)
{
    QString result = root;
    while (result.size() > 1 && (result.endsWith(u'\\') || result.endsWith(u'/')))
        result.chop(1);
    // `existing` says whether `result` still names a folder on disk; once a component is not
    // found, later parts are kept as given, with no further lookups.
    bool existing = DirectoryExists(result);
    const QStringList parts = relative.split(u'\\', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        QString chosen = part;
        if (existing) {
            const QString onDisk = NameOnDisk(result + u'\\' + part);
            if (!onDisk.isEmpty()) {
                chosen = onDisk;
            } else {
                // Of several entries differing only in case ("Data" and "data"), the smallest by
                // ordinal comparison is taken, so the choice does not depend on listing order.
                QString best;
                for (const QString& name : ListNames(result))
                    if (SameName(name, part) && (best.isEmpty() || name < best))
                        best = name;
                if (!best.isEmpty())
                    chosen = best;
                else
                    existing = false;
            }
        }
        result += u'\\' + chosen;
        if (existing)
            existing = DirectoryExists(result);
    }
    return result;
}

} // namespace platform
