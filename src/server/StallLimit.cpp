#include "server/StallLimit.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace server {

namespace {

std::atomic<int64_t> Limit{DefaultStallLimitMs};

} // namespace

int64_t StallLimitMs() { return Limit.load(); }

void SetStallLimitMs(int64_t ms) { Limit.store(ms > 0 ? ms : DefaultStallLimitMs); }

void SetStallLimitText(const QString& seconds)
{
    bool ok = false;
    const double value = seconds.trimmed().toDouble(&ok);
    // Up to a year; beyond that the value means "never" as much as any.
    if (ok && std::isfinite(value))
        SetStallLimitMs(int64_t(std::llround(std::min(value, 366.0 * 86400) * 1000)));
}

QString StallText() { return QStringLiteral("The server sent nothing for %1 s").arg(double(StallLimitMs()) / 1000.0); }

} // namespace server
