// Text encodings of value lists and tables used by data-set requests.
//
// Value list text (VariantArrayToText): the elements' texts in index order
// separated by semicolons; inside an element LF, semicolon and backslash are
// preceded by a backslash. An empty list (invalid value, null value, or a list
// without elements) is "emptyArray". Accepted arrays: QVariantList and
// QStringList. Element texts: strings as they are, booleans "True"/"False",
// date-times in the process's fixed format, other values by QVariant's own
// conversion to text.
//
// Table text (TextToVariantArray): rows end with LF, fields end with a
// semicolon, a backslash makes the next character literal, CR is dropped;
// characters after the last LF or semicolon are not stored. An LF stores the
// field it ends, except after a row whose every field already ended with a
// semicolon (then the row is complete and nothing more is stored). The result is a
// QVariant holding a QVariantList of QString:
//  - one-dimensional: `columns` strings, index = field (every line writes
//    over the same positions, the last line wins);
//  - two-dimensional: `columns` entries, one per field, each a QVariantList of
//    `rows` strings, so value[field][row].
// Positions outside the array raise errors::ERangeError; negative sizes raise
// errors::EVariantError.
//
// Reentrant; any thread.
#pragma once

#include <QString>
#include <QVariant>

namespace support {

// Raises errors::EVariantError for a value that is neither empty, null nor an
// array, and for an element that cannot be converted to text (null included).
QString VariantArrayToText(const QVariant& value);

QVariant TextToVariantArray(const QString& text, int columns, int rows, bool oneDimensional);

} // namespace support
