/*
 * Parses the type library text line by line into a TTypeLibInfo, raising EComError with
 * hr::TypeLibInvalidData for any line it does not accept or when the library line is missing.
 */
#include "platform/ComTypeLib.h"

#include "platform/ComAbi.h"
#include "platform/PlatformErrors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

namespace {

[[noreturn]] void RaiseBadText(const QString& fileName, const QString& why)
{
    throw errors::EComError(QStringLiteral("Error reading type library '%1': %2").arg(fileName, why),
                            hr::TypeLibInvalidData);
}

} // namespace

TTypeLibInfo ParseTypeLibText(const QByteArray& text, const QString& fileName)
{
    TTypeLibInfo info;
    bool haveName = false;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The trimmed line is not empty, so words has at least one entry; only spaces separate
        // words, so a tab inside a line stays part of a word.
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        // A second library line fails this test and is raised as an unexpected line.
        if (words[0] == QLatin1String("library") && words.size() == 2 && !haveName) {
            info.Name = words[1];
            haveName = true;
        } else if (words[0] == QLatin1String("coclass") && words.size() == 3) {
            TCoClassInfo coClass;
            coClass.Name = words[1];
            if (!TryStringToGUID(words[2], coClass.ClassId))
                RaiseBadText(fileName, QStringLiteral("bad class id '%1'").arg(words[2]));
            // Co-classes are kept in file order, duplicates included.
            info.CoClasses.push_back(coClass);
        } else {
            RaiseBadText(fileName, QStringLiteral("unexpected line '%1'").arg(line));
        }
    }
    if (!haveName)
        RaiseBadText(fileName, QStringLiteral("no library name"));
    return info;
}

} // namespace platform
