/*
 * Pulls values out of XML response text by string search and decodes character content without a
 * parser. ExtractBetween underlies ExtractVal and ExtractIntVal. ExtractCData finds an element
 * opening with a CDATA section and hands the position to ReadXMLText, which walks CDATA sections,
 * references and plain runs and passes each reference to AppendReference. Positions are passed by
 * reference, so the caller sees where reading stopped.
 */
#include "support/XmlRawText.h"

#include "platform/Exception.h"
#include "platform/PlatformErrors.h"

namespace support {

namespace {

[[noreturn]] void RaiseInvalidXml() { throw errors::Exception(QStringLiteral("Invalid XML format")); }

// Decodes one reference ("&...;" inclusive) at `at` in the text.
void AppendReference(QStringView ref, qsizetype at, QString& value)
{
    if (ref == u"&amp;")
        value.append(u'&');
    else if (ref == u"&lt;")
        value.append(u'<');
    else if (ref == u"&gt;")
        value.append(u'>');
    else if (ref == u"&quot;")
        value.append(u'"');
    else {
        // Decimal numeric reference: '&', '#', digits, ';'.
        const QStringView digits = ref.mid(2, ref.size() - 3);
        // A size above 3 needs at least one digit, so "&#;" fails; at most seven digits keep the
        // value below 10,000,000, so the sum cannot overflow char32_t.
        bool ok = ref.size() > 3 && ref[1] == u'#' && digits.size() <= 7;
        char32_t code = 0;
        for (qsizetype i = 0; ok && i < digits.size(); ++i) {
            const QChar c = digits[i];
            // A non-digit clears ok and ends the loop; the partial code is then thrown away with
            // the error.
            ok = c >= u'0' && c <= u'9';
            code = code * 10 + static_cast<char32_t>(c.unicode() - u'0');
        }
        // "&#0;" and values beyond U+10FFFF are rejected along with malformed forms.
        ok = ok && code > 0 && code <= 0x10FFFF;
        if (!ok)
            throw errors::EConvertError(
                QStringLiteral("Invalid HTML encoded character (%1) at position %2").arg(ref.toString()).arg(at));
        // Example: "&#128512;" gives 0x1F600, appended as the pair D83D DE00.
        if (QChar::requiresSurrogates(code)) {
            value.append(QChar(QChar::highSurrogate(code)));
            value.append(QChar(QChar::lowSurrogate(code)));
        } else {
            value.append(QChar(static_cast<char16_t>(code)));
        }
    }
}

} // namespace

bool ExtractBetween(const QString& text, const QString& startMark, const QString& endMark, QString& value)
{
    // Cleared first, so a false return always leaves value empty.
    value.clear();
    const qsizetype start = text.indexOf(startMark);
    if (start < 0)
        return false;
    const qsizetype from = start + startMark.size();
    // Searched from after the start mark, so equal start and end marks still delimit a value.
    const qsizetype end = text.indexOf(endMark, from);
    if (end < 0)
        return false;
    value = text.mid(from, end - from);
    return true;
}

QString ExtractVal(const QString& text, const QString& startMark, const QString& endMark)
{
    QString value;
    if (!ExtractBetween(text, startMark, endMark, value))
        throw errors::Exception(QStringLiteral("XMLPr.ExtractVal:\rXML format error!"));
    return value;
}

int ExtractIntVal(const QString& text, const QString& startMark, const QString& endMark)
{
    return errors::TextToInt(ExtractVal(text, startMark, endMark));
}

void ReadXMLText(const QString& text, qsizetype& pos, QString& value)
{
    static const QString CDataOpen = QStringLiteral("<![CDATA[");
    static const QString CDataClose = QStringLiteral("]]>");
    const qsizetype n = text.size();
    const QChar* p = text.constData();
    while (pos >= 0 && pos < n) {
        const QChar c = p[pos];
        if (c == u'<') {
            if (QStringView(text).mid(pos, CDataOpen.size()) != CDataOpen)
                return;
            const qsizetype from = pos + CDataOpen.size();
            const qsizetype close = text.indexOf(CDataClose, from);
            if (close < 0)
                RaiseInvalidXml();
            value.append(QStringView(text).mid(from, close - from));
            pos = close + CDataClose.size();
        } else if (c == u'&') {
            // The reference runs to the first ';' after the '&', whatever lies between;
            // AppendReference rejects anything that is not one of its forms.
            const qsizetype semi = text.indexOf(u';', pos);
            if (semi < 0)
                RaiseInvalidXml();
            // Passing pos puts the index of the '&' into the error message.
            AppendReference(QStringView(text).mid(pos, semi - pos + 1), pos, value);
            pos = semi + 1;
        } else {
            // A run of plain characters up to the next mark, appended at once.
            qsizetype end = pos + 1;
            while (end < n && p[end] != u'<' && p[end] != u'&')
                ++end;
            value.append(QStringView(text).mid(pos, end - pos));
            pos = end;
        }
    }
}

bool ExtractCData(const QString& text, const QString& tagName, QString& value)
{
    value.clear();
    const QString openTag = QStringLiteral("<%1>").arg(tagName);
    const QString closeTag = QStringLiteral("</%1>").arg(tagName);
    // For tagName "Data" this finds "<Data><![CDATA["; an element whose content starts any other
    // way is not matched.
    const qsizetype at = text.indexOf(openTag + QStringLiteral("<![CDATA["));
    if (at < 0)
        return false;
    // pos lands on the CDATA opening, so ReadXMLText takes that section first.
    qsizetype pos = at + openTag.size();
    ReadXMLText(text, pos, value);
    // ReadXMLText leaves pos on a '<' or at the end; at the end mid is empty and the comparison
    // fails.
    if (QStringView(text).mid(pos, closeTag.size()) != closeTag)
        throw errors::Exception(QStringLiteral("Invalid XML format"));
    return true;
}

} // namespace support
