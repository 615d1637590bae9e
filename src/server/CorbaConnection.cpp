/*
 * Drives the server interface library's COM objects for one connection. Construction reads or
 * builds the three service locations and fails if any stays empty. Connect loads the library if
 * needed, makes the ORB and then the data set, task and session services, and stores each under
 * FLock as soon as it exists. Every later call copies the pointer it needs under the lock and
 * calls outside it. Byte replies come back in buffers that TakeBytes frees, checks, decompresses
 * and decodes.
 */
#include "server/CorbaConnection.h"

#include "errors/ENError.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/PlatformErrors.h"
#include "server/DefaultConnectionParams.h"
#include "server/HttpConnection.h"
#include "server/ReplyLimit.h"
#include "server/StallLimit.h"
#include "support/Compression.h"
#include "support/IniFile.h"
#include "support/KsComObj.h"
#include "support/ProcessSettings.h"

#include <memory>

namespace server {

namespace hr = platform::hr;
using platform::OleCheck;
using platform::Supports;
using platform::TBStr;
using platform::TComPtr;
using platform::TVariantHolder;
using platform::VariantFalse;
using platform::VariantTrue;

namespace {

const QString CorbaSection = QStringLiteral("CORBA");
const QString SessionProviderName = QStringLiteral("SessionProvider");
const QString DataSetProviderName = QStringLiteral("DataSetProvider");
const QString TransactEngineName = QStringLiteral("TransactEngine");

// The deleter that lets a unique_ptr give a library-allocated reply buffer back with
// ComTaskMemFree.
struct TTaskMemFree {
    void operator()(uint8_t* bytes) const { platform::ComTaskMemFree(bytes); }
};

template <class T> TComPtr<T> CreateServiceObject(const TGUID& classId, const TGUID& iid)
{
    return Supports<T>(support::CreateComObjectByClassID(classId), iid);
}

} // namespace

// Example: entries h1:5000 and h2:5000 with TransactEngine give
// corbaloc:iiop:1.2@h1:5000/TransactEngine;corbaloc:iiop:1.2@h2:5000/TransactEngine. An empty list
// gives an empty string.
QString BuildLocation(const QStringList& serverEntries, const QString& serviceName)
{
    QStringList locations;
    for (const QString& entry : serverEntries)
        locations.push_back(QStringLiteral("corbaloc:iiop:1.2@") + entry + QLatin1Char('/') + serviceName);
    return locations.join(QLatin1Char(';'));
}

// Takes the locations as given: nothing is resolved or checked, FUseSSL stays false and the stall
// limit is not set.
TCorbaIntf::TCorbaIntf(const QString& sessionProviderLocation, const QString& dataSetProviderLocation,
                       const QString& transactEngineLocation)
    : FSessionProviderLocation(sessionProviderLocation), FDataSetProviderLocation(dataSetProviderLocation),
      FTransactEngineLocation(transactEngineLocation)
{}

TCorbaIntf::TCorbaIntf(const support::TMemIniFile* iniFile)
{
    // With a file, a missing key of section CORBA reads as empty; without one, the default
    // connection parameters answer.
    auto read = [iniFile](const QString& key) {
        return iniFile ? iniFile->ReadString(CorbaSection, key, {}) : GetDefaultConnectionParam(key);
    };
    FSessionProviderLocation = read(SessionProviderName);
    FDataSetProviderLocation = read(DataSetProviderName);
    FTransactEngineLocation = read(TransactEngineName);
    // Runs after the three explicit keys are read, so Server only fills locations that are still
    // empty; the file name serves only the error text.
    ResolveLocations(read(QStringLiteral("Server")), iniFile ? iniFile->FileName() : support::IniFileName());
    // Only the text TRUE in any letter case turns TLS on; 1 or yes leave it off.
    FUseSSL = read(QStringLiteral("UseSSL")).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    FSSLCertificateProviderName = read(QStringLiteral("SSLProvider"));
    // The stall limit is one setting for both transports, kept with the
    // HTTP settings.
    const QString stall = QStringLiteral("StallTimeout");
    // Set at construction, before any Connect, which hands StallLimitMs to the ORB.
    SetStallLimitText(iniFile ? iniFile->ReadString(QStringLiteral("HTTP"), stall, {})
                              : GetDefaultConnectionParam(stall));
}

TCorbaIntf::~TCorbaIntf()
{
    // The same order as Disconnect, without the calls.
    FDataSetProvider.Reset();
    FTransactEngine.Reset();
    FSessionProvider.Reset();
    // The ORB is released last, after every service object.
    FOrb.Reset();
}

void TCorbaIntf::ResolveLocations(const QString& server, const QString& iniName)
{
    if (!server.isEmpty()) {
        // Example: Server h1:5000;h2:5000 with only DataSetProvider set fills the session and task
        // locations with two corbaloc entries each and keeps the data set one.
        const QStringList entries = server.split(QLatin1Char(';'));
        for (auto [field, name] : {std::pair{&FSessionProviderLocation, &SessionProviderName},
                                   std::pair{&FDataSetProviderLocation, &DataSetProviderName},
                                   std::pair{&FTransactEngineLocation, &TransactEngineName}}) {
            if (field->isEmpty())
                *field = BuildLocation(entries, *name);
        }
    }
    // Any location still empty fails construction, e.g. no Server key and no TransactEngine key.
    if (FSessionProviderLocation.isEmpty() || FDataSetProviderLocation.isEmpty() || FTransactEngineLocation.isEmpty())
        throw errors::Exception(
            QStringLiteral("В ini-файле '%1' не найдены параметры соединения к серверу").arg(iniName));
}

void TCorbaIntf::EnsureServIntfLibrary()
{
    QString registered;
    // If the loader already finds the ORB class, nothing is loaded or registered again.
    if (support::FindComLibrary(CLSID_ORBProvider, registered))
        return;
    // The library lives beside the program; its name is matched ignoring
    // letter case, as the client's Windows folders do.
    const QString folder = platform::ExecutableFolder();
    const QString candidate = platform::ResolvePathNoCase(folder.chopped(1), QString::fromLatin1(ServIntfLibraryName));
    if (!platform::FileExists(candidate))
        throw errors::Exception(
            QStringLiteral("Необходимая библиотека \"%1\" не найдена!").arg(QString::fromLatin1(ServIntfLibraryName)));
    support::RegisterComLibrary(candidate);
}

// Success returns at once; hr::Abort becomes ENError with ServerConnectionLost, naming the
// location of the service called; any other failure goes through OleCheck.
void TCorbaIntf::Check(THResult status, const QString& location) const
{
    if (platform::Succeeded(status))
        return;
    if (status == hr::Abort) {
        const QString text = NoServerConnectionText() + QStringLiteral("\r\r")
            + QStringLiteral("The application server does not answer at %1 (%2)")
                  .arg(location, platform::ComStatusText(status));
        throw errors::ENError(text, text, QString(), errors::ENError::ServerConnectionLost);
    }
    OleCheck(status);
}

// The order is library, ORB, call limit, TLS values, data set, task and session services. Each
// object is stored before its first call, so a Connect that fails midway leaves what it made for
// Disconnect to release. Connected stays false until the session service is stored.
void TCorbaIntf::Connect(const QString& userName, bool certificateLogin)
{
    EnsureServIntfLibrary();

    auto orb = Supports<IORBProvider>(support::CreateComObjectByClassID(CLSID_ORBProvider), IID_IORBProvider);
    OleCheck(orb->Init(1));
    // Calls are bounded by the stall limit; a library that cannot bound
    // them is used as it is.
    orb->SetOption(TBStr(QString::fromUtf16(ORBOptionCallTimeout)).Get(), TBStr(QString::number(StallLimitMs())).Get());
    {
        std::lock_guard lock(FLock);
        FOrb = orb;
    }

    // TLS values are fetched for a password login only; a certificate login skips them even when
    // UseSSL is set.
    if (!certificateLogin && FUseSSL) {
        auto provider = Supports<ISSLCertificateProvider>(support::CreateComObjectByName(FSSLCertificateProviderName),
                                                          IID_ISSLCertificateProvider);
        const TBStr user(userName);
        TBStr value2, value3, value4, value1;
        *value2.OutPtr() = provider->GetPrivateKeyFile(user.Get());
        *value3.OutPtr() = provider->GetPrivateKeyPassword(user.Get());
        *value4.OutPtr() = provider->GetCAFile();
        *value1.OutPtr() = provider->GetCertificateFile(user.Get());
        // The values go to the ORB's TLS settings, so they apply to the services created
        // afterwards.
        auto ssl = Supports<IORBSSLSettings>(orb, IID_IORBSSLSettings);
        OleCheck(ssl->SetUseSSL(VariantTrue));
        OleCheck(ssl->SetCertificateFile(value1.Get()));
        OleCheck(ssl->SetPrivateKeyFile(value2.Get()));
        OleCheck(ssl->SetPrivateKeyPassword(value3.Get()));
        OleCheck(ssl->SetCAFile(value4.Get()));
    }

    auto dataSet = CreateServiceObject<IDataSetProvider>(CLSID_DataSetProvider, IID_IDataSetProvider);
    {
        std::lock_guard lock(FLock);
        FDataSetProvider = dataSet;
    }
    OleCheck(dataSet->SetLocation(TBStr(FDataSetProviderLocation).Get()));
    OleCheck(dataSet->SetActive(VariantTrue));
    OleCheck(dataSet->SetRetryCount(0));

    auto transact = CreateServiceObject<ITransactEngine>(CLSID_TransactEngine, IID_ITransactEngine);
    {
        std::lock_guard lock(FLock);
        FTransactEngine = transact;
    }
    OleCheck(transact->SetLocation(TBStr(FTransactEngineLocation).Get()));
    OleCheck(transact->SetActive(VariantTrue));
    OleCheck(transact->SetRetryCount(0));

    {
        std::lock_guard lock(FLock);
        // An older session service is dropped before the new one is made, so Connected reads false
        // in between.
        FSessionProvider.Reset();
    }
    auto session = CreateServiceObject<ISessionProvider>(CLSID_SessionProvider, IID_ISessionProvider);
    {
        std::lock_guard lock(FLock);
        FSessionProvider = session;
    }
    OleCheck(session->SetLocation(TBStr(FSessionProviderLocation).Get()));
    OleCheck(session->SetActive(VariantTrue));
}

// All four pointers are moved out under the lock, so Connected and the getters already see none.
// Each service then gets session 0, and a null one, e.g. after a failed Connect, is skipped. The
// objects are released, and only then is the first failure raised: if the task and data set calls
// both fail, the task's status is raised.
void TCorbaIntf::Disconnect()
{
    TComPtr<IORBProvider> orb;
    TComPtr<ISessionProvider> session;
    TComPtr<IDataSetProvider> dataSet;
    TComPtr<ITransactEngine> transact;
    {
        std::lock_guard lock(FLock);
        orb = std::move(FOrb);
        session = std::move(FSessionProvider);
        dataSet = std::move(FDataSetProvider);
        transact = std::move(FTransactEngine);
    }
    // Every object is released whatever the calls answer; the first failure
    // is raised afterwards.
    THResult failed = hr::Ok;
    for (IService* service : {static_cast<IService*>(session.Get()), static_cast<IService*>(transact.Get()),
                              static_cast<IService*>(dataSet.Get())}) {
        if (!service)
            continue;
        const THResult status = service->SetSessionID(0);
        if (platform::Failed(status) && platform::Succeeded(failed))
            failed = status;
    }
    dataSet.Reset();
    transact.Reset();
    session.Reset();
    orb.Reset();
    OleCheck(failed);
}

void TCorbaIntf::SetSessionID(int64_t sessionId)
{
    // Only the low 32 bits reach the services: 0x100000005 sends 5, and 0xFFFFFFFF sends -1.
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sessionId)));
    TComPtr<ISessionProvider> session;
    TComPtr<IDataSetProvider> dataSet;
    TComPtr<ITransactEngine> transact;
    {
        std::lock_guard lock(FLock);
        session = FSessionProvider;
        dataSet = FDataSetProvider;
        transact = FTransactEngine;
    }
    // The services are told in the order session, task, data set; the first failure raises and
    // leaves the rest unchanged.
    if (session)
        OleCheck(session->SetSessionID(low));
    if (transact)
        OleCheck(transact->SetSessionID(low));
    if (dataSet)
        OleCheck(dataSet->SetSessionID(low));
}

void TCorbaIntf::BeginClose()
{
    // When not connected there is no task service, and nothing is called.
    if (auto transact = TransactEngine())
        OleCheck(transact->SetRetryCount(0));
}

bool TCorbaIntf::Connected() const
{
    std::lock_guard lock(FLock);
    // True only while all four objects are held.
    return FOrb && FSessionProvider && FDataSetProvider && FTransactEngine;
}

TComPtr<IORBProvider> TCorbaIntf::Orb() const
{
    std::lock_guard lock(FLock);
    return FOrb;
}

TComPtr<ITransactEngine> TCorbaIntf::TransactEngine() const
{
    std::lock_guard lock(FLock);
    return FTransactEngine;
}

TComPtr<ITransactEngineEx> TCorbaIntf::TransactEngineEx() const
{
    auto transact = TransactEngine();
    if (!transact)
        throw errors::Exception(QStringLiteral("Server connection is not initialized"));
    // The byte interface is queried again from the current task service on each call.
    auto ex = transact.Query<ITransactEngineEx>(IID_ITransactEngineEx);
    if (!ex)
        throw errors::Exception(QStringLiteral("Ошибка получения интерфейса ITransactEngineEx"));
    return ex;
}

QString TCorbaIntf::TakeBytes(THResult status, int32_t size, uint8_t* bytes) const
{
    // The buffer is the caller's to free, on every path.
    const std::unique_ptr<uint8_t, TTaskMemFree> owned(bytes);
    Check(status, FTransactEngineLocation);
    // A negative size, or a positive size with no buffer, is hr::Unexpected; size 0 with no buffer
    // gives an empty string.
    if (size < 0 || (size > 0 && !bytes))
        throw errors::EComError(platform::ComStatusText(hr::Unexpected), hr::Unexpected);
    QByteArray reply(reinterpret_cast<const char*>(bytes), size);
    // The reply is decompressed only if marked and within the reply limit, and then decoded as
    // UTF-8.
    DecompressIfMarkedWithinReplyLimit(reply);
    return QString::fromUtf8(reply);
}

QString TCorbaIntf::ProcessJob(const QString& task, bool compress)
{
    QByteArray body = task.toUtf8();
    // The task is compressed only on request, and CompressIfLarge then decides by size.
    if (compress)
        support::CompressIfLarge(body);
    auto ex = TransactEngineEx();
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    const THResult status = ex->ProcessJob(int32_t(body.size()), reinterpret_cast<const uint8_t*>(body.constData()),
                                           &size, &bytes);
    return TakeBytes(status, size, bytes);
}

QString TCorbaIntf::FetchJob(int32_t jobId)
{
    auto ex = TransactEngineEx();
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    const THResult status = ex->FetchJob(jobId, &size, &bytes);
    return TakeBytes(status, size, bytes);
}

int32_t TCorbaIntf::StartJob(const QString& task)
{
    auto transact = TransactEngine();
    if (!transact)
        throw errors::Exception(QStringLiteral("Server connection is not initialized"));
    int32_t jobId = 0;
    // The task goes as a string, not as bytes, and is never compressed; failures name the task
    // service's location.
    Check(transact->StartJob(TBStr(task).Get(), &jobId), FTransactEngineLocation);
    return jobId;
}

bool TCorbaIntf::CancelJob(int32_t jobId)
{
    auto transact = TransactEngine();
    if (!transact)
        throw errors::Exception(QStringLiteral("Server connection is not initialized"));
    // Starts as false, so an answer left untouched counts as not cancelled; any other value counts
    // as cancelled.
    TVariantBool cancelled = VariantFalse;
    Check(transact->CancelJob(jobId, &cancelled), FTransactEngineLocation);
    return cancelled != VariantFalse;
}

QVariant TCorbaIntf::GetJobStatus(int32_t jobId)
{
    auto transact = TransactEngine();
    if (!transact)
        throw errors::Exception(QStringLiteral("Server connection is not initialized"));
    TVariantHolder status;
    Check(transact->GetJobStatus(jobId, status.OutPtr()), FTransactEngineLocation);
    return status.Value();
}

QVariant TCorbaIntf::GetMetadata(const QString& providerName)
{
    TComPtr<IDataSetProvider> dataSet;
    {
        std::lock_guard lock(FLock);
        dataSet = FDataSetProvider;
    }
    if (!dataSet)
        throw errors::Exception(QStringLiteral("Server connection is not initialized"));
    TVariantHolder metadata;
    // Metadata goes through the data set service, so a lost server is reported at its location.
    Check(dataSet->GetMetadata(TBStr(providerName).Get(), metadata.OutPtr()), FDataSetProviderLocation);
    return metadata.Value();
}

INServerConnectionPtr CreateCorbaConnection(const support::TMemIniFile* iniFile)
{
    // Construction throws if the locations cannot be resolved, so a connection is never returned
    // without all three.
    return std::make_shared<TCorbaIntf>(iniFile);
}

} // namespace server
