#include "support/XmlNode.h"

#include <string>

namespace support {

namespace {

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

constexpr unsigned kSaveFlags = pugi::format_raw | pugi::format_no_declaration;

constexpr unsigned kParseFlags = (pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration);

void CollectText(pugi::xml_node node, std::string& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata:
            out += c.value();
            break;
        case pugi::node_element:
            CollectText(c, out);
            break;
        default:
            break;
        }
    }
}

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

} // namespace

bool SameNameIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

XmlNode::XmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
    : FDoc(node ? std::move(doc) : nullptr), FNode(node)
{
}

XmlNode XmlNode::NewDocument()
{
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node root = *doc;
    return XmlNode(std::move(doc), root);
}

int XmlNode::NodeType() const
{
    switch (FNode.type()) {
    case pugi::node_element: return ntElement;
    case pugi::node_pcdata: return ntText;
    case pugi::node_cdata: return ntCData;
    case pugi::node_pi:
    case pugi::node_declaration: return ntProcessingInstr;
    case pugi::node_comment: return ntComment;
    case pugi::node_document: return ntDocument;
    case pugi::node_doctype: return ntDocType;
    default: return ntNone;
    }
}

QString XmlNode::NodeName() const
{
    switch (FNode.type()) {
    case pugi::node_element:
    case pugi::node_pi:
    case pugi::node_declaration: return QString::fromUtf8(FNode.name());
    case pugi::node_pcdata: return QStringLiteral("#text");
    case pugi::node_cdata: return QStringLiteral("#cdata-section");
    case pugi::node_comment: return QStringLiteral("#comment");
    case pugi::node_document: return QStringLiteral("#document");
    default: return {};
    }
}

QString XmlNode::NodeValue() const
{
    switch (FNode.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi:
    case pugi::node_doctype: return QString::fromUtf8(FNode.value());
    default: return {};
    }
}

void XmlNode::SetNodeValue(const QString& value) const
{
    if (FNode)
        FNode.set_value(value.toUtf8().constData());
}

QString XmlNode::Text() const
{
    if (!FNode)
        return {};
    if (FNode.type() == pugi::node_pcdata || FNode.type() == pugi::node_cdata)
        return QString::fromUtf8(FNode.value());
    std::string out;
    CollectText(FNode, out);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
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

QString XmlNode::Attribute(const QString& name) const { return FindAttribute(name).value_or(QString()); }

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

XmlNode XmlNode::AppendChild(const XmlNode& child) const
{
    if (!FNode || !child.FNode)
        return {};
    if (child.FDoc == FDoc)
        return Wrap(FNode.append_move(child.FNode));
    return Wrap(FNode.append_copy(child.FNode));
}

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

XmlNode ParseXmlDocument(const char* utf8, size_t size, pugi::xml_parse_result* result)
{
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result r = doc->load_buffer(utf8, size, kParseFlags, pugi::encoding_utf8);
    if (result)
        *result = r;
    if (!r && r.status != pugi::status_no_document_element)
        return {};
    pugi::xml_node root = *doc;
    return XmlNode(std::move(doc), root);
}

} // namespace support
