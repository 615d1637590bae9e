// The version resource of one file, as a value: the raw VS_VERSIONINFO block
// and the version texts derived from its fixed part ("12.3" or "12.3.4.5").
//
// Reading never raises: a file that is missing, is not a Windows executable
// or has no version resource gives an empty object and empty texts. Any
// thread; no shared state.
#pragma once

#include "platform/PeVersion.h"

#include <QByteArray>
#include <QString>

namespace support {

struct TFileVersionInfo {
    // Size of the version resource in bytes; 0 when the file has none.
    qint32 FSize = 0;
    // The version resource as read from the file; empty when reading failed.
    QByteArray FInfo;

    // Reads the resource of AFileName, or of the running executable when
    // AFileName is empty.
    void Init(const QString& AFileName);
    bool IsEmpty() const { return FInfo.isEmpty(); }
    // The fixed version block; false when missing.
    bool GetFixedInfo(platform::TVSFixedFileInfo& FileInfo) const;
    // "major.minor" of the file version, followed by ".release.build" when
    // AMinorInfo; empty when there is no fixed block.
    QString GetVerStr(bool AMinorInfo) const;

    // One 32-bit version part as "high.low" of its 16-bit halves.
    static QString ToStr(quint32 AVersion);
    static QString GetFileVerStr(const QString& AFileName, bool AMinorInfo);
    static QString GetExeVerStr(bool AMinorInfo);
};

} // namespace support
