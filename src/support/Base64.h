// Base64 (RFC 4648, standard alphabet, "=" padding) over OpenSSL's block
// coder: file contents travel from the server in base64 parts, so this is on
// the download path and runs at memory speed.
//
// Base64Encode writes one line without line breaks. Base64Decode accepts the
// same, tolerating white space (blanks, tabs, CR, LF) around and inside the
// text and missing padding; any other character, misplaced padding or a
// truncated group raises errors::EConvertError. The second form decodes into
// `out`, reusing its storage (the download decodes every part into one
// buffer); on a failure `out` holds no useful bytes.
// Reentrant; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace support {

QByteArray Base64Encode(QByteArrayView data);
QByteArray Base64Decode(QByteArrayView text);
void Base64Decode(QByteArrayView text, QByteArray& out);

} // namespace support
