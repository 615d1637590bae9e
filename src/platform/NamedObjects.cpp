/*
 * Turns any name into a file name of letters, digits, '-', '_' and escapes, and joins it to the
 * private folder with a suffix.
 */
#include "platform/NamedObjects.h"

#include <QCryptographicHash>

namespace platform {

namespace {

constexpr qsizetype kMaxFileName = 64;
constexpr qsizetype kKeptPrefix = 40;

} // namespace

QString NamedObjectFileName(const QString& name)
{
    // A non-empty name is never mapped to a bare "~", since a '~' in a name is escaped as %7E, so
    // the empty name collides with no other.
    if (name.isEmpty())
        return QStringLiteral("~");
    static const char hex[] = "0123456789ABCDEF";
    QString result;
    for (const unsigned char c : name.toUtf8()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            result += QChar(c);
        } else {
            result += u'%';
            result += QChar(hex[c >> 4]);
            result += QChar(hex[c & 15]);
        }
    }
    // For example, 70 escaped characters become the first 40, then '~' and 16 hex digits, 57 in
    // all.
    if (result.size() > kMaxFileName) {
        const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
        result = result.left(kKeptPrefix) + u'~' + QString::fromLatin1(digest.left(16));
    }
    return result;
}

QString NamedObjectPath(const QString& name, const QString& suffix)
{
    return NamedObjectFolder() + NamedObjectFileName(name) + suffix;
}

} // namespace platform
