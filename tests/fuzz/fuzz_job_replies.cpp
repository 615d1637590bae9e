// Fuzzes the transport-level replies of a server job and of every exchange:
// the job status document (both transports' forms), the job number of a
// start reply, and the "gzipv2" unpacking of a reply body within the reply
// bound. The first byte picks the bound's scale, so that both the bound and
// damaged data are reached; any body unpacks within the bound or raises.
#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "server/NServer.h"
#include "server/ReplyLimit.h"
#include "support/Compression.h"
#include "support/XmlRawText.h"
#include "support/XmlUtils.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qint64 bound = qint64(1) << (8 + data[0] % 13); // 256 B .. 1 MiB
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    server::SetMaxReplyBytes(bound);

    QByteArray reply = body;
    try {
        server::DecompressIfMarkedWithinReplyLimit(reply);
        if (body.startsWith(support::CompressedMarker) && reply.size() > bound)
            std::abort();
    } catch (const errors::ENError&) {
    } catch (const support::EDataError&) {}
    const QString text = QString::fromUtf8(reply);
    try {
        const server::TNServerJobStatus status = server::JobStatusFromReply(text);
        (void)status.localTaskName.size();
    } catch (const errors::Exception&) {}
    // The CORBA form: an array of values of any kind.
    const QStringList parts = text.split(u',');
    QVariantList values;
    for (const QString& p : parts)
        values.append(p.startsWith(u'#') ? QVariant(p.mid(1).toInt()) : QVariant(p));
    try {
        (void)server::JobStatusFromReply(values);
    } catch (const errors::Exception&) {}
    try {
        (void)support::ExtractIntVal(text, QStringLiteral("job_id=\""), QStringLiteral("\""));
    } catch (const errors::Exception&) {}
    server::SetMaxReplyBytes(0);
    return 0;
}
