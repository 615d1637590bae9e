/*
 * Line-break and wrapping helpers: UnixLineBreaks folds CR LF, LF CR and lone CR into LF,
 * NormalizeLineBreaks gives lone LFs a CR, DisplayText adds zero-width spaces to long unbroken
 * runs, and WithoutDisplayBreaks removes them again.
 */
#include "ui/NormalizeLineBreaks.h"

namespace ui {

namespace {

constexpr QChar ZeroWidthSpace(0x200B);
// A run becomes breakable after 20 non-space characters; from then on a zero-width space follows
// each separator, or is forced once 40 characters pass without a break.
constexpr int LongRun = 40;

bool IsSeparator(QChar c)
{
    return c == u'\\' || c == u'/' || c == u'.' || c == u'_' || c == u'-' || c == u',' || c == u';' || c == u'='
        || c == u'&' || c == u'?';
}

} // namespace

QString NormalizeLineBreaks(const QString& text)
{
    if (!text.contains(u'\n'))
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An LF already preceded by CR stays as it is; an LF at index 0 always gets a CR.
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            result += u'\r';
        result += c;
    }
    return result;
}

QString UnixLineBreaks(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            const QChar pair = c == u'\r' ? u'\n' : u'\r';
            // A CR followed by LF, or an LF followed by CR, consumes both and yields one LF;
            // "\r\n\r" therefore gives two LFs.
            if (i + 1 < text.size() && text.at(i + 1) == pair)
                ++i;
            result += u'\n';
        } else {
            result += c;
        }
    }
    return result;
}

QString WithoutDisplayBreaks(const QString& text)
{
    QString result = text;
    result.remove(ZeroWidthSpace);
    return result;
}

QString DisplayText(const QString& text)
{
    const QString lines = UnixLineBreaks(text);
    QString result;
    result.reserve(lines.size() + lines.size() / 16);
    qsizetype run = 0;
    qsizetype sinceBreak = 0;
    for (const QChar c : lines) {
        result += c;
        if (c.isSpace()) {
            run = 0;
            sinceBreak = 0;
            continue;
        }
        ++run;
        ++sinceBreak;
        if (run < LongRun / 2)
            continue;
        if (IsSeparator(c) || sinceBreak >= LongRun) {
            result += ZeroWidthSpace;
            sinceBreak = 0;
        }
    }
    return result;
}

} // namespace ui
