// Linux: the error state is errno; the text is strerror's, in the locale's
// encoding, followed by "(errno N)". A name that is not valid is EINVAL.
#include "platform/OsError.h"

#include <cerrno>
#include <cstring>

namespace platform {

TOsError LastOsError() { return TOsError{errno}; }

QString OsErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code)) + QStringLiteral(" (errno %1)").arg(code);
}

QString TOsError::Text() const { return OsErrorText(Code); }
bool TOsError::IsNotFound() const { return Code == ENOENT || Code == ENOTDIR; }
bool TOsError::IsAlreadyExists() const { return Code == EEXIST; }

TOsError InvalidNameError() { return TOsError{EINVAL}; }

} // namespace platform
