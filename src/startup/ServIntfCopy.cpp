#include "startup/ServIntfCopy.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/NamedObjects.h"

namespace startup {

TServIntfCopy::TServIntfCopy()
{
    QString folder = platform::EnginePath(platform::ExecutableFolder());
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    const QString library = platform::ResolvePathNoCase(folder, QStringLiteral("servintf.dll"));
    if (!platform::FileExists(library))
        return;
    const QString copy = platform::EnginePath(platform::NamedObjectFolder()) + QStringLiteral("servintf.dll.!!!");
    platform::CopyFileKeepingTime(library, copy);
    FCopyPath = copy;
    // The copy's COM classes are registered with the COM object loader here
    // once that loader exists.
}

TServIntfCopy::~TServIntfCopy()
{
    if (FCopyPath.isEmpty())
        return;
    // Unloaded from the COM object loader here once that loader exists.
    platform::DeleteFile(FCopyPath);
}

} // namespace startup
