// The digest sent in place of a password when the server session logs in:
// "ver3:" + the MD5 of the text's bytes in the Windows Cyrillic code page
// (1251), as 32 upper-case hexadecimal digits. Characters outside the code
// page count as '?'. Thread-safe.
#pragma once

#include <QString>

namespace support {

QString HashPassword(const QString& text);

} // namespace support
