/*
 * Registers COM libraries with the loader, one support::RegisterComLibraries call per folder and
 * file mask. SplitLibPath cuts the LibPath value into entries, and RegisterClientLibraries turns
 * each entry into a folder and a mask.
 */
#include "server/ClientLibraries.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "server/DefaultConnectionParams.h"
#include "support/KsComObj.h"
#include "support/ProcessSettings.h"

namespace server {

// Quotes only switch grouping on and off and are dropped: a;"My Libs\b.ocx"  c.ocx gives a, My
// Libs\b.ocx and c.ocx, while runs such as ";;" give no empty entries.
QStringList SplitLibPath(const QString& libPath)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    for (const QChar c : libPath.trimmed()) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u';' || c.isSpace())) {
            if (!current.isEmpty())
                entries.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        entries.push_back(current);
    return entries;
}

void RegisterClientLibraries() { RegisterClientLibraries(support::IniFileName(), platform::ExecutableFolder()); }

void RegisterClientLibraries(const QString& iniFileName, const QString& programFolder)
{
    QString folder = programFolder;
    folder.replace(u'/', u'\\');
    while (folder.size() > 1 && folder.endsWith(u'\\'))
        folder.chop(1);

    QStringList entries;
    if (!iniFileName.isEmpty() && platform::FileExists(iniFileName))
        entries = SplitLibPath(LookupConnectionParam(LoadDefaultConnectionParams(iniFileName), "LibPath"));
    if (entries.isEmpty()) {
        support::RegisterComLibraries(folder, QStringLiteral("*.ocx"));
        return;
    }
    for (QString entry : entries) {
        entry.replace(u'/', u'\\');
        const qsizetype cut = entry.lastIndexOf(u'\\');
        QString entryFolder = cut >= 0 ? entry.left(cut) : QString();
        const QString mask = entry.mid(cut + 1);
        const bool absolute = entry.startsWith(u'\\');
        if (!absolute)
            entryFolder = entryFolder.isEmpty() ? folder : folder + u'\\' + entryFolder;
        if (entryFolder.isEmpty())
            entryFolder = QStringLiteral("\\");
        if (mask.isEmpty() || !platform::IsInsideFolder(folder, entryFolder))
            continue;
        support::RegisterComLibraries(entryFolder, mask);
    }
}

} // namespace server
