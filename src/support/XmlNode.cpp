/*
 * Implements the XmlNode handle over pugixml. Each handle pairs a pugi node with a shared pointer
 * to its document, and every navigation result is wrapped with the same pointer, so the result
 * keeps the document alive. Queries map pugi node kinds to DOM numbers and names, and convert
 * between QString and UTF-8 once per call. ParseXmlDocument parses in fragment mode and then
 * checks the document level itself; serialisation collects pugixml's output through a string
 * writer.
 */
#include "support/XmlNode.h"

#include <algorithm>
#include <string>

namespace support {

namespace {

// Gathers pugixml's output chunks into one std::string, which is turned into a QByteArray once at
// the end.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// format_raw writes no indentation or newlines; format_no_declaration only stops pugixml from
// adding a declaration of its own, so a declaration node kept from parsing is still written.
constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

// Comments, processing instructions and the declaration become nodes; parse_default drops
// whitespace-only text and, without parse_doctype, keeps no document type node.
constexpr unsigned kParseFlags = (pugi::parse_default | pugi::parse_comments | pugi::parse_pi
                                  | pugi::parse_declaration);

// Walks the subtree without recursion: replies may nest deeply.
void CollectText(pugi::xml_node node, std::string& out)
{
    // Pre-order walk that descends into elements with children; otherwise it climbs parents until
    // one has a next sibling, and stops when it climbs back to node. Example: <a>x<b>y</b>z</a>
    // gives "xyz".
    pugi::xml_node cur = node.first_child();
    while (cur && cur != node) {
        const pugi::xml_node_type type = cur.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata)
            out += cur.value();
        if (type == pugi::node_element && cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur != node && !cur.next_sibling())
            cur = cur.parent();
        if (cur != node)
            cur = cur.next_sibling();
    }
}

// " (line L, column C)" of a byte offset in UTF-8 text.
QString PositionText(const char* data, size_t size, size_t offset)
{
    int line = 1;
    int column = 1;
    const size_t end = std::min(offset, size);
    for (size_t i = 0; i < end; ++i) {
        if (data[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral(" (line %1, column %2)").arg(line).arg(column);
}

// Only A to Z are folded; bytes of non-ASCII characters must match exactly.
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

} // namespace

// After equal folded bytes, a zero in a means b ended too. Example: "Root" and "ROOT" match; "Ro"
// and "Root" differ at the third byte.
bool SameNameIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

// A null node drops the document pointer, so a null handle never keeps a document alive.
XmlNode::XmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
    : FDoc(node ? std::move(doc) : nullptr), FNode(node)
{}

// Dereferencing the xml_document yields its document node, and the handle refers to that node.
XmlNode XmlNode::NewDocument()
{
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node root = *doc;
    return XmlNode(std::move(doc), root);
}

int XmlNode::NodeType() const
{
    switch (FNode.type()) {
    case pugi::node_element:
        return ntElement;
    case pugi::node_pcdata:
        return ntText;
    case pugi::node_cdata:
        return ntCData;
    case pugi::node_pi:
    case pugi::node_declaration:
        return ntProcessingInstr;
    case pugi::node_comment:
        return ntComment;
    case pugi::node_document:
        return ntDocument;
    case pugi::node_doctype:
        return ntDocType;
    default:
        return ntNone;
    }
}

QString XmlNode::NodeName() const
{
    switch (FNode.type()) {
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_declaration:
        return QString::fromUtf8(FNode.name());
    case pugi::node_pcdata:
        return QStringLiteral("#text");
    case pugi::node_cdata:
        return QStringLiteral("#cdata-section");
    case pugi::node_comment:
        return QStringLiteral("#comment");
    case pugi::node_document:
        return QStringLiteral("#document");
    default:
        return {};
    }
}

// A declaration gives empty text here; its version is held in its attributes.
QString XmlNode::NodeValue() const
{
    switch (FNode.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
    case pugi::node_doctype:
        return QString::fromUtf8(FNode.value());
    default:
        return {};
    }
}

// For an element or a document, pugixml leaves the node unchanged.
void XmlNode::SetNodeValue(const QString& value) const
{
    if (FNode)
        FNode.set_value(value.toUtf8().constData());
}

QString XmlNode::Text() const { return QString::fromUtf8(TextUtf8()); }

// A text or CDATA node returns its own value. Otherwise, a lone text or CDATA child is returned
// directly, and any other content is gathered by the full walk.
QByteArray XmlNode::TextUtf8() const
{
    if (!FNode)
        return {};
    if (FNode.type() == pugi::node_pcdata || FNode.type() == pugi::node_cdata)
        return QByteArray(FNode.value());
    // The usual case, a single text or CDATA child, needs no gathering.
    const pugi::xml_node first = FNode.first_child();
    if (first && !first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return QByteArray(first.value());
    std::string out;
    CollectText(FNode, out);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

bool XmlNode::HasAttribute(const QString& name) const
{
    return static_cast<bool>(FNode.attribute(name.toUtf8().constData()));
}

std::optional<QString> XmlNode::FindAttribute(const QString& name) const
{
    const pugi::xml_attribute a = FNode.attribute(name.toUtf8().constData());
    if (!a)
        return std::nullopt;
    return QString::fromUtf8(a.value());
}

// Absent and present-but-empty attributes both give empty text; FindAttribute tells them apart.
QString XmlNode::Attribute(const QString& name) const { return FindAttribute(name).value_or(QString()); }

// An existing attribute, the first one when a name is repeated, is updated in place and keeps its
// position; a new attribute is appended last.
void XmlNode::SetAttribute(const QString& name, const QString& value) const
{
    if (FNode.type() != pugi::node_element)
        return;
    const QByteArray n = name.toUtf8();
    pugi::xml_attribute a = FNode.attribute(n.constData());
    if (!a)
        a = FNode.append_attribute(n.constData());
    a.set_value(value.toUtf8().constData());
}

bool XmlNode::RemoveAttribute(const QString& name) const { return FNode.remove_attribute(name.toUtf8().constData()); }

XmlNode XmlNode::Parent() const { return Wrap(FNode.parent()); }
XmlNode XmlNode::FirstChild() const { return Wrap(FNode.first_child()); }
XmlNode XmlNode::LastChild() const { return Wrap(FNode.last_child()); }
XmlNode XmlNode::NextSibling() const { return Wrap(FNode.next_sibling()); }
XmlNode XmlNode::PreviousSibling() const { return Wrap(FNode.previous_sibling()); }

int XmlNode::ChildCount() const
{
    int n = 0;
    for (pugi::xml_node c = FNode.first_child(); c; c = c.next_sibling())
        ++n;
    return n;
}

QList<XmlNode> XmlNode::ChildNodes() const
{
    QList<XmlNode> list;
    for (pugi::xml_node c = FNode.first_child(); c; c = c.next_sibling())
        list.append(XmlNode(FDoc, c));
    return list;
}

XmlNode XmlNode::OwnerDocument() const { return FNode ? Wrap(FNode.root()) : XmlNode(); }

// FDoc is set whenever FNode is not null, so the dereference is guarded by the FNode check.
XmlNode XmlNode::DocumentElement() const { return FNode ? Wrap(FDoc->document_element()) : XmlNode(); }

XmlNode XmlNode::AppendElement(const QString& name) const
{
    if (!FNode)
        return {};
    return Wrap(FNode.append_child(name.toUtf8().constData()));
}

XmlNode XmlNode::AppendText(const QString& text) const
{
    if (!FNode)
        return {};
    pugi::xml_node n = FNode.append_child(pugi::node_pcdata);
    n.set_value(text.toUtf8().constData());
    return Wrap(n);
}

XmlNode XmlNode::AppendCData(const QString& data) const
{
    if (!FNode)
        return {};
    pugi::xml_node n = FNode.append_child(pugi::node_cdata);
    n.set_value(data.toUtf8().constData());
    return Wrap(n);
}

// Handles are compared by document pointer. A node of the same document is detached from its old
// parent and moved; a node of another document is deep-copied and stays where it was.
XmlNode XmlNode::AppendChild(const XmlNode& child) const
{
    if (!FNode || !child.FNode)
        return {};
    if (child.FDoc == FDoc)
        return Wrap(FNode.append_move(child.FNode));
    return Wrap(FNode.append_copy(child.FNode));
}

// Only a direct child is removed; for any other node it answers false and changes nothing.
bool XmlNode::RemoveChild(const XmlNode& child) const
{
    if (!FNode || !child.FNode || child.FNode.parent() != FNode)
        return false;
    return FNode.remove_child(child.FNode);
}

void XmlNode::RemoveAllChildren() const
{
    if (FNode)
        FNode.remove_children();
}

// A document node is saved whole, including a parsed declaration, while any other node prints its
// own subtree.
QByteArray XmlNode::XmlUtf8() const
{
    if (!FNode)
        return {};
    StringWriter w;
    if (FNode.type() == pugi::node_document)
        FDoc->save(w, "", kSaveFlags, pugi::encoding_utf8);
    else
        FNode.print(w, "", kSaveFlags, pugi::encoding_utf8);
    return QByteArray(w.out.data(), static_cast<qsizetype>(w.out.size()));
}

QString XmlNode::Xml() const
{
    const QByteArray utf8 = XmlUtf8();
    return QString::fromUtf8(utf8);
}

QString XmlText(const XmlNode& node) { return node.Xml(); }

QString DocumentXmlText(const XmlNode& node) { return node.OwnerDocument().Xml(); }

XmlNode ParseXmlDocument(const char* utf8, size_t size, QString* error)
{
    auto doc = std::make_shared<pugi::xml_document>();
    // Fragment mode keeps character data of the document level, so that a
    // plain text with some markup in it is rejected instead of silently
    // yielding the markup's first element.
    const pugi::xml_parse_result r = doc->load_buffer(utf8, size, kParseFlags | pugi::parse_fragment,
                                                      pugi::encoding_utf8);
    // A null reason means success; a pugixml failure supplies its description, otherwise the
    // document-level checks below may set one.
    const char* reason = nullptr;
    if (!r) {
        reason = r.description();
    } else {
        int elements = 0;
        // Stops at the first problem, and comments, processing instructions and the declaration
        // are allowed at this level. Example: "<a/><b/>" gives "More than one document element",
        // and "hi<b/>" gives the character-data reason.
        for (pugi::xml_node c = doc->first_child(); c && !reason; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                reason = "Character data outside the document element";
            else if (c.type() == pugi::node_element && ++elements > 1)
                reason = "More than one document element";
        }
    }
    if (reason) {
        if (error) {
            *error = QString::fromUtf8(reason);
            // Only parser failures carry an offset, so only they get a line and column.
            if (!r)
                *error += PositionText(utf8, size, static_cast<size_t>(r.offset));
        }
        return {};
    }
    pugi::xml_node root = *doc;
    return XmlNode(std::move(doc), root);
}

} // namespace support
