// CLIENTUPDATE tasks: the published update parameters, the comparison of a
// client's file list with the release, and file download in base64 parts.
#include "AsciiCase.h"
#include "DateTimeText.h"
#include "Decimal.h"
#include "ReleaseFolder.h"
#include "TaskError.h"
#include "TaskRunner.h"
#include "WireCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace appserver {

namespace {

// The name under which the release's server interface library is announced:
// the client stages it beside the library it has loaded.
const char* const kServIntfWireName = "\\SERVINTF.DLL";
const char* const kServIntfFile = "SERVINTF.DLL";

std::string EscapeLineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            out += "&#13;";
        else if (c == '\n')
            out += "&#10;";
        else
            out += c;
    }
    return out;
}

TReleaseFolder& Release(const TTaskContext& ctx)
{
    if (!ctx.Publication.Release)
        throw TTaskError(codes::Internal, "На сервере приложений не опубликован выпуск клиентской части.");
    return *ctx.Publication.Release;
}

pugi::xml_node FirstChild(const pugi::xml_node& parent, const char* name)
{
    for (auto c : parent.children(name))
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

void GetResourceDescription(pugi::xml_node result, TTaskContext& ctx)
{
    const auto& cfg = ctx.Config;
    const auto& pub = ctx.Publication;
    if (!pub.ResourceDescription.empty())
        result.append_attribute("client_resource_description") = EscapeLineBreaks(pub.ResourceDescription).c_str();
    if (!cfg.UpdateTypeDefault.empty())
        result.append_attribute("client_update_type_default") = cfg.UpdateTypeDefault.c_str();
    if (!cfg.ShareFolder.empty())
        result.append_attribute("client_share_folder") = cfg.ShareFolder.c_str();
    if (!cfg.PathesList.empty())
        result.append_attribute("client_pathes_list") = cfg.PathesList.c_str();
    if (!pub.UpdateServerIni.empty()) {
        result.append_attribute("update_server_ini") = pub.UpdateServerIni.c_str();
        if (cfg.PublishUpdaterParams) {
            pugi::xml_document params;
            params.append_child("PARAMS").append_child("ini").text().set(pub.UpdateServerIni.c_str());
            result.append_child("client_updater_params").text().set(NodeText(params.document_element()).c_str());
        }
    }
}

// The upper-cased form of a name (as UpperName), written into `key` so that
// the buffer is reused from one name to the next.
void UpperKey(const char* name, std::string& key)
{
    key.assign(name);
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            key = UpperName(key);
            return;
        }
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
}

// One name of the client's list (the first entry of a name counts).
struct TClientFile {
    const char* Name; // in the task document
    long Release = -1; // position of the offered release file of that name, or -1
    int64_t Size = -1;
    uint32_t Crc = 0;
    bool HasCrc = false;
};

void CompareFiles(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    TReleaseFolder& release = Release(ctx);

    std::vector<std::string> names;
    for (auto r : FirstChild(task, "RESOURCE").children("RESOURCE"))
        names.push_back(r.attribute("NAME").value());
    std::vector<std::string> unknown;
    std::vector<std::string> masks = ctx.Publication.MasksOf(names, unknown);
    for (const auto& u : unknown) {
        if (ctx.IsIgnored(codes::UnknownResource, u))
            continue;
        TTaskError e(codes::UnknownResource, "Ресурс \"" + Utf8Prefix(u, 200) + "\" не входит в опубликованный выпуск.",
                     "Файлы этого ресурса не будут обновлены.", Utf8Prefix(u, 200));
        e.Ignorable = true;
        e.IgnoreParams.emplace_back(std::to_string(codes::UnknownResource), u); // echoed back as is by the client
        throw e;
    }

    // The client's list, each name once in the client's order; a name is
    // matched with the release through the inventory's index, and only names
    // the release does not offer are kept aside by name.
    auto inventory = release.Inventory(masks);
    const std::vector<TReleaseInventory::TEntry>& files = inventory->Files;
    std::vector<long> clientOf(files.size(), -1); // release position -> client entry
    std::vector<TClientFile> client;
    std::unordered_set<std::string> notOffered;
    std::string key;
    size_t count = 0;
    for (auto f : FirstChild(task, "FILE").children("FILE")) {
        if (++count > ctx.Config.MaxClientFiles)
            throw TTaskError(codes::BadRequest, "Список файлов клиента слишком велик.");
        TClientFile cf;
        cf.Name = f.attribute("NAME").value();
        UpperKey(cf.Name, key);
        cf.Release = inventory->Find(key);
        if (cf.Release >= 0 ? clientOf[static_cast<size_t>(cf.Release)] >= 0 : !notOffered.insert(key).second)
            continue;
        ParseDecimal(f.attribute("SIZE").value(), INT64_MIN, INT64_MAX, cf.Size);
        int64_t crc = 0;
        cf.HasCrc = ParseDecimal(f.attribute("CRC").value(), INT64_MIN, INT64_MAX, crc);
        cf.Crc = static_cast<uint32_t>(crc);
        if (cf.Release >= 0)
            clientOf[static_cast<size_t>(cf.Release)] = static_cast<long>(client.size());
        client.push_back(cf);
    }

    ctx.Progress->Begin(static_cast<int>(files.size() + client.size()), "Сравнение файлов");
    int changed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const TReleaseInventory::TEntry& f = files[i];
        ctx.Progress->Step(f.File.Name);
        // A name no client can ask for (or store) is not offered at all.
        if (!f.Offered)
            continue;
        const long c = clientOf[i];
        if (c >= 0) {
            const TClientFile& cf = client[static_cast<size_t>(c)];
            if (cf.Size == f.File.Size && cf.HasCrc && cf.Crc == f.Crc)
                continue;
        }
        auto e = result.append_child("FILE");
        e.append_attribute("action") = "copy";
        e.append_attribute("NAME") = f.Key == kServIntfFile ? kServIntfWireName : f.File.Name.c_str();
        e.append_attribute("CRC") = std::to_string(f.Crc).c_str();
        ++changed;
    }
    for (const TClientFile& cf : client) {
        ctx.Progress->Step();
        if (cf.Release >= 0)
            continue;
        // Only files of the requested resources, never the loaded interface
        // library or its staged copy, and only sane names are ever deleted.
        UpperKey(cf.Name, key);
        if (key == kServIntfFile || key == "_SERVINTF.DLL")
            continue;
        if (!TReleaseFolder::IsSafeRelativeName(cf.Name) || !TReleaseFolder::MatchesAny(cf.Name, masks))
            continue;
        auto e = result.append_child("FILE");
        e.append_attribute("action") = "delete";
        e.append_attribute("NAME") = cf.Name;
        ++changed;
    }
    result.prepend_attribute("changed") = changed;
}

void GetFile(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    const TReleaseFolder& release = Release(ctx);
    std::string name = task.attribute("file_name").value();
    int64_t maxSize = 0, offset = 0;
    if (!ParseDecimal(task.attribute("max_size").value(), 1, INT64_MAX, maxSize))
        throw TTaskError(codes::BadRequest, "Неверный размер части файла.", {}, "max_size");
    if (!ParseDecimal(task.attribute("offset").value(), 0, INT64_MAX, offset))
        throw TTaskError(codes::BadRequest, "Неверное смещение в файле.", {}, "offset");
    std::string lookup = AsciiUpper(name) == kServIntfWireName ? std::string(kServIntfFile) : name;
    auto file = release.Resolve(lookup);
    if (!file)
        throw TTaskError(codes::FileRefused, "Файл не найден в опубликованном выпуске: " + Utf8Prefix(name, 260), {},
                         Utf8Prefix(name, 260));
    if (offset > file->Size)
        throw TTaskError(codes::BadRequest, "Смещение за концом файла.", {}, "offset");
    ctx.Progress->Begin(1, "Передача файла");
    size_t part = static_cast<size_t>(
        std::min<int64_t>(std::min<int64_t>(maxSize, ctx.Config.MaxPartSize), file->Size - offset));
    thread_local std::string buffer;
    TReleaseFolder::ReadPart(*file, offset, part, buffer);
    ctx.PackReply = LooksCompressible(buffer);
    bool finished = offset + static_cast<int64_t>(buffer.size()) >= file->Size || buffer.size() < part;
    std::string time = DateTimeToISO(file->WriteTime);
    ctx.Progress->Step(file->Name);
    if (ctx.AllowRawReply) {
        // The same document as below, written straight into the reply text.
        // One allocation of the final size: the head, the base64 text and the
        // tail are written in place.
        static constexpr std::string_view kTail = "</FILE></CLIENTUPDATE>";
        const std::string head = "<CLIENTUPDATE action=\"get_file\" part_size=\"" + std::to_string(buffer.size())
            + "\" finished=\"" + (finished ? "1" : "0") + "\" time=\"" + time + "\"><FILE>";
        std::string& out = ctx.RawReply;
        out.reserve(head.size() + (buffer.size() + 2) / 3 * 4 + kTail.size());
        out.assign(head);
        Base64Append(out, reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size());
        out.append(kTail);
        return;
    }
    result.append_attribute("part_size") = static_cast<long long>(buffer.size());
    result.append_attribute("finished") = finished ? "1" : "0";
    result.append_attribute("time") = time.c_str();
    std::string encoded;
    Base64Append(encoded, reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size());
    auto fileNode = result.append_child("FILE");
    if (!encoded.empty())
        fileNode.append_child(pugi::node_pcdata).set_value(encoded.c_str());
}

} // namespace

void RunClientUpdate(const pugi::xml_node& task, pugi::xml_node result, TTaskContext& ctx)
{
    std::string action = task.attribute("action").value();
    result.append_attribute("action") = action.c_str();
    if (action == "get_resource_description")
        GetResourceDescription(result, ctx);
    else if (action == "compare_files")
        CompareFiles(task, result, ctx);
    else if (action == "get_file")
        GetFile(task, result, ctx);
    else
        throw TTaskError(codes::UnknownTask, "Действие не поддерживается: CLIENTUPDATE." + Utf8Prefix(action, 64), {},
                         "CLIENTUPDATE." + Utf8Prefix(action, 64));
}

} // namespace appserver
