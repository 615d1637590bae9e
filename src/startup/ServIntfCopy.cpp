#include "startup/ServIntfCopy.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/NamedObjects.h"
#include "support/BootLog.h"
#include "support/KsComObj.h"

namespace startup {

TServIntfCopy::TServIntfCopy()
{
    QString folder = platform::EnginePath(platform::ExecutableFolder());
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    const QString library = platform::ResolvePathNoCase(folder, QStringLiteral("servintf.dll"));
    if (!platform::FileExists(library))
        return;
    const QString copy = platform::NamedObjectFolder() + QStringLiteral("servintf.dll.!!!");
    platform::CopyFileKeepingTime(library, copy);
    FCopyPath = copy;
    try {
        support::RegisterComLibrary(copy);
    } catch (const std::exception& error) {
        // A damaged library must not stop the update that would replace it:
        // the run goes on without its classes (only the CORBA transport
        // needs them, and it reports their absence itself).
        support::LogException(error);
        platform::RemoveFile(copy);
        FCopyPath.clear();
    }
}

TServIntfCopy::~TServIntfCopy()
{
    if (FCopyPath.isEmpty())
        return;
    support::UnloadComLibrary(FCopyPath);
    platform::RemoveFile(FCopyPath);
}

} // namespace startup
