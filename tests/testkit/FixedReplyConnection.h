// A transport that answers the status and metadata queries with values given
// by the test (a text as the HTTP transport returns, or an array as the
// CORBA transport does), for the decoding of both forms. Everything else
// does nothing. Main thread only.
#pragma once

#include "server/NServerConnection.h"

namespace testkit {

class FixedReplyConnection final : public server::INServerConnection {
public:
    QVariant Status;
    QVariant Metadata;

    QString GetConnectionMode() override { return QStringLiteral("FIXED"); }
    void Connect(const QString&, bool) override {}
    void Disconnect() override {}
    void SetSessionID(int64_t) override {}
    void BeginClose() override {}
    QString ProcessJob(const QString&, bool) override { return {}; }
    int32_t StartJob(const QString&) override { return -1; }
    bool CancelJob(int32_t) override { return false; }
    QVariant GetJobStatus(int32_t) override { return Status; }
    QString FetchJob(int32_t) override { return {}; }
    QVariant GetMetadata(const QString&) override { return Metadata; }
};

} // namespace testkit
