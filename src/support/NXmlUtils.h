// Node-level XML helpers: documents and nodes through XmlNode handles, used
// by the server client, the update engine and the parameters. Child lookups
// by name ignore the case of ASCII letters; attribute names are exact. A
// missing child or attribute never raises in the find/read helpers (they
// answer false, null or empty text) and a failed lookup changes nothing.
// The raw-text helpers (no DOM) are in XmlRawText.h, included here.
//
// Variants: an absent value is a null QVariant; present values are QString.
// Stateless free functions; the thread rules are those of XmlNode.
//
// Which of the two helper sets: this one, for documents whose names may come
// in any case (server replies and task documents, error documents, the
// parameters and the resource description), with the "XML format error"
// messages; XmlUtils.h, for walking a document by exact element names, with
// the "Error loading XML" message. They differ on purpose in case rules and
// in the texts users see; see XmlUtils.h.
#pragma once

#include "platform/Exception.h"
#include "support/XmlNode.h"
#include "support/XmlRawText.h"

#include <QString>
#include <QVariant>

#include <iterator>

namespace support {

// The parse failure of a text that is not well-formed XML. The message is
// "XML parse error: " and the reason (with line and column when known).
class EDOMParseError : public errors::Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDOMParseError"); }
};

// A new document (XML version "1.0") holding one root element `rootName`;
// returns the root element.
XmlNode NewXMLRoot(const QString& rootName);

// Parses the text into a new document and returns its root element. A text
// that is not well-formed raises EDOMParseError; a well-formed text without
// an element raises errors::Exception "XML format error: root not found!\r\r"
// followed by the first 100 characters of the text.
XmlNode LoadXMLRoot(const QString& text);
// The same over UTF-8 bytes (the hot path of large replies).
XmlNode LoadXMLRootUtf8(const QByteArray& utf8);

// First child of the document that is an element. `document` may be any node
// of the document.
bool FindRootNode(const XmlNode& document, XmlNode& root);

// First child element whose name equals `name` ignoring ASCII case.
bool FindChildNode(const XmlNode& node, const QString& name, XmlNode& child);
// As FindChildNode; raises errors::Exception
// "XML format error: child node with name \"<name>\" not found".
XmlNode GetChildNode(const XmlNode& node, const QString& name);

// The named child's value: null for an element without child nodes,
// otherwise the concatenated text of its direct text and CDATA children
// (the text of a text-only element). False and null when there is no child.
bool ReadChildValue(const XmlNode& node, const QString& name, QVariant& value);
// ReadChildValue as text (null gives empty text).
bool ReadChildValueStr(const XmlNode& node, const QString& name, QString& value);
// Null when there is no such child; otherwise the concatenated text of all
// its CDATA children (empty, not null, when there are none).
QVariant ReadChildCData(const XmlNode& node, const QString& name);
// Makes `value` (as text) the single CDATA content of the named child,
// creating the child at the end when it is missing. An existing single CDATA
// child is overwritten; other content is removed, except a lone child of
// another kind, which stays before the new section.
void WriteChildCData(const XmlNode& node, const QString& name, const QVariant& value);

// The attribute's value (null when absent); true when present.
bool ReadAttr(const XmlNode& node, const QString& name, QVariant& value);
// The attribute as text; false and empty text when absent.
bool ReadAttrStr(const XmlNode& node, const QString& name, QString& value);
// As ReadAttrStr, but also false when the attribute is present and empty.
bool ReadAttrNotEmpty(const XmlNode& node, const QString& name, QString& value);
// The attribute's value, or `def` when absent.
QVariant ReadAttrDef(const XmlNode& node, const QString& name, const QVariant& def);
// The attribute's value; raises errors::Exception
// "XMLPr: XML node \"<node name>\" has no attribute \"<name>\"" when absent.
QVariant ReadAttrReq(const XmlNode& node, const QString& name);

class TXMLChildNodeEnumeration;

// Walks the child elements of a node, skipping other kinds. The child list is
// read live: children appended during the walk are visited. Removing the
// current child (or one before it) during the walk is not supported.
class TXMLChildNodeEnumerator {
public:
    explicit TXMLChildNodeEnumerator(const XmlNode& node) : FNode(node) {}

    bool MoveNext();
    const XmlNode& Current() const { return FCurrentNode; }
    int Index() const { return FIndex; }

private:
    XmlNode FNode; // the node whose child elements are walked
    bool FCanModeNext = true; // false once the end was reached
    int FIndex = -1; // index of the current child among all children
    pugi::xml_node FCursor; // the child at FIndex
    XmlNode FCurrentNode; // the current child element; null after the end

    friend class TXMLChildNodeIterator;
};

// Range-for support over an enumerator.
class TXMLChildNodeIterator {
public:
    using difference_type = std::ptrdiff_t;
    using value_type = XmlNode;
    explicit TXMLChildNodeIterator(const XmlNode& node) : FEnum(node) { FEnum.MoveNext(); }
    const XmlNode& operator*() const { return FEnum.Current(); }
    TXMLChildNodeIterator& operator++()
    {
        FEnum.MoveNext();
        return *this;
    }
    bool operator==(std::default_sentinel_t) const { return !FEnum.FCanModeNext; }

private:
    TXMLChildNodeEnumerator FEnum;
};

class TXMLChildNodeEnumeration {
public:
    explicit TXMLChildNodeEnumeration(XmlNode node) : FNode(std::move(node)) {}
    TXMLChildNodeEnumerator GetEnumerator() const { return TXMLChildNodeEnumerator(FNode); }
    TXMLChildNodeIterator begin() const { return TXMLChildNodeIterator(FNode); }
    std::default_sentinel_t end() const { return {}; }

private:
    XmlNode FNode;
};

// For-each source over the node's child elements:
//   for (const XmlNode& child : ChildElements(root)) ...
inline TXMLChildNodeEnumeration ChildElements(const XmlNode& node) { return TXMLChildNodeEnumeration(node); }

} // namespace support
