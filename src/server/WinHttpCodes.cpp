#include "server/WinHttpCodes.h"

#include "platform/PlatformErrors.h"

#include <QUrl>

namespace server {

void RaiseWinHttpError(const QString& message, int32_t code)
{
    throw errors::EComError(message + QStringLiteral("\rError code: ") + QString::number(code), code);
}

void CheckWinHttpScheme(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        RaiseWinHttpError(QStringLiteral("Protocol \"%1\" is unknown").arg(scheme), WinHttpErrUnrecognizedScheme);
}

bool IsWinHttpCannotConnect(const std::exception& error)
{
    const auto* comError = dynamic_cast<const errors::EComError*>(&error);
    return comError && (comError->ErrorCode() == WinHttpErrCannotConnect || comError->ErrorCode() == WinHttpErrTimeout);
}

} // namespace server
