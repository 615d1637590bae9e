// Windows: the error state is the thread's last error (GetLastError); the
// text is FormatMessageW's for the code, in the user's language, followed
// by "(error N)". A name that is not valid is ERROR_INVALID_NAME.
#include "platform/OsError.h"

#include <windows.h>

namespace platform {

TOsError LastOsError() { return TOsError{int(::GetLastError())}; }

QString OsErrorText(int code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                              | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text;
    if (length > 0 && buffer)
        text = QString::fromWCharArray(buffer, int(length)).trimmed();
    if (buffer)
        ::LocalFree(buffer);
    const QString number = QStringLiteral("(error %1)").arg(code);
    return text.isEmpty() ? number : text + u' ' + number;
}

QString TOsError::Text() const { return OsErrorText(Code); }
bool TOsError::IsNotFound() const { return Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND; }
bool TOsError::IsAlreadyExists() const { return Code == ERROR_ALREADY_EXISTS || Code == ERROR_FILE_EXISTS; }

TOsError InvalidNameError() { return TOsError{ERROR_INVALID_NAME}; }

} // namespace platform
