/*
 * Checks a task document's TRUST_CODE by joining the root name with six attribute values, hashing
 * the text and comparing the result with the given code after lower-casing it.
 */
#include "TrustCode.h"

#include "AsciiCase.h"

#include "support/Md5.h"

#include <openssl/crypto.h>

namespace appserver {

std::string ComputeTrustCode(const pugi::xml_node& root)
{
    std::string text = root.name();
    for (const char* name : {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"})
        text += root.attribute(name).value();
    return support::Md5Hex(QByteArrayView(text.data(), qsizetype(text.size()))).toStdString();
}

bool TrustCodeMatches(const pugi::xml_node& root)
{
    const std::string given = AsciiLower(root.attribute("TRUST_CODE").value());
    std::string expected = ComputeTrustCode(root);
    // The length test comes first because CRYPTO_memcmp compares a fixed count of bytes and would
    // read past the end of a shorter string.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

} // namespace appserver
