/*
 * Implements the library's COM classes on top of the shared TOrbHost. TOrbProvider holds a
 * connection's flags and TLS settings and publishes every change to TOrbHost as the settings of
 * the connection being configured. Each TService object copies those settings in its constructor,
 * so an ORB object must be configured before its service objects are created. A service method
 * resolves its CORBA stub against the current ORB generation and runs the remote call inside
 * Guarded, which turns exceptions into statuses; Remote repeats the call while the status is
 * hr::Abort and retries remain. ClassMaker maps each class ID to a factory for these objects.
 */
#include "ComObjects.h"

#include "NServer.hh"
#include "OrbHost.h"
#include "TextCodec.h"
#include "server/ServIntf.h"

#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>

namespace servintf {

namespace hr = platform::hr;
using platform::TComClass;
using platform::TVarType;
using platform::VariantFalse;
using platform::VariantTrue;
using namespace server;

// Every object here passes this to its TComClass base on construction, and DllCanUnloadNow asks it
// whether the library may go.
platform::TComLiveObjects LiveObjects;

namespace {

// Runs a call and turns what it throws into a status.
THResult Guarded(const std::function<void()>& call)
{
    try {
        call();
        return hr::Ok;
    } catch (const NServer::Refused&) {
        return hr::Fail;
    } catch (const CORBA::Exception& error) {
        // Transport failures become hr::Abort here, and Remote takes that status as the signal to
        // try again.
        return StatusOf(error);
    } catch (const std::bad_alloc&) {
        return hr::OutOfMemory;
    } catch (...) {
        // No exception reaches the COM caller: anything else becomes hr::Unexpected.
        return hr::Unexpected;
    }
}

// Length and maximum are both the size, so the sequence covers exactly the given bytes; the buffer
// must stay valid until the remote call returns, which the callers below ensure by keeping their
// strings outside the lambdas.
NServer::Octets OctetsOf(const void* data, size_t size)
{
    // Borrows the bytes for the call (release = false).
    return NServer::Octets(CORBA::ULong(size), CORBA::ULong(size), static_cast<CORBA::Octet*>(const_cast<void*>(data)),
                           false);
}

// The string's bytes go out as they are, so callers pass UTF-8 text made by BStrToUtf8.
NServer::Octets OctetsOf(const std::string& text) { return OctetsOf(text.data(), text.size()); }

// The reply is read as UTF-8; an empty reply gives a null BSTR, since Utf8ToBStr returns nullptr
// for empty text.
void SetBStrVariant(TComVariant* out, const NServer::Octets& bytes)
{
    out->vt = TVarType::BStr;
    out->bstrVal = Utf8ToBStr(reinterpret_cast<const char*>(bytes.get_buffer()), bytes.length());
}

// Hands the bytes over in a buffer of the COM task allocator.
THResult GiveBytes(const NServer::Octets& bytes, int32_t* size, uint8_t** data)
{
    const CORBA::ULong length = bytes.length();
    // The size is handed back as int32_t, so a reply above 0x7FFFFFFF bytes could not be reported
    // and is refused as out of memory.
    if (length > 0x7FFFFFFFu)
        return hr::OutOfMemory;
    auto* buffer = static_cast<uint8_t*>(platform::ComTaskMemAlloc(length));
    if (!buffer)
        return hr::OutOfMemory;
    // The copy is skipped for an empty reply. The outputs are written only on success, so after a
    // failure they keep the 0 and null the callers preset.
    if (length)
        std::memcpy(buffer, bytes.get_buffer(), length);
    *data = buffer;
    *size = int32_t(length);
    return hr::Ok;
}

// ---------------------------------------------------------------- ORB object

class TOrbProvider final : public TComClass<IORBProvider, IORBSSLSettings> {
public:
    TOrbProvider() : TComClass(&LiveObjects) {}

    // Returns the flags stored by the last Init, or 0 before any Init.
    THResult GetInitFlags(int32_t* flags) override
    {
        *flags = FFlags;
        return hr::Ok;
    }
    // A new connection is being set up: TLS is off until the SSL settings
    // that follow switch it on. The settings are this object's; the service
    // objects created next take them (OrbHost.h), and other connections
    // keep theirs.
    THResult Init(int32_t flags) override
    {
        // Resetting FSsl and publishing it at once means services created before any SSL setter
        // runs get TLS off.
        FFlags = flags;
        FSsl = TSslSettings{};
        TOrbHost::Instance().SetConfiguring(FSsl);
        return hr::Ok;
    }
    THResult Shutdown() override
    {
        // Destroys the ORB shared by every connection, not only this object's; the next Resolve on
        // any service starts a new ORB with a higher generation, so every stub is resolved again.
        TOrbHost::Instance().Shutdown();
        return hr::Ok;
    }
    THResult GetVersion(TBStrPtr* version) override
    {
        const std::string text = std::string("omniORB ") + omniORB::versionString();
        *version = Utf8ToBStr(text.data(), text.size());
        return hr::Ok;
    }
    THResult SetOption(TBStrPtr name, TBStrPtr value) override
    {
        // A null name is read as empty text, which matches no option.
        const std::u16string key(name ? name : u"", platform::BStrLength(name));
        // Only the call time-out can be set: any other name, the TLS option names included, gives
        // hr::NotImplemented.
        if (key != ORBOptionCallTimeout)
            return hr::NotImplemented;
        const std::u16string text(value ? value : u"", platform::BStrLength(value));
        uint64_t ms = 0;
        // The digits add up in 64 bits, and the limit is checked before each multiplication, so
        // nothing wraps: "4294967295" passes as 0xFFFFFFFF, "4294967296" is refused by the check
        // after the loop, and a longer string is refused at its next digit. Signs, spaces and an
        // empty value are refused.
        for (char16_t c : text) {
            if (c < u'0' || c > u'9' || ms > 0xFFFFFFFFull)
                return hr::InvalidArg;
            ms = ms * 10 + (c - u'0');
        }
        if (text.empty() || ms > 0xFFFFFFFFull)
            return hr::InvalidArg;
        // 0 is accepted and means no limit; the time-out is process-wide and applies to every
        // connection, not only this one.
        TOrbHost::Instance().SetCallTimeout(static_cast<uint32_t>(ms));
        return hr::Ok;
    }
    THResult GetOption(TBStrPtr name, TBStrPtr* value) override
    {
        const std::u16string key(name ? name : u"", platform::BStrLength(name));
        // A copy taken under the lock, so a setter running concurrently cannot change the strings
        // while they are read.
        const TSslSettings ssl = Ssl();
        std::string text;
        // Reads this object's settings only. An unknown name, the call time-out included, gives
        // hr::InvalidArg, where SetOption gives hr::NotImplemented.
        if (key == ORBOptionUseSSL)
            text = ssl.Use ? "1" : "0";
        else if (key == ORBOptionCertificate)
            text = ssl.CertificateFile;
        else if (key == ORBOptionPrivateKey)
            text = ssl.PrivateKeyFile;
        else if (key == ORBOptionKeyPassword)
            text = ssl.KeyPassword.empty() ? "0" : "1"; // never the pass phrase itself
        else if (key == ORBOptionCAFile)
            text = ssl.CAFile;
        else
            return hr::InvalidArg;
        *value = Utf8ToBStr(text.data(), text.size());
        return hr::Ok;
    }

    THResult GetUseSSL(TVariantBool* use) override
    {
        *use = Ssl().Use ? VariantTrue : VariantFalse;
        return hr::Ok;
    }
    THResult SetUseSSL(TVariantBool use) override
    {
        // Any value other than VariantFalse counts as on.
        return Change([use](TSslSettings& s) { s.Use = use != VariantFalse; });
    }
    // Each setter goes through Change, so the new settings reach TOrbHost at once; only service
    // objects created afterwards take them, and those already created keep their copy.
    THResult SetCertificateFile(TBStrPtr fileName) override
    {
        return Change([&](TSslSettings& s) { s.CertificateFile = BStrToUtf8(fileName); });
    }
    THResult SetPrivateKeyFile(TBStrPtr fileName) override
    {
        return Change([&](TSslSettings& s) { s.PrivateKeyFile = BStrToUtf8(fileName); });
    }
    THResult SetPrivateKeyPassword(TBStrPtr password) override
    {
        return Change([&](TSslSettings& s) { s.KeyPassword = BStrToUtf8(password); });
    }
    THResult SetCAFile(TBStrPtr fileName) override
    {
        return Change([&](TSslSettings& s) { s.CAFile = BStrToUtf8(fileName); });
    }

private:
    // Each interface is returned through its own base-class pointer, so the two IIDs give
    // different pointers to the same object.
    void* InterfaceFor(const TGUID& iid) override
    {
        if (iid == IID_IORBProvider)
            return static_cast<IORBProvider*>(this);
        if (iid == IID_IORBSSLSettings)
            return static_cast<IORBSSLSettings*>(this);
        return nullptr;
    }

    // Holding FLock across both the edit and SetConfiguring publishes the settings in the order
    // the setters ran, even when they run on several threads.
    THResult Change(const std::function<void(TSslSettings&)>& change)
    {
        std::lock_guard lock(FLock);
        change(FSsl);
        TOrbHost::Instance().SetConfiguring(FSsl);
        return hr::Ok;
    }

    TSslSettings Ssl()
    {
        std::lock_guard lock(FLock);
        return FSsl;
    }

    int32_t FFlags = 0;
    std::mutex FLock;
    // This connection's TLS settings, guarded by FLock.
    TSslSettings FSsl;
};

// ----------------------------------------------------------- service objects

// A service object: its interface (an IService, answering for ServiceIid and
// IComDispatch) first, then any further interfaces of the class.
template <class Stub, const TGUID& ServiceIid, class Interface, class... Others>
class TService : public TComClass<Interface, Others...> {
public:
    // The service belongs to the connection being set up: it keeps that
    // connection's TLS settings.
    TService() : TComClass<Interface, Others...>(&LiveObjects), FSsl(TOrbHost::Instance().Configuring()) {}

    // IComDispatch: called through the virtual table only.
    THResult GetTypeInfoCount(uint32_t* count) override
    {
        *count = 0;
        return hr::Ok;
    }
    THResult GetTypeInfo(uint32_t, uint32_t, void**) override { return hr::NotImplemented; }
    THResult GetIDsOfNames(const TGUID&, char16_t**, uint32_t, uint32_t, int32_t*) override
    {
        return hr::NotImplemented;
    }
    THResult Invoke(int32_t, const TGUID&, uint32_t, uint16_t, void*, void*, void*, uint32_t*) override
    {
        return hr::NotImplemented;
    }

    THResult GetLocation(TBStrPtr* location) override
    {
        // The lock guards FLocation against a concurrent SetLocation.
        std::lock_guard lock(FLock);
        *location = Utf8ToBStr(FLocation.data(), FLocation.size());
        return hr::Ok;
    }
    THResult SetLocation(TBStrPtr location) override
    {
        std::lock_guard lock(FLock);
        FLocation = BStrToUtf8(location);
        // Dropping the stub makes the next Resolve build one for the new location, even within the
        // same ORB generation.
        FStub = Stub::_nil();
        return hr::Ok;
    }
    // The session, active flag and retry count are atomics and need no lock; Remote reads the
    // session again on every attempt.
    THResult GetSessionID(int32_t* sessionId) override
    {
        *sessionId = FSession.load();
        return hr::Ok;
    }
    THResult SetSessionID(int32_t sessionId) override
    {
        FSession.store(sessionId);
        return hr::Ok;
    }
    THResult GetActive(TVariantBool* active) override
    {
        *active = FActive.load() ? VariantTrue : VariantFalse;
        return hr::Ok;
    }
    THResult SetActive(TVariantBool active) override
    {
        FActive.store(active != VariantFalse);
        return hr::Ok;
    }
    THResult GetRetryCount(int32_t* count) override
    {
        *count = FRetries.load();
        return hr::Ok;
    }
    THResult SetRetryCount(int32_t count) override
    {
        // A negative count is refused. 0 means a single attempt: with a count of 2 Remote makes up
        // to three attempts.
        if (count < 0)
            return hr::InvalidArg;
        FRetries.store(count);
        return hr::Ok;
    }

protected:
    using TStubVar = typename Stub::_var_type;

    // The service's own interface (IComDispatch included); a class with
    // further interfaces answers for them first.
    void* InterfaceFor(const TGUID& iid) override
    {
        // IComDispatch and the service IID give the same pointer, because the service interface
        // itself serves as the dispatch interface.
        if (iid == platform::IID_IComDispatch || iid == ServiceIid)
            return static_cast<Interface*>(this);
        return nullptr;
    }

    // The CORBA object of the location, resolved once per ORB generation.
    TStubVar Resolve()
    {
        // The ORB is fetched before FLock is taken, so this object's lock and the host's are never
        // held together here; ORB_init exceptions from it are caught by Guarded.
        uint64_t generation = 0;
        CORBA::ORB_ptr orb = TOrbHost::Instance().Orb(FSsl, generation);
        std::lock_guard lock(FLock);
        // A stub made under an earlier generation belongs to a destroyed ORB and is replaced. A
        // malformed location throws from string_to_object, and StatusOf turns that into
        // hr::InvalidArg.
        if (CORBA::is_nil(FStub) || generation != FGeneration) {
            CORBA::Object_var object = orb->string_to_object(TOrbHost::OrbLocation(FLocation, FSsl.Use).c_str());
            FStub = Stub::_unchecked_narrow(object);
            FGeneration = generation;
        }
        // The caller gets its own reference, so a concurrent SetLocation can drop FStub while a
        // call is still using the stub.
        return Stub::_duplicate(FStub);
    }

    // Runs a remote call, again after a lost connection while retries remain.
    THResult Remote(const std::function<void(typename Stub::_ptr_type, CORBA::Long)>& call)
    {
        THResult status = hr::Ok;
        // FRetries is read again on each pass, so a change made during a call takes effect at
        // once. With a count of 2 and the server down, attempts 0, 1 and 2 each give hr::Abort,
        // and the loop returns hr::Abort.
        for (int32_t attempt = 0; attempt <= FRetries.load(); ++attempt) {
            status = Guarded([&] {
                TStubVar stub = Resolve();
                call(stub.in(), FSession.load());
            });
            // Only hr::Abort is retried; success or any other failure ends the loop at once.
            if (status != hr::Abort)
                break;
        }
        return status;
    }

    // Copied from TOrbHost::Configuring at construction and never changed afterwards, so later SSL
    // setters on the ORB object do not affect this service.
    const TSslSettings FSsl;
    std::mutex FLock;
    std::string FLocation;
    TStubVar FStub;
    // The ORB generation the stub was made under, compared in Resolve.
    uint64_t FGeneration = 0;
    std::atomic<int32_t> FSession{0};
    std::atomic<bool> FActive{false};
    std::atomic<int32_t> FRetries{0};
};

class TSessionProvider final : public TService<NServer::SessionService, IID_ISessionProvider, ISessionProvider> {
public:
    THResult GetSessionCount(int32_t* count) override
    {
        // The session count takes no session number; Ping sends the one Remote read for this
        // attempt.
        return Remote([&](NServer::SessionService_ptr s, CORBA::Long) { *count = s->SessionCount(); });
    }
    THResult Ping(TVariantBool* alive) override
    {
        return Remote([&](NServer::SessionService_ptr s, CORBA::Long session) {
            *alive = s->Ping(session) ? VariantTrue : VariantFalse;
        });
    }
};

class TDataSetProvider final : public TService<NServer::DataSetService, IID_IDataSetProvider, IDataSetProvider> {
public:
    THResult GetProviderCount(int32_t* count) override
    {
        *count = 0;
        return hr::NotImplemented;
    }
    THResult GetMetadata(TBStrPtr providerName, TComVariant* metadata) override
    {
        // The name is converted once, before Remote, so every retry sends the same bytes and the
        // borrowed buffer outlives each attempt.
        const std::string name = BStrToUtf8(providerName);
        return Remote([&](NServer::DataSetService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->GetMetadata(session, OctetsOf(name));
            SetBStrVariant(metadata, reply.in());
        });
    }
    THResult GetData(TBStrPtr, TBStrPtr, TComVariant*) override { return hr::NotImplemented; }
};

class TTransactEngine final
    : public TService<NServer::TaskService, IID_ITransactEngine, ITransactEngine, ITransactEngineEx> {
public:
    THResult GetJobCount(int32_t* count) override
    {
        *count = 0;
        return hr::NotImplemented;
    }
    THResult StartJob(TBStrPtr task, int32_t* jobId) override
    {
        const std::string text = BStrToUtf8(task);
        return Remote(
            [&](NServer::TaskService_ptr s, CORBA::Long session) { *jobId = s->StartJob(session, OctetsOf(text)); });
    }
    THResult ProcessTask(TBStrPtr task, TBStrPtr* result) override
    {
        const std::string text = BStrToUtf8(task);
        return Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            // The same remote ProcessJob as the binary method below, but here the task and reply
            // travel as UTF-8 converted from and to BSTRs.
            NServer::Octets_var reply = s->ProcessJob(session, OctetsOf(text));
            *result = Utf8ToBStr(reinterpret_cast<const char*>(reply->get_buffer()), reply->length());
        });
    }
    THResult GetJobStatus(int32_t jobId, TComVariant* status) override
    {
        return Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->GetJobStatus(session, jobId);
            SetBStrVariant(status, reply.in());
        });
    }
    THResult CancelJob(int32_t jobId, TVariantBool* cancelled) override
    {
        return Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            *cancelled = s->CancelJob(session, jobId) ? VariantTrue : VariantFalse;
        });
    }

    THResult ProcessJob(int32_t size, const uint8_t* data, int32_t* resultSize, uint8_t** result) override
    {
        // The arguments are checked before any output is touched, and the outputs are cleared so a
        // failed call leaves 0 and null rather than earlier values.
        if (size < 0 || (size > 0 && !data) || !resultSize || !result)
            return hr::InvalidArg;
        *resultSize = 0;
        *result = nullptr;
        THResult given = hr::Ok;
        const THResult status = Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->ProcessJob(session, OctetsOf(data, size_t(size)));
            // GiveBytes reports through a status and does not throw, so its result is kept apart
            // from Remote's; a retry sets it again from the new reply.
            given = GiveBytes(reply.in(), resultSize, result);
        });
        // A remote failure takes precedence; otherwise an allocation failure in GiveBytes is
        // reported even though the remote call succeeded.
        return platform::Failed(status) ? status : given;
    }
    THResult FetchJob(int32_t jobId, int32_t* resultSize, uint8_t** result) override
    {
        if (!resultSize || !result)
            return hr::InvalidArg;
        *resultSize = 0;
        *result = nullptr;
        THResult given = hr::Ok;
        const THResult status = Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->FetchJob(session, jobId);
            given = GiveBytes(reply.in(), resultSize, result);
        });
        return platform::Failed(status) ? status : given;
    }

private:
    // ITransactEngineEx is answered first, then TService handles ITransactEngine and IComDispatch.
    void* InterfaceFor(const TGUID& iid) override
    {
        if (iid == IID_ITransactEngineEx)
            return static_cast<ITransactEngineEx*>(this);
        return TService::InterfaceFor(iid);
    }
};

} // namespace

// Each maker creates a new object on every call; a service object takes its TLS settings at that
// moment from the ORB object configured last.
platform::TComMaker ClassMaker(const TGUID& classId)
{
    using platform::NewComObject;
    if (classId == CLSID_ORBProvider)
        return [] { return NewComObject<TOrbProvider>(); };
    if (classId == CLSID_SessionProvider)
        return [] { return NewComObject<TSessionProvider>(); };
    if (classId == CLSID_DataSetProvider)
        return [] { return NewComObject<TDataSetProvider>(); };
    if (classId == CLSID_TransactEngine)
        return [] { return NewComObject<TTransactEngine>(); };
    return {};
}

} // namespace servintf
