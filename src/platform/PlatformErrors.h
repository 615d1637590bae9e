// Errors raised by the platform layers and by conversions, each a class of
// its own so callers can tell them apart:
//  EOSError      - an operating-system call failed; carries the system's
//                  error code and its text (platform/OsError.h).
//  EComError     - a COM-style call failed; carries the HRESULT.
//  EConvertError - a text could not be converted (number, date, encoding).
//  EVariantError - a variant value could not be converted to the asked type.
//  ERangeError   - an index outside an array's bounds.
// All derive from the general Exception.
#pragma once

#include "platform/Exception.h"

#include <cstdint>

namespace errors {

class EOSError : public Exception {
public:
    // Message: "<context>: <the system's text for the code>", or without the
    // context when it is empty.
    EOSError(int errorCode, const QString& context = {});
    int ErrorCode() const { return FErrorCode; }
    QString ClassName() const override { return QStringLiteral("EOSError"); }

    // Raises EOSError for the calling thread's last OS error (LastOsError).
    [[noreturn]] static void RaiseLastError(const QString& context = {});

private:
    int FErrorCode;
};

class EComError : public Exception {
public:
    EComError(const QString& message, int32_t hresult);
    int32_t ErrorCode() const { return FErrorCode; }
    QString ClassName() const override { return QStringLiteral("EOleSysError"); }

private:
    int32_t FErrorCode;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EConvertError"); }
};

class EVariantError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EVariantError"); }
};

class ERangeError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ERangeError"); }
};

// Integer conversion as the program's texts need it: decimal, optional sign,
// optional surrounding blanks are NOT allowed; "$" or "0x" prefixed
// hexadecimal is accepted. Raises EConvertError "'<text>' is not a valid
// integer value".
int TextToInt(const QString& text);
bool TryTextToInt(const QString& text, int& value);

} // namespace errors
