// Fuzzes the version resource reader over whole images: any bytes give a
// version block or nothing, never a read outside the image; a block that
// parses carries the fixed block's signature, and the version texts derived
// from it are made without failing.
#include "platform/PeVersion.h"
#include "support/FileVersionInfo.h"

#include <cstdint>
#include <cstdlib>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The image is copied so that ASan sees its exact bounds.
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray block = ExtractPeVersionResource(image.constData(), image.size());
    if (block.size() > image.size())
        std::abort();
    TVSFixedFileInfo info;
    if (ParseFixedFileInfo(block, info) && info.dwSignature != VsFixedFileInfoSignature)
        std::abort();
    // The block parser on its own, over arbitrary bytes.
    if (ParseFixedFileInfo(image, info) && info.dwSignature != VsFixedFileInfoSignature)
        std::abort();

    support::TFileVersionInfo version;
    version.FInfo = block;
    version.FSize = qint32(block.size());
    const QString shortText = version.GetVerStr(false);
    const QString longText = version.GetVerStr(true);
    if (!longText.startsWith(shortText))
        std::abort();
    return 0;
}
