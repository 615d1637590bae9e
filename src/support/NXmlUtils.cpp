/*
 * Builds on pugixml through XmlNode: loading a document's root, finding children by name, reading
 * text, CDATA and attributes, and enumerating element children. Child lookups go through
 * FindChildRaw, which returns the first element match as a raw pugi node. The public functions
 * rewrap that node with the parent's Document(). Strings go to pugixml as UTF-8 and come back
 * through QString::fromUtf8.
 */
#include "support/NXmlUtils.h"

#include <algorithm>

namespace support {

namespace {

constexpr int kRootNotFoundSnippet = 100;

// The message carries at most the first 100 characters of the input.
[[noreturn]] void RaiseRootNotFound(const QString& head)
{
    throw errors::Exception(QStringLiteral("XML format error: root not found!\r\r") + head.left(kRootNotFoundSnippet));
}

// `original` is the text as the caller gave it, when it was UTF-16.
XmlNode LoadRoot(const char* data, size_t size, const QString* original)
{
    QString reason;
    const XmlNode doc = ParseXmlDocument(data, size, &reason);
    if (!doc)
        throw EDOMParseError(QStringLiteral("XML parse error: ") + reason);
    XmlNode root;
    if (!FindRootNode(doc, root)) {
        if (original)
            RaiseRootNotFound(*original);
        // 100 UTF-16 characters never take more than 300 bytes of UTF-8.
        const size_t headBytes = std::min<size_t>(size, 4 * kRootNotFoundSnippet);
        RaiseRootNotFound(QString::fromUtf8(data, static_cast<qsizetype>(headBytes)));
    }
    return root;
}

// A null node gives a null result. Only element children are considered, each compared by
// SameNameIgnoringAsciiCase against the UTF-8 form of name.
pugi::xml_node FindChildRaw(const XmlNode& node, const QString& name)
{
    if (!node)
        return {};
    const QByteArray n = name.toUtf8();
    for (pugi::xml_node c = node.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameNameIgnoringAsciiCase(c.name(), n.constData()))
            return c;
    return {};
}

} // namespace

// Returns the new root element, not the document; the version declaration is appended first, so it
// precedes the root.
XmlNode NewXMLRoot(const QString& rootName)
{
    XmlNode doc = XmlNode::NewDocument();
    pugi::xml_node decl = doc.Raw().append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    return doc.AppendElement(rootName);
}

// The caller's string is passed along so that a missing-root error quotes the original text.
XmlNode LoadXMLRoot(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return LoadRoot(utf8.constData(), static_cast<size_t>(utf8.size()), &text);
}

XmlNode LoadXMLRootUtf8(const QByteArray& utf8)
{
    return LoadRoot(utf8.constData(), static_cast<size_t>(utf8.size()), nullptr);
}

// root is reset first, so failure leaves it null. Going through OwnerDocument lets any node of the
// document be passed, and non-element nodes such as the declaration or comments are skipped.
bool FindRootNode(const XmlNode& document, XmlNode& root)
{
    root = XmlNode();
    const XmlNode doc = document.OwnerDocument();
    for (pugi::xml_node c = doc.Raw().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            root = XmlNode(doc.Document(), c);
            return true;
        }
    return false;
}

bool FindChildNode(const XmlNode& node, const QString& name, XmlNode& child)
{
    const pugi::xml_node c = FindChildRaw(node, name);
    child = c ? XmlNode(node.Document(), c) : XmlNode();
    return static_cast<bool>(c);
}

XmlNode GetChildNode(const XmlNode& node, const QString& name)
{
    XmlNode child;
    if (!FindChildNode(node, name, child))
        throw errors::Exception(QStringLiteral("XML format error: child node with name \"%1\" not found").arg(name));
    return child;
}

// Three outcomes: no child gives false and an invalid variant; an empty element gives true and an
// invalid variant. Otherwise the result is true with the concatenated direct text and CDATA
// children; for example, "x<b>y</b><![CDATA[z]]>" reads as "xz".
bool ReadChildValue(const XmlNode& node, const QString& name, QVariant& value)
{
    value = QVariant();
    const pugi::xml_node c = FindChildRaw(node, name);
    if (!c)
        return false;
    if (!c.first_child())
        return true;
    QByteArray text("");
    for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling())
        if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata)
            text.append(t.value());
    value = QString::fromUtf8(text);
    return true;
}

// The returned flag is what tells a missing child apart from one with an empty value.
bool ReadChildValueStr(const XmlNode& node, const QString& name, QString& value)
{
    QVariant v;
    const bool found = ReadChildValue(node, name, v);
    value = v.isNull() ? QString() : v.toString();
    return found;
}

// Only CDATA children count, and plain text is ignored; a present child without CDATA gives an
// empty string rather than an invalid variant.
QVariant ReadChildCData(const XmlNode& node, const QString& name)
{
    const pugi::xml_node c = FindChildRaw(node, name);
    if (!c)
        return {};
    QByteArray text("");
    for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling())
        if (t.type() == pugi::node_cdata)
            text.append(t.value());
    return QVariant(QString::fromUtf8(text));
}

// A lone CDATA child is overwritten in place; several children are all removed before one CDATA
// node is appended.
void WriteChildCData(const XmlNode& node, const QString& name, const QVariant& value)
{
    if (!node)
        return;
    const QByteArray data = value.toString().toUtf8();
    pugi::xml_node child = FindChildRaw(node, name);
    if (child) {
        const pugi::xml_node first = child.first_child();
        const bool single = first && !first.next_sibling();
        if (single && first.type() == pugi::node_cdata) {
            pugi::xml_node(first).set_value(data.constData());
            return;
        }
        if (!single)
            child.remove_children();
    } else {
        // A missing child is created at the end, spelt as name is given.
        child = node.Raw().append_child(name.toUtf8().constData());
        if (!child)
            return;
    }
    child.append_child(pugi::node_cdata).set_value(data.constData());
}

bool ReadAttr(const XmlNode& node, const QString& name, QVariant& value)
{
    const std::optional<QString> a = node.FindAttribute(name);
    value = a ? QVariant(*a) : QVariant();
    return a.has_value();
}

bool ReadAttrStr(const XmlNode& node, const QString& name, QString& value)
{
    const std::optional<QString> a = node.FindAttribute(name);
    value = a.value_or(QString());
    return a.has_value();
}

// value is still set when the attribute is present but empty; only the result is false.
bool ReadAttrNotEmpty(const XmlNode& node, const QString& name, QString& value)
{
    return ReadAttrStr(node, name, value) && !value.isEmpty();
}

QVariant ReadAttrDef(const XmlNode& node, const QString& name, const QVariant& def)
{
    const std::optional<QString> a = node.FindAttribute(name);
    return a ? QVariant(*a) : def;
}

QVariant ReadAttrReq(const XmlNode& node, const QString& name)
{
    const std::optional<QString> a = node.FindAttribute(name);
    // The message names both the node and the missing attribute.
    if (!a)
        throw errors::Exception(
            QStringLiteral("XMLPr: XML node \"%1\" has no attribute \"%2\"").arg(node.NodeName(), name));
    return QVariant(*a);
}

// A negative FIndex means not started: the first step takes the first child, and later steps take
// the sibling after FCursor. Skipped non-element nodes still advance FIndex, so it counts all
// children, not only elements. At the end, FCanModeNext latches false, and later calls return
// false without touching the tree.
bool TXMLChildNodeEnumerator::MoveNext()
{
    if (!FCanModeNext)
        return false;
    for (;;) {
        const pugi::xml_node next = FIndex < 0 ? FNode.Raw().first_child() : FCursor.next_sibling();
        ++FIndex;
        if (!next) {
            FCursor = pugi::xml_node();
            FCurrentNode = XmlNode();
            FCanModeNext = false;
            return false;
        }
        FCursor = next;
        if (next.type() == pugi::node_element) {
            FCurrentNode = XmlNode(FNode.Document(), next);
            return true;
        }
    }
}

} // namespace support
