// Reader of the version resource of a Windows executable (PE image), written
// portably: the updater runs on Linux but inspects the client's Windows
// executables as they lie in the client folder.
//
// The reader walks the DOS header, the PE header (PE32 and PE32+), the section
// table and the resource directory (type 16, the version resource) and
// returns the raw VS_VERSIONINFO block. Every offset read from the image is
// bounds-checked: an image that is not a PE file, is truncated or damaged, or
// has no version resource simply has no version (empty result); nothing here
// raises. Functions are pure and thread-safe.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform {

// The fixed part of a version resource (VS_FIXEDFILEINFO), little-endian
// fields as stored in the image.
struct TVSFixedFileInfo {
    uint32_t dwSignature = 0; // 0xFEEF04BD
    uint32_t dwStrucVersion = 0;
    uint32_t dwFileVersionMS = 0; // major (high 16 bits) . minor (low 16 bits)
    uint32_t dwFileVersionLS = 0; // release . build
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;
};

constexpr uint32_t VsFixedFileInfoSignature = 0xFEEF04BDu;
constexpr uint32_t VsFixedFileInfoSize = 52;

// The VS_VERSIONINFO block of a PE image held in memory; empty when none.
QByteArray ExtractPeVersionResource(const char* data, qint64 size);
inline QByteArray ExtractPeVersionResource(const QByteArray& image)
{
    return ExtractPeVersionResource(image.constData(), image.size());
}

// The same for a file on disk (mapped, not read whole); empty when the file
// cannot be opened or has no version resource. The name may be spelt
// Windows-style: backslashes are taken as folder separators.
QByteArray ReadPeVersionResource(const QString& fileName);

// The fixed block of a VS_VERSIONINFO block; false when the block is too
// short, carries no value or the signature does not match.
bool ParseFixedFileInfo(const QByteArray& versionBlock, TVSFixedFileInfo& info);

} // namespace platform
