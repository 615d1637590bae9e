/*
 * Reads a file's version resource through the platform layer and formats the file version from its
 * fixed block. Init stores the raw block and its size; GetVerStr parses the fixed block again on
 * every call and returns an empty text when there is none. The static helpers build a temporary
 * object, call Init and then GetVerStr.
 */
#include "support/FileVersionInfo.h"

#include "platform/Folders.h"

namespace support {

void TFileVersionInfo::Init(const QString& AFileName)
{
    const QString name = AFileName.isEmpty() ? platform::ExecutablePath() : AFileName;
    FInfo = platform::ReadPeVersionResource(name);
    FSize = qint32(FInfo.size());
}

bool TFileVersionInfo::GetFixedInfo(platform::TVSFixedFileInfo& FileInfo) const
{
    return !FInfo.isEmpty() && platform::ParseFixedFileInfo(FInfo, FileInfo);
}

QString TFileVersionInfo::GetVerStr(bool AMinorInfo) const
{
    platform::TVSFixedFileInfo fixed;
    if (!GetFixedInfo(fixed))
        return {};
    QString result = ToStr(fixed.dwFileVersionMS);
    if (AMinorInfo)
        result += QLatin1Char('.') + ToStr(fixed.dwFileVersionLS);
    return result;
}

QString TFileVersionInfo::ToStr(quint32 AVersion)
{
    // 0x000C0003 prints as "12.3".
    return QStringLiteral("%1.%2").arg(AVersion >> 16).arg(AVersion & 0xFFFFu);
}

QString TFileVersionInfo::GetFileVerStr(const QString& AFileName, bool AMinorInfo)
{
    TFileVersionInfo info;
    info.Init(AFileName);
    return info.GetVerStr(AMinorInfo);
}

QString TFileVersionInfo::GetExeVerStr(bool AMinorInfo) { return GetFileVerStr(QString(), AMinorInfo); }

} // namespace support
