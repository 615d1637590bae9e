/*
 * Wraps pugixml for DOM-level access. LoadElement parses bytes into a document, yields its root
 * and turns a failure into an exception on request. The lookup helpers walk raw pugi nodes and
 * return XmlNode handles bound to the same document. Names are compared as UTF-8 bytes with
 * strcmp, so matching is exact. UnescapeLineBreaks works on text alone.
 */
#include "support/XmlUtils.h"

#include "platform/Exception.h"

#include <cstring>

namespace support {

namespace {

XmlNode LoadElement(const char* data, size_t size, bool raiseOnError)
{
    QString reason;
    const XmlNode doc = ParseXmlDocument(data, size, &reason);
    const XmlNode root = doc.DocumentElement();
    // Without raiseOnError a null root is returned and the reason is dropped.
    if (root || !raiseOnError)
        return root;
    // A document that parsed but has no element replaces the parser's reason with a fixed one.
    if (doc)
        reason = QStringLiteral("No document element found");
    throw errors::Exception(QStringLiteral("Error loading XML:\r\n") + reason);
}

} // namespace

XmlNode LoadDOMElement(const QString& text, bool raiseOnError)
{
    const QByteArray utf8 = text.toUtf8();
    return LoadElement(utf8.constData(), static_cast<size_t>(utf8.size()), raiseOnError);
}

XmlNode LoadDOMElementUtf8(const QByteArray& utf8, bool raiseOnError)
{
    return LoadElement(utf8.constData(), static_cast<size_t>(utf8.size()), raiseOnError);
}

XmlNode FindChildElement(const XmlNode& parent, const QString& name)
{
    if (!parent)
        return {};
    // Converted once, so each child name can be compared with strcmp.
    const QByteArray n = name.toUtf8();
    for (pugi::xml_node c = parent.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), n.constData()) == 0)
            return XmlNode(parent.Document(), c);
    return {};
}

XmlNode FirstChildElement(const XmlNode& parent)
{
    if (!parent)
        return {};
    for (pugi::xml_node c = parent.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return XmlNode(parent.Document(), c);
    return {};
}

XmlNode NextSiblingElement(const XmlNode& element)
{
    if (!element)
        return {};
    const pugi::xml_node self = element.Raw();
    // Only siblings carrying this element's own name count; the others are stepped over.
    for (pugi::xml_node c = self.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(c.name(), self.name()) == 0)
            return XmlNode(element.Document(), c);
    return {};
}

QString GetCDataText(const XmlNode& node)
{
    if (!node)
        return {};
    const pugi::xml_node n = node.Raw();
    // The usual case is one CDATA section: convert it without a copy.
    pugi::xml_node only;
    // A counting pass first lets the single-section case decode straight from the node's value
    // without building a buffer.
    int count = 0;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_cdata) {
            only = c;
            ++count;
        }
    if (count == 0)
        return {};
    if (count == 1)
        return QString::fromUtf8(only.value());
    // Several sections are joined as UTF-8 bytes and decoded in one conversion.
    QByteArray all;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_cdata)
            all.append(c.value());
    return QString::fromUtf8(all);
}

QString GetTagCDataText(const XmlNode& element, const QString& tagName)
{
    if (!element)
        return {};
    const QByteArray tag = tagName.toUtf8();
    const pugi::xml_node found = element.Raw().find_node([&tag](pugi::xml_node n) {
        return n.type() == pugi::node_element && std::strcmp(n.name(), tag.constData()) == 0;
    });
    if (!found)
        return {};
    // The found node is wrapped with the element's document, so the handle stays tied to it.
    return GetCDataText(XmlNode(element.Document(), found));
}

QString UnescapeLineBreaks(const QString& text, bool asCRLF)
{
    static const QString Cr = QStringLiteral("&#13;");
    static const QString Lf = QStringLiteral("&#10;");
    qsizetype first = text.indexOf(Cr);
    const qsizetype firstLf = text.indexOf(Lf);
    // Takes the earlier of the two sequences; everything before it is copied unchanged in one
    // append.
    if (first < 0 || (firstLf >= 0 && firstLf < first))
        first = firstLf;
    if (first < 0)
        return text;

    QString out;
    out.reserve(qRound(text.size() * 1.2));
    out.append(QStringView(text).left(first));
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = first;
    while (i < n) {
        // i + 4 < n keeps all five characters in range; a match is exactly "&#13;" or "&#10;".
        if (p[i] == u'&' && i + 4 < n && p[i + 1] == u'#' && p[i + 2] == u'1' && p[i + 4] == u';'
            && (p[i + 3] == u'3' || p[i + 3] == u'0')) {
            // Example: "a&#13;&#10;b" gives "a\r\nb" with asCRLF and "a\nb" without, since "&#13;"
            // adds nothing.
            if (p[i + 3] == u'0') {
                if (asCRLF)
                    out.append(u'\r');
                out.append(u'\n');
            }
            i += 5;
            continue;
        }
        out.append(p[i]);
        ++i;
    }
    return out;
}

} // namespace support
