// TCorbaIntf: the CORBA transport to the application server.
//
// It speaks no CORBA itself: it drives the server interface library
// "servintf.dll" (ServIntf.h) through the COM object loader. Three service
// objects of the library each get a corbaloc location and the session
// number: tasks and jobs go through the task service, metadata through the
// data set service.
//
// Settings, section "CORBA" of the connection settings (or the default
// connection parameters when none are given): SessionProvider,
// DataSetProvider, TransactEngine (full locations), Server (entries
// "host:port" separated by ";", from which missing locations are built as
// "corbaloc:iiop:1.2@<entry>/<service>" joined by ";"), UseSSL ("TRUE" in
// any letter case), SSLProvider (registered class name of the provider of
// the user's TLS values). The key "StallTimeout" of section "HTTP" sets the
// stall limit (StallLimit.h), which bounds every remote call (the library's
// option ORBOptionCallTimeout; a library without it leaves calls unbounded).
//
// Errors: no location after resolving: Exception "В ini-файле '<name>' не
// найдены параметры соединения к серверу" (construction). Connect without
// the library: Exception "Необходимая библиотека \"ServIntf.dll\" не
// найдена!". A failing status of the library raises EComError with it,
// except hr::Abort (the server cannot be reached), which becomes ENError
// "Нет соединения с сервером приложений." CR CR + the cause with code
// E_ABORT, as the HTTP transport raises it. A task service without the byte
// interface: "Ошибка получения интерфейса ITransactEngineEx".
//
// Threads: operations may run on the main thread and a job's poller thread
// at once; the object pointers are swapped under a lock, the calls run
// outside it (the library accepts calls from any thread). Shared ownership.
#pragma once

#include "platform/Com.h"
#include "server/NServerConnection.h"
#include "server/ServIntf.h"

#include <QStringList>

#include <mutex>

namespace support {
class TMemIniFile;
}

namespace server {

class TCorbaIntf : public INServerConnection {
public:
    TCorbaIntf(const QString& sessionProviderLocation, const QString& dataSetProviderLocation,
               const QString& transactEngineLocation);
    // iniFile null: the default connection parameters.
    explicit TCorbaIntf(const support::TMemIniFile* iniFile);
    ~TCorbaIntf() override;

    QString GetConnectionMode() override { return QStringLiteral("CORBA"); }
    void Connect(const QString& userName, bool certificateLogin) override;
    void Disconnect() override;
    void SetSessionID(int64_t sessionId) override;
    void BeginClose() override;
    QString ProcessJob(const QString& task, bool compress) override;
    int32_t StartJob(const QString& task) override;
    bool CancelJob(int32_t jobId) override;
    QVariant GetJobStatus(int32_t jobId) override;
    QString FetchJob(int32_t jobId) override;
    QVariant GetMetadata(const QString& providerName) override;

    QString SessionProviderLocation() const { return FSessionProviderLocation; }
    QString DataSetProviderLocation() const { return FDataSetProviderLocation; }
    QString TransactEngineLocation() const { return FTransactEngineLocation; }
    QString SSLCertificateProviderName() const { return FSSLCertificateProviderName; }
    bool UseSSL() const { return FUseSSL; }
    bool Connected() const;
    // The ORB object (null before Connect), to read its settings back.
    platform::TComPtr<IORBProvider> Orb() const;

private:
    void ResolveLocations(const QString& server, const QString& iniName);
    void EnsureServIntfLibrary();
    // Raises for a failing status (see the header comment).
    void Check(THResult status, const QString& location) const;
    platform::TComPtr<ITransactEngine> TransactEngine() const;
    platform::TComPtr<ITransactEngineEx> TransactEngineEx() const;
    QString TakeBytes(THResult status, int32_t size, uint8_t* bytes) const;

    QString FSessionProviderLocation;
    QString FDataSetProviderLocation;
    QString FTransactEngineLocation;
    QString FSSLCertificateProviderName;
    bool FUseSSL = false;

    mutable std::mutex FLock;
    platform::TComPtr<IORBProvider> FOrb;
    platform::TComPtr<ISessionProvider> FSessionProvider;
    platform::TComPtr<IDataSetProvider> FDataSetProvider;
    platform::TComPtr<ITransactEngine> FTransactEngine;
};

// The location of one service: "corbaloc:iiop:1.2@" + entry + "/" + name for
// every entry, joined by ";", in the order given.
QString BuildLocation(const QStringList& serverEntries, const QString& serviceName);

// The transport the session takes for every server mode but "HTTP".
INServerConnectionPtr CreateCorbaConnection(const support::TMemIniFile* iniFile);

// The file name of the server interface library searched by Connect.
inline constexpr char ServIntfLibraryName[] = "ServIntf.dll";

} // namespace server
