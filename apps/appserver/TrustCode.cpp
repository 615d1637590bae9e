#include "TrustCode.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>

namespace appserver {

std::string ComputeTrustCode(const pugi::xml_node& root)
{
    std::string text = root.name();
    for (const char* name : {"action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name"})
        text += root.attribute(name).value();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

bool TrustCodeMatches(const pugi::xml_node& root)
{
    std::string given = root.attribute("TRUST_CODE").value();
    for (auto& c : given) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string expected = ComputeTrustCode(root);
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

} // namespace appserver
