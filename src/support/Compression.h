// Compressed bodies exchanged with the application server.
//
// A body above 8192 bytes may travel as the six ASCII bytes "gzipv2"
// followed by one gzip member (RFC 1952); a body that starts with those bytes
// is unpacked on arrival. The member we write has a fixed 10-byte header
// (1F 8B 08, flags 0, time 0, extra flags 0, OS 0), raw deflate data (zlib's
// default level, 15-bit window, memory level 9, default strategy) and the
// CRC-32 and length of the input, little-endian. The reader accepts any
// member: every header flag is honoured, bytes after the trailer are ignored.
//
// Damaged gzip data raises EDataError; nothing partial is returned.
// All functions are reentrant and may run on any thread.
//
// The value-list and table texts of data-set requests live beside these
// helpers (support/ValueListText.h, included here).
#pragma once

#include "platform/Exception.h"
#include "support/ValueListText.h"

#include <QByteArray>
#include <QByteArrayView>

class QIODevice;

namespace support {

// Damaged or truncated compressed data.
class EDataError : public errors::Exception {
public:
    using errors::Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EDataError"); }
};

// The marker in front of a compressed body.
inline constexpr char CompressedMarker[] = "gzipv2";
inline constexpr qsizetype CompressedMarkerSize = 6;
// Bodies of at most this many bytes are never compressed.
inline constexpr qsizetype CompressThreshold = 8192;

// One gzip member holding data.
QByteArray GZipCompress(QByteArrayView data);
// The content of the first gzip member in data; raises EDataError. With
// maxOutput >= 0, content longer than maxOutput bytes is a data error too
// (raised as soon as the limit is passed), for bodies from untrusted peers.
QByteArray GZipDecompress(QByteArrayView data, qsizetype maxOutput = -1);

// More than 8192 bytes: data := "gzipv2" + GZipCompress(data).
void CompressIfLarge(QByteArray& data);
// Starts with "gzipv2": data := TrimTrailingControls(GZipDecompress(rest));
// raises EDataError (data unchanged) on damage.
void DecompressIfMarked(QByteArray& data);
// data without its trailing bytes below 33 (control characters and blanks).
QByteArray TrimTrailingControls(const QByteArray& data);
// The whole content of the device from its start (or from the current
// position for a sequential device), unpacked and trimmed when marked.
QByteArray ReadStreamDecompressing(QIODevice& device);

} // namespace support
