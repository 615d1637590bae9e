#include "server/ReplyLimit.h"

#include <atomic>

namespace server {

namespace {

std::atomic<qint64> Limit{DefaultMaxReplyBytes};

} // namespace

qint64 MaxReplyBytes() { return Limit.load(); }

void SetMaxReplyBytes(qint64 bytes) { Limit.store(bytes > 0 ? bytes : DefaultMaxReplyBytes); }

errors::ENError ReplyTooLargeError()
{
    return errors::ENError(
        QStringLiteral("Ответ сервера приложений превышает допустимый размер (%1 байт).").arg(MaxReplyBytes()), -1);
}

} // namespace server
