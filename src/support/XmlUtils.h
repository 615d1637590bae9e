// DOM-level XML helpers: parsing a text into a document element and walking
// child elements by exact (case-sensitive) names, plus the CDATA text of an
// element. Used where a raw DOM element is kept: the error model, the
// settings dialog, the result post-processing.
//
// Elements are XmlNode handles (XmlNode.h); any of them may be null and every
// helper accepts a null argument, answering null or empty text. Child-element
// lookups see only direct children of kind element; text, CDATA, comments and
// processing instructions are skipped. Stateless free functions; the thread
// rules are those of XmlNode.
//
// Which of the two helper sets: this one compares names exactly and fails a
// parse with "Error loading XML:"; NXmlUtils.h ignores the case of names,
// reads and writes values and attributes, and fails with "XML format
// error: ...". Both stay: code that walks a document by its exact element
// names (the resource list of the settings dialog, the ignore parameters,
// result post-processing) uses this one; documents from the server and
// the parameters, whose names come in any case, use NXmlUtils.h. The
// messages differ and are seen by users, so neither set stands in for the
// other.
#pragma once

#include "support/XmlNode.h"

#include <QString>

namespace support {

// Parses the text into a new document and returns its document element.
// When there is none (the text is not well-formed or has no element):
// raiseOnError set - errors::Exception "Error loading XML:\r\n" + the parse
// error's reason ("No document element found" for a text without an
// element); clear - null.
XmlNode LoadDOMElement(const QString& text, bool raiseOnError);
// The same over UTF-8 bytes (no conversion of the whole text to UTF-16).
XmlNode LoadDOMElementUtf8(const QByteArray& utf8, bool raiseOnError);

// First child element whose name equals `name` exactly.
XmlNode FindChildElement(const XmlNode& parent, const QString& name);
// First child element of any name.
XmlNode FirstChildElement(const XmlNode& parent);
// Next following sibling that is an element with exactly the same name.
XmlNode NextSiblingElement(const XmlNode& element);

// Concatenation, in document order, of every direct CDATA child's text;
// empty when there is none.
QString GetCDataText(const XmlNode& node);
// GetCDataText of the first element named `tagName` anywhere below `element`
// (document order, the element itself excluded); empty when there is none.
QString GetTagCDataText(const XmlNode& element, const QString& tagName);

// Turns the literal sequences "&#13;" and "&#10;" into line breaks: "&#13;"
// is dropped, "&#10;" becomes CR LF (asCRLF) or LF. Any other text, other
// references included, is kept as it is; a text without either sequence is
// returned unchanged.
QString UnescapeLineBreaks(const QString& text, bool asCRLF);

} // namespace support
