// Raw-text XML helpers: single values and CDATA contents pulled out of a
// response text by plain string search, without building a DOM (used on
// large replies). Positions are 0-based UTF-16 character indices; every mark
// is searched for its first occurrence, left to right. Stateless.
#pragma once

#include <QString>

namespace support {

// The text between the first `startMark` and the first `endMark` after it
// (may be empty). False and empty value when either mark is missing.
bool ExtractBetween(const QString& text, const QString& startMark, const QString& endMark, QString& value);
// As ExtractBetween; raises errors::Exception "XMLPr.ExtractVal:\rXML format
// error!" when not found.
QString ExtractVal(const QString& text, const QString& startMark, const QString& endMark);
// ExtractVal as a 32-bit integer; a value that is not one raises
// errors::EConvertError.
int ExtractIntVal(const QString& text, const QString& startMark, const QString& endMark);

// Content of the first element <tagName> whose opening tag is followed at
// once by a CDATA section: that section and whatever follows up to the
// closing tag (further CDATA sections, characters, character references),
// decoded. False when no such element exists; errors::Exception
// "Invalid XML format" when the content is not closed by </tagName>.
bool ExtractCData(const QString& text, const QString& tagName, QString& value);

// Reads character content from `pos` on and appends it to `value`: CDATA
// sections are taken as they are, "&amp;", "&lt;", "&gt;", "&quot;" and
// decimal references "&#N;" are decoded, other characters are copied. Stops
// on a '<' that does not open a CDATA section (pos is left on it) or at the
// end of the text. An unclosed CDATA section or a '&' without a following ';'
// raises errors::Exception "Invalid XML format"; any other reference raises
// errors::EConvertError "Invalid HTML encoded character (<ref>) at position
// <index of its '&' in the text>".
void ReadXMLText(const QString& text, qsizetype& pos, QString& value);

} // namespace support
