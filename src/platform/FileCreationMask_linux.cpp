// umask() can only be read by changing it, which would race with other
// threads creating files; the kernel reports it in /proc/self/status
// ("Umask:"), read here.
#include "platform/FileCreationMask_linux.h"

#include <QByteArray>
#include <QFile>

namespace platform {

uint32_t FileCreationMask()
{
    // The status file reports a size of 0: read it to its end in one go.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint32_t mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mask & 0777;
            }
    return 022;
}

} // namespace platform
