// Fuzzes the parse of a text into a root element and the walks every caller
// makes over the result. Any input must end in a root or in the documented
// exceptions; a parsed document must serialise to a text that parses again,
// and from then on serialising and parsing must be stable. (The first round
// may change a text: a CR inside character data is written as it is and the
// next parse turns it into LF, as XML line-end handling requires.)
#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "support/NXmlUtils.h"
#include "support/XmlUtils.h"

#include <cstdint>
#include <cstdlib>

using namespace support;

namespace {

void Walk(const XmlNode& node, int depth)
{
    if (depth > 64)
        return;
    XmlNode child;
    FindChildNode(node, QStringLiteral("message"), child);
    ReadChildCData(node, QStringLiteral("MESSAGE"));
    QVariant v;
    ReadChildValue(node, QStringLiteral("a"), v);
    QString s;
    ReadAttrNotEmpty(node, QStringLiteral("code"), s);
    GetCDataText(node);
    for (const XmlNode& c : ChildElements(node))
        Walk(c, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    XmlNode root;
    try {
        root = LoadXMLRoot(text);
    } catch (const errors::Exception&) {
        return 0;
    }
    if (!root.IsElement())
        std::abort();
    Walk(root, 0);
    GetTagCDataText(root, QStringLiteral("MESSAGE"));

    QString texts[3];
    texts[0] = DocumentXmlText(root);
    for (int round = 1; round < 3; ++round) {
        try {
            texts[round] = DocumentXmlText(LoadXMLRoot(texts[round - 1]));
        } catch (const errors::Exception&) {
            std::abort(); // our own output must parse
        }
    }
    if (texts[2] != texts[1])
        std::abort();

    try {
        const errors::ENError e = errors::ENError::CreateFromServerResult(text);
        const XmlNode task = NewXMLRoot(QStringLiteral("TASK"));
        e.AssignIgnoreParams(task, false);
    } catch (const errors::EVariantError&) {}
    return 0;
}
