/*
 * Loads the published resource list and release data named in the server config, and answers which
 * file masks belong to which resource names. Load parses either the configured resource
 * description, whose raw text is also kept, or the built-in list. The result fills Masks, keyed by
 * upper-cased resource name, and ResourceOrder. When configured, Load also reads the update server
 * ini text and opens the release folder. MasksOf then turns the resource names a client asks for
 * into one mask list.
 */
#include "Publication.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace appserver {

namespace {

std::string ReadFile(const std::string& path)
{
    // The file is read in binary mode so its text is kept byte for byte; a file that cannot be
    // opened throws.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The client's own list, used when the release publishes none.
const char* const kBuiltInResources =
    "<RESOURCELIST CAPTION=\"Список ресурсов\"><RESOURCE>"
    "<RESOURCE NAME=\"INI\" CAPTION=\"Конфигурация подключения\" REQUIRED=\"0\"><ITEM><ITEM "
    "PATH=\"*.INI\"/></ITEM></RESOURCE>"
    "<RESOURCE NAME=\"UPDATER\" CAPTION=\"Обновление клиентской части\" REQUIRED=\"1\"><ITEM><ITEM "
    "PATH=\"UPDATER.EXE\"/></ITEM></RESOURCE>"
    "<RESOURCE NAME=\"CLIENT\" CAPTION=\"Клиентское приложение\" REQUIRED=\"1\"><ITEM><ITEM "
    "PATH=\"MAINCONTROLLER.EXE\"/>"
    "<ITEM PATH=\"*.OCX\"/><ITEM PATH=\"KILLCACHE.BAT\"/><ITEM PATH=\"*.BPL\"/></ITEM></RESOURCE>"
    "</RESOURCE></RESOURCELIST>";

pugi::xml_node ChildIgnoringCase(pugi::xml_node parent, const std::string& name)
{
    std::string want = UpperName(name);
    for (auto c : parent.children())
        if (c.type() == pugi::node_element && UpperName(c.name()) == want)
            return c;
    return {};
}

void ParseDescription(const std::string& text, TPublication& pub)
{
    pugi::xml_document doc;
    auto res = doc.load_buffer(text.data(), text.size());
    if (!res)
        throw std::runtime_error(std::string("resource description: ") + res.description());
    auto root = doc.document_element();
    // Resources are the element children of the root's first RESOURCE child, matched without
    // regard to case. In the built-in list this is the RESOURCE inside RESOURCELIST.
    auto container = ChildIgnoringCase(root, "RESOURCE");
    if (!container)
        throw std::runtime_error("resource description without a RESOURCE element");
    for (auto r : container.children()) {
        if (r.type() != pugi::node_element)
            continue;
        std::string name = UpperName(r.attribute("NAME").value());
        if (name.empty())
            throw std::runtime_error("resource without NAME in the resource description");
        // A repeated NAME adds its masks to the same list. A name enters ResourceOrder only while
        // its list is still empty.
        auto& masks = pub.Masks[name];
        if (masks.empty())
            pub.ResourceOrder.push_back(name);
        // Masks are the PATH values of the element children of the first ITEM. A resource without
        // ITEM gets no masks, and empty PATH values are skipped.
        auto items = ChildIgnoringCase(r, "ITEM");
        for (auto i : items.children())
            if (i.type() == pugi::node_element && *i.attribute("PATH").value())
                masks.push_back(i.attribute("PATH").value());
    }
}

} // namespace

std::shared_ptr<TPublication> TPublication::Load(const ServerConfig& config)
{
    auto pub = std::make_shared<TPublication>();
    if (!config.ResourceDescriptionFile.empty()) {
        pub->ResourceDescription = ReadFile(config.ResourceDescriptionFile);
        ParseDescription(pub->ResourceDescription, *pub);
    } else {
        ParseDescription(kBuiltInResources, *pub);
    }
    if (!config.UpdateServerIniFile.empty())
        pub->UpdateServerIni = ReadFile(config.UpdateServerIniFile);
    if (!config.ReleaseFolder.empty()) {
        pub->Release = std::make_unique<TReleaseFolder>(config.ReleaseFolder);
        pub->Release->SetListCacheMs(config.ListCacheMs);
    }
    return pub;
}

std::vector<std::string> TPublication::MasksOf(const std::vector<std::string>& names,
                                               std::vector<std::string>& unknown) const
{
    std::vector<std::string> out;
    // With the built-in list, {"client", "foo"} gives MAINCONTROLLER.EXE, *.OCX, KILLCACHE.BAT and
    // *.BPL, and puts "foo" into unknown. A mask already present in any letter case is not added
    // again.
    for (const auto& n : names) {
        auto it = Masks.find(UpperName(n));
        if (it == Masks.end()) {
            unknown.push_back(n);
            continue;
        }
        for (const auto& m : it->second)
            if (std::find_if(out.begin(), out.end(), [&](const std::string& o) { return UpperName(o) == UpperName(m); })
                == out.end())
                out.push_back(m);
    }
    return out;
}

} // namespace appserver
