/*
 * FWhat holds the UTF-8 form of FMessage, so what() returns a pointer that lives as long as the
 * exception; SetMessage refreshes both.
 */
#include "platform/Exception.h"

namespace errors {

Exception::Exception(QString message) : FMessage(std::move(message)), FWhat(FMessage.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message)
{
    FMessage = message;
    FWhat = FMessage.toUtf8();
}

const char* Exception::what() const noexcept { return FWhat.constData(); }

void Abort() { throw EAbort(); }

} // namespace errors
