/*
 * Turns task failures into reply text: an ERROR document built with pugixml, its "error:"-prefixed
 * form, the "ZUV-" line, and a UTF-8-aware prefix used to quote request text in messages.
 */
#include "TaskError.h"

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>

namespace appserver {

TTaskError NoSessionError()
{
    return TTaskError(codes::Session, "Сессия не найдена или завершена. Войдите в систему заново.");
}

std::string ErrorDocument(const TTaskError& e)
{
    pugi::xml_document doc;
    auto root = doc.append_child("ERROR");
    // The three text parts go in as CDATA children and are present even when empty. IGNORE_PARAMS
    // appears only for an ignorable error, with one same-named child per (CODE, PARAM) pair.
    root.append_attribute("code") = e.Code;
    root.append_child("MESSAGE").append_child(pugi::node_cdata).set_value(e.Message.c_str());
    root.append_child("ALTERMSG").append_child(pugi::node_cdata).set_value(e.AlterMsg.c_str());
    root.append_child("PARAMS").append_child(pugi::node_cdata).set_value(e.Params.c_str());
    if (e.Ignorable) {
        auto block = root.append_child("IGNORE_PARAMS");
        for (const auto& [code, param] : e.IgnoreParams) {
            auto p = block.append_child("IGNORE_PARAMS");
            p.append_attribute("CODE") = code.c_str();
            p.append_attribute("PARAM") = param.c_str();
        }
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

std::string ErrorText(const TTaskError& e) { return "error:" + ErrorDocument(e); }

std::string ZuvText(const TZuvError& e)
{
    char num[16];
    // Only the last four digits are kept, zero-padded: 7 gives "ZUV-0007: " and 123456 gives
    // "ZUV-3456: ".
    std::snprintf(num, sizeof num, "%04d", e.Number % 10000);
    return std::string("ZUV-") + num + ": " + e.what();
}

std::string Utf8Prefix(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // The cut backs up over UTF-8 continuation bytes (10xxxxxx). For "ЖЖ" (four bytes) and
    // maxBytes 3, byte 3 is a continuation byte, so the cut moves to 2 and gives "Ж".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace appserver
