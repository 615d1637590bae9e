// Fuzzes the reference server's decoding of a request body: the form fields
// of a form-encoded body and the unpacking of a binary ("gzipv2" marked)
// body within the inflated-size bound. Any body gives fields, or unpacks
// within the bound, or raises EBadBody.
#include "WireCodec.h"
#include "WireForm.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto fields = appserver::ParseForm(body);
    for (const auto& [name, value] : fields) {
        if (name.empty() || name.size() > body.size() || value.size() > body.size())
            std::abort();
        for (char c : name)
            if (c >= 'A' && c <= 'Z')
                std::abort();
    }
    const std::string decoded = appserver::DecodeUrl(body);
    if (decoded.size() > body.size())
        std::abort();

    constexpr size_t bound = 1 << 16;
    try {
        const std::string task = appserver::UnpackIfMarked(body, bound);
        if (appserver::IsMarked(body) && task.size() > bound)
            std::abort();
        if (!appserver::IsMarked(body) && task != body)
            std::abort();
        // What unpacks packs and unpacks again to the same bytes.
        if (appserver::IsMarked(body) && appserver::UnpackIfMarked(appserver::PackMarked(task), bound) != task)
            std::abort();
    } catch (const appserver::EBadBody&) {}
    return 0;
}
