// Fuzzes what the server update source reads of the CLIENTUPDATE results:
// the result document as the result layer hands it over (WARNINGS and HINTS
// taken out), the compare_files list of changed files, the get_file part and
// the published resource description. Any reply either reads or raises the
// documented errors::Exception kinds; a part that reads never holds more
// than part_size bytes, and part_size never exceeds the largest part.
#include "platform/Exception.h"
#include "server/NServerResults.h"
#include "support/NXmlUtils.h"
#include "support/XmlUtils.h"
#include "update/ClientUpdateDocuments.h"
#include "update/ResourceDescription.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    support::XmlNode root;
    try {
        root = server::StripWarningsAndHints(text).Document.DocumentElement();
    } catch (const errors::Exception&) {
        return 0;
    }
    for (const update::TChangedFile& file : update::ChangedFiles(root))
        if (file.Action.isNull() && file.Name.isNull() && file.Crc != 0)
            std::abort();
    try {
        const update::TFilePart part = update::ReadFilePart(root);
        if (part.PartSize < 0 || part.PartSize > update::kMaxPartSize || part.Bytes.size() > part.PartSize)
            std::abort();
    } catch (const errors::Exception&) {}
    // get_resource_description: the published list, as the engines read it.
    const QString published = root.Attribute(QStringLiteral("client_resource_description"));
    try {
        const update::TResourceDescription description(
            published.isEmpty() ? root.Xml() : support::UnescapeLineBreaks(published, true));
        (void)description.Masks(description.RequiredNames());
    } catch (const errors::Exception&) {}
    return 0;
}
