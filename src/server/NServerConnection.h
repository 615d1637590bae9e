// INServerConnection: the transport between the server session and the
// application server. Everything the client asks of the server goes through
// these eleven operations: a task document run at once or as a job that is
// polled, fetched and possibly cancelled; data-set metadata; and the session
// id bound to every later request.
//
// Implementations: the HTTP transport (TfxHTTPConnection) and the CORBA
// transport. Shared ownership (std::shared_ptr); failures raise, nothing is
// reported through return values. The two variant results are either a text
// (HTTP: the server's XML reply) or an array (CORBA). ProcessJobUtf8 is
// ProcessJob's reply as UTF-8 bytes: a transport that receives bytes hands
// them over as they came (a large reply, a file part among them, is then
// never turned into UTF-16); the others convert their text.
//
// Thread rules: the session calls from the main thread, a job's poller calls
// GetJobStatus, FetchJob and CancelJob from a worker thread meanwhile; an
// implementation must allow that.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace server {

class INServerConnection {
public:
    virtual ~INServerConnection() = default;

    virtual QString GetConnectionMode() = 0;
    virtual void Connect(const QString& userName, bool certificateLogin) = 0;
    virtual void Disconnect() = 0;
    virtual void SetSessionID(int64_t sessionId) = 0;
    virtual void BeginClose() = 0;
    virtual QString ProcessJob(const QString& task, bool compress) = 0;
    virtual QByteArray ProcessJobUtf8(const QString& task, bool compress) { return ProcessJob(task, compress).toUtf8(); }
    virtual int32_t StartJob(const QString& task) = 0;
    virtual bool CancelJob(int32_t jobId) = 0;
    virtual QVariant GetJobStatus(int32_t jobId) = 0;
    virtual QString FetchJob(int32_t jobId) = 0;
    virtual QVariant GetMetadata(const QString& providerName) = 0;
};

using INServerConnectionPtr = std::shared_ptr<INServerConnection>;

} // namespace server
