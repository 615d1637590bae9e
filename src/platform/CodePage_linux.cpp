/*
 * Converts between QString text and code page 1251 bytes through iconv. Each public function opens
 * its own Converter, which owns one iconv descriptor for the call, and hands it to Convert.
 * Convert loops iconv over the input, growing the output on E2BIG and, for each input unit that
 * cannot be converted, writing a replacement and skipping the unit. Text goes in as UTF-16LE taken
 * from QString's buffer, and the UTF-16LE result coming back is read into a QString.
 */
#include "platform/CodePage.h"

#include "platform/PlatformErrors.h"

#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

constexpr char AnsiCodePage[] = "CP1251";

// One conversion descriptor per call: iconv state is not shareable.
class Converter {
public:
    Converter(const char* to, const char* from) : FHandle(iconv_open(to, from))
    {
        // iconv_open reports failure as (iconv_t)-1, not null; because the constructor raises
        // here, no Converter exists and the destructor never closes that value.
        if (FHandle == reinterpret_cast<iconv_t>(-1))
            errors::EOSError::RaiseLastError(
                QStringLiteral("iconv_open %1 -> %2").arg(QString::fromLatin1(from), QString::fromLatin1(to)));
    }
    ~Converter() { iconv_close(FHandle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

// Converts in to out; an input unit that cannot be converted is replaced by
// replacement and skipped (unitSize bytes, or two units for a surrogate pair
// when pairs is set).
QByteArray Convert(const Converter& converter, const char* data, size_t size, size_t unitSize,
                   const QByteArray& replacement, bool pairs)
{
    QByteArray out;
    // This is a first guess that E2BIG doubles as needed: 3 bytes of code page text become 6
    // UTF-16 bytes, which fit the 22 allocated.
    out.resize(qsizetype(size * 2 + 16));
    char* in = const_cast<char*>(data);
    size_t inLeft = size;
    size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = size_t(out.size()) - used;
        const size_t rc = iconv(converter.Handle(), &in, &inLeft, &outPtr, &outLeft);
        // iconv has advanced outPtr, so the filled length is taken from it; pointers are derived
        // again each round because a resize may move out's data.
        used = size_t(outPtr - out.data());
        if (rc != size_t(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: replace one character and go on.
        size_t skip = unitSize;
        // A surrogate pair counts as one character, so U+1F600 (D83D DE00) skips 4 bytes and
        // yields one '?' rather than two.
        if (pairs && inLeft >= 4) {
            const char16_t unit = char16_t(uint8_t(in[0]) | (uint8_t(in[1]) << 8));
            const char16_t next = char16_t(uint8_t(in[2]) | (uint8_t(in[3]) << 8));
            if (QChar::isHighSurrogate(unit) && QChar::isLowSurrogate(next))
                skip = 4;
        }
        // At the end of the input (EINVAL) fewer bytes than a unit may be left; clipping keeps
        // inLeft from wrapping below zero.
        skip = std::min(skip, inLeft);
        in += skip;
        inLeft -= skip;
        if (size_t(out.size()) - used < size_t(replacement.size()))
            out.resize(out.size() * 2);
        memcpy(out.data() + used, replacement.constData(), size_t(replacement.size()));
        used += size_t(replacement.size());
        // Resets the descriptor's shift state after the failed step before conversion resumes.
        iconv(converter.Handle(), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(qsizetype(used));
    return out;
}

} // namespace

QByteArray ToAnsiCodePage(const QString& text)
{
    Converter converter(AnsiCodePage, "UTF-16LE");
    return Convert(converter, reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2, 2, QByteArray("?"),
                   true);
}

QString FromAnsiCodePage(const QByteArray& bytes)
{
    Converter converter("UTF-16LE", AnsiCodePage);
    const QByteArray utf16 = Convert(converter, bytes.constData(), size_t(bytes.size()), 1, QByteArray("\xFD\xFF", 2),
                                     false);
    // The byte count is halved to give the number of UTF-16 units.
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

} // namespace platform
