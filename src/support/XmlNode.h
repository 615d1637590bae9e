// XmlNode: the reference-counted handle to one node of an XML document.
//
// One DOM (pugixml) serves every XML helper of the program: the DOM-level
// helpers (XmlUtils.h), the node-level helpers (NXmlUtils.h) and the error
// model. A handle holds a shared reference to its document, so a returned
// element or node keeps the document alive for as long as any handle to any
// of its nodes exists; nobody frees documents explicitly. A handle behaves
// like a pointer: a const handle still allows changing the node it refers to. A default handle is
// the null node; every query on it returns null/empty/false.
//
// Text crosses the boundary as QString (UTF-16); the DOM stores UTF-8. Names
// and values are converted once per call, never per character.
//
// Node kinds use the usual DOM numbers (NodeType()): 1 element, 3 text,
// 4 CDATA section, 7 processing instruction (also the XML declaration),
// 8 comment, 9 document, 10 document type.
//
// Threads: a document and all handles to its nodes belong to one thread at a
// time; copying handles between threads is safe (the count is atomic), using
// them at once from two threads is not.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <pugixml.hpp>

namespace support {

class XmlNode {
public:
    enum Kind : int {
        ntNone = 0,
        ntElement = 1,
        ntText = 3,
        ntCData = 4,
        ntProcessingInstr = 7,
        ntComment = 8,
        ntDocument = 9,
        ntDocType = 10,
    };

    XmlNode() = default;
    XmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node);

    // A new, empty document; the handle is its document node.
    static XmlNode NewDocument();

    bool IsNull() const { return !FNode; }
    explicit operator bool() const { return static_cast<bool>(FNode); }
    bool operator==(const XmlNode& other) const { return FNode == other.FNode; }

    int NodeType() const;
    bool IsElement() const { return FNode.type() == pugi::node_element; }
    // Element/processing-instruction name; "#text", "#cdata-section",
    // "#comment", "#document" for the other kinds.
    QString NodeName() const;
    // UTF-8 name as stored, for fast comparisons.
    const char* RawName() const { return FNode.name(); }
    // Value of a text, CDATA, comment or processing-instruction node; empty
    // for elements and documents.
    QString NodeValue() const;
    void SetNodeValue(const QString& value) const;
    // The concatenated text and CDATA content of all descendants, in document
    // order (the DOM's "text" of a node).
    QString Text() const;
    // The same as UTF-8 bytes (no UTF-16 conversion: large base64 contents).
    QByteArray TextUtf8() const;

    // Attributes (case-sensitive names). Attribute() is empty when absent.
    bool HasAttribute(const QString& name) const;
    std::optional<QString> FindAttribute(const QString& name) const;
    QString Attribute(const QString& name) const;
    void SetAttribute(const QString& name, const QString& value) const;
    bool RemoveAttribute(const QString& name) const;

    // Navigation over all node kinds.
    XmlNode Parent() const;
    XmlNode FirstChild() const;
    XmlNode LastChild() const;
    XmlNode NextSibling() const;
    XmlNode PreviousSibling() const;
    bool HasChildNodes() const { return static_cast<bool>(FNode.first_child()); }
    int ChildCount() const;
    QList<XmlNode> ChildNodes() const;

    // The document node this node belongs to (itself for a document).
    XmlNode OwnerDocument() const;
    // The first element child of the document (the root element).
    XmlNode DocumentElement() const;

    // Building. Every new node is appended as the last child and returned;
    // appending to a null node returns null.
    XmlNode AppendElement(const QString& name) const;
    XmlNode AppendText(const QString& text) const;
    XmlNode AppendCData(const QString& data) const;
    // Moves or copies: a node of the same document is moved, one of another
    // document is copied. Returns the node as it stands in this one.
    XmlNode AppendChild(const XmlNode& child) const;
    bool RemoveChild(const XmlNode& child) const;
    void RemoveAllChildren() const;

    // Serialised form: compact (no indentation), UTF-8 without a byte-order
    // mark. For a document node the text includes its XML declaration when
    // the document has one.
    QString Xml() const;
    QByteArray XmlUtf8() const;

    pugi::xml_node Raw() const { return FNode; }
    const std::shared_ptr<pugi::xml_document>& Document() const { return FDoc; }

private:
    XmlNode Wrap(pugi::xml_node node) const { return node ? XmlNode(FDoc, node) : XmlNode(); }

    std::shared_ptr<pugi::xml_document> FDoc;
    // Changing the node through a const handle is allowed (pointer semantics).
    mutable pugi::xml_node FNode;
};

// The serialised text of a node (XmlNode::Xml); empty for a null node.
QString XmlText(const XmlNode& node);
// The serialised text of the whole document the node belongs to.
QString DocumentXmlText(const XmlNode& node);

// Parses UTF-8 text into a new document. The parse keeps comments, processing
// instructions and the XML declaration as nodes and drops whitespace-only
// text between elements; character references and the predefined entities
// are decoded, no document type is processed (no external or custom
// entities). Besides the parser's own checks, the document level must hold
// at most one element and no character data. On success returns the document
// node; on failure returns null and sets `error` to the reason (with line and
// column when known). A text without any element (empty, or only comments
// and processing instructions) counts as a success: the caller decides about
// the missing root. The parser is lenient in two ways that never lose data:
// an undefined entity reference stays in the text as it is written, and a
// repeated attribute is kept (lookups see the first).
XmlNode ParseXmlDocument(const char* utf8, size_t size, QString* error = nullptr);

// ASCII case-insensitive comparison of a stored UTF-8 name with a UTF-8 name.
bool SameNameIgnoringAsciiCase(const char* a, const char* b);

} // namespace support
