#include "startup/ClientLibraries.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "server/DefaultConnectionParams.h"
#include "support/KsComObj.h"
#include "support/ProcessSettings.h"
#include "update/NormalizePath.h"
#include "update/UpdateEngine.h"

namespace startup {

void RegisterClientLibraries()
{
    QStringList entries;
    if (platform::FileExists(support::IniFileName())) {
        const QString libPath = server::LookupConnectionParam(
            server::LoadDefaultConnectionParams(support::IniFileName()), QStringLiteral("LibPath"));
        entries = update::TUpdateEngine::SplitPathList(libPath.trimmed());
    }
    const QString folder = platform::EnginePath(platform::ExecutableFolder());
    if (entries.isEmpty()) {
        support::RegisterComLibraries(folder, QStringLiteral("*.ocx"));
        return;
    }
    for (const QString& entry : entries) {
        QString path = update::NormalizePath(entry);
        if (!path.startsWith(u'\\'))
            path = folder + path;
        const qsizetype slash = path.lastIndexOf(u'\\');
        support::RegisterComLibraries(path.left(slash + 1), path.mid(slash + 1));
    }
}

} // namespace startup
