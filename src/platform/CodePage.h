// The Windows ANSI code page of the program's peers: Cyrillic, code page 1251.
//
// ToAnsiCodePage converts text to its code-page bytes; a character the code
// page cannot represent (and a lone surrogate) becomes '?'.
// FromAnsiCodePage converts such bytes back to text (every byte has a
// character, except 0x98, which becomes U+FFFD).
// Thread-safe.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

QByteArray ToAnsiCodePage(const QString& text);
QString FromAnsiCodePage(const QByteArray& bytes);

} // namespace platform
