// The CLIENTUPDATE documents of the server update source: the get_file
// request text, and the reading of the compare_files and get_file results.
//
// compare_files result: every element named FILE anywhere below the root, in
// document order, with action ("copy", "delete", anything else ignored by the
// engine), NAME and, for copies, an optional CRC (decimal; its low 32 bits
// are kept, 0 when missing or not a number).
// get_file result: the root's part_size, finished (a number, 0 false and any
// other true, or "True"/"False" in any case) and time, and the base64 bytes
// of the first FILE element below the root (empty element: no bytes).
//
// Reading raises: errors::Exception for a result without FILE element or
// with a missing or unreadable finished or part_size; EAssertionFailed
// "Assertion failure (client\updater\src\ClientUpdateUtils, line 595)" when
// the decoded length of a non-empty part differs from part_size;
// EConvertError for bad base64. Pure functions; any thread.
#pragma once

#include "platform/Exception.h"
#include "support/XmlNode.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace update {

// Largest part asked for in one get_file exchange.
constexpr int64_t kMaxPartSize = 100000;

class EAssertionFailed : public errors::Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EAssertionFailed"); }
};

struct TChangedFile {
    QString Action;
    QString Name;
    uint32_t Crc = 0;
};

struct TFilePart {
    int64_t PartSize = 0;
    bool Finished = false;
    QString Time;
    QByteArray Bytes;
};

// The get_file request for a file and the number of bytes already received.
QString GetFileRequest(const QString& name, int64_t offset);

std::vector<TChangedFile> ChangedFiles(const support::XmlNode& resultRoot);

// Raises as described above.
TFilePart ReadFilePart(const support::XmlNode& resultRoot);
// The same into `part`, its bytes decoded into the storage it already holds
// (one buffer for every part of a download). After a raise `part` holds
// nothing to use.
void ReadFilePart(const support::XmlNode& resultRoot, TFilePart& part);

// A Boolean text: a decimal number (0 false, anything else true) or "true" /
// "false" in any case. False when the text is neither.
bool TryReadBoolText(const QString& text, bool& value);

// The text as an XML attribute value (&, <, >, " and control characters
// written as references).
QString XmlAttributeText(const QString& text);

} // namespace update
