// Fuzzes the raw-text helpers (values between marks, CDATA contents,
// character references) and the line-break unescaping. Any input must end in
// a value or in the documented exceptions.
#include "support/NXmlUtils.h"
#include "support/XmlUtils.h"

#include <cstdint>
#include <cstdlib>

using namespace support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString value;
    try {
        if (ExtractCData(text, QStringLiteral("RESULT"), value) && value.size() > text.size())
            std::abort();
    } catch (const errors::Exception&) {}
    try {
        ExtractIntVal(text, QStringLiteral("job_id=\""), QStringLiteral("\""));
    } catch (const errors::Exception&) {}
    for (qsizetype start : {qsizetype(0), text.size() / 2}) {
        qsizetype pos = start;
        value.clear();
        try {
            ReadXMLText(text, pos, value);
            if (pos < start || pos > text.size() || (pos < text.size() && text[pos] != u'<'))
                std::abort();
        } catch (const errors::Exception&) {}
    }
    const QString crlf = UnescapeLineBreaks(text, true);
    const QString lf = UnescapeLineBreaks(text, false);
    if (lf.size() > text.size() || crlf.size() > text.size())
        std::abort();
    return 0;
}
