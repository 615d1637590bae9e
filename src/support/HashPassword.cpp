/*
 * Builds the login digest by converting the text to the ANSI code page, hashing it with Md5Hex and
 * upper-casing the hex.
 */
#include "support/HashPassword.h"

#include "platform/CodePage.h"
#include "support/Md5.h"

namespace support {

QString HashPassword(const QString& text)
{
    return QStringLiteral("ver3:") + QString::fromLatin1(support::Md5Hex(platform::ToAnsiCodePage(text)).toUpper());
}

} // namespace support
