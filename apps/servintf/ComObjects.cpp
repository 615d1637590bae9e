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

using namespace platform;
using namespace server;

std::atomic<int32_t> LiveObjects{0};

namespace {

// Runs a call and turns what it throws into a status.
HRESULT Guarded(const std::function<void()>& call)
{
    try {
        call();
        return S_OK;
    } catch (const NServer::Refused&) {
        return E_FAIL;
    } catch (const CORBA::Exception& error) {
        return StatusOf(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

NServer::Octets OctetsOf(const void* data, size_t size)
{
    // Borrows the bytes for the call (release = false).
    return NServer::Octets(CORBA::ULong(size), CORBA::ULong(size), static_cast<CORBA::Octet*>(const_cast<void*>(data)),
                           false);
}

NServer::Octets OctetsOf(const std::string& text) { return OctetsOf(text.data(), text.size()); }

void SetBStrVariant(VARIANT* out, const NServer::Octets& bytes)
{
    out->vt = VT_BSTR;
    out->bstrVal = Utf8ToBStr(reinterpret_cast<const char*>(bytes.get_buffer()), bytes.length());
}

// Hands the bytes over in a buffer of the COM task allocator.
HRESULT GiveBytes(const NServer::Octets& bytes, int32_t* size, uint8_t** data)
{
    const CORBA::ULong length = bytes.length();
    if (length > 0x7FFFFFFFu)
        return E_OUTOFMEMORY;
    auto* buffer = static_cast<uint8_t*>(CoTaskMemAlloc(length));
    if (!buffer)
        return E_OUTOFMEMORY;
    if (length)
        std::memcpy(buffer, bytes.get_buffer(), length);
    *data = buffer;
    *size = int32_t(length);
    return S_OK;
}

// ---------------------------------------------------------------- ORB object

class TOrbProvider final : public IORBProvider, public IORBSSLSettings {
public:
    TOrbProvider() { ++LiveObjects; }
    virtual ~TOrbProvider() { --LiveObjects; }

    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IORBProvider)
            *object = static_cast<IORBProvider*>(this);
        else if (iid == IID_IORBSSLSettings)
            *object = static_cast<IORBSSLSettings*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return FRefs.Add(); }
    uint32_t Release() override
    {
        const uint32_t left = FRefs.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetInitFlags(int32_t* flags) override
    {
        *flags = FFlags;
        return S_OK;
    }
    // A new configuration of the process's ORB: TLS is off until the SSL
    // settings that follow switch it on (each connection sets up its own).
    HRESULT Init(int32_t flags) override
    {
        FFlags = flags;
        TOrbHost::Instance().SetSsl(TSslSettings{});
        return S_OK;
    }
    HRESULT Shutdown() override
    {
        TOrbHost::Instance().Shutdown();
        return S_OK;
    }
    HRESULT GetVersion(BSTR* version) override
    {
        const std::string text = std::string("omniORB ") + omniORB::versionString();
        *version = Utf8ToBStr(text.data(), text.size());
        return S_OK;
    }
    HRESULT SetOption(BSTR name, BSTR value) override
    {
        const std::u16string key(name ? name : u"", SysStringLen(name));
        if (key != ORBOptionCallTimeout)
            return E_NOTIMPL;
        const std::u16string text(value ? value : u"", SysStringLen(value));
        uint64_t ms = 0;
        for (char16_t c : text) {
            if (c < u'0' || c > u'9' || ms > 0xFFFFFFFFull)
                return E_INVALIDARG;
            ms = ms * 10 + (c - u'0');
        }
        if (text.empty() || ms > 0xFFFFFFFFull)
            return E_INVALIDARG;
        TOrbHost::Instance().SetCallTimeout(static_cast<uint32_t>(ms));
        return S_OK;
    }
    HRESULT GetOption(BSTR name, BSTR* value) override
    {
        const std::u16string key(name ? name : u"", SysStringLen(name));
        const TSslSettings ssl = TOrbHost::Instance().Ssl();
        std::string text;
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
            return E_INVALIDARG;
        *value = Utf8ToBStr(text.data(), text.size());
        return S_OK;
    }

    HRESULT GetUseSSL(VARIANT_BOOL* use) override
    {
        *use = TOrbHost::Instance().Ssl().Use ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetUseSSL(VARIANT_BOOL use) override
    {
        return Change([use](TSslSettings& s) { s.Use = use != VARIANT_FALSE; });
    }
    HRESULT SetCertificateFile(BSTR fileName) override
    {
        return Change([&](TSslSettings& s) { s.CertificateFile = BStrToUtf8(fileName); });
    }
    HRESULT SetPrivateKeyFile(BSTR fileName) override
    {
        return Change([&](TSslSettings& s) { s.PrivateKeyFile = BStrToUtf8(fileName); });
    }
    HRESULT SetPrivateKeyPassword(BSTR password) override
    {
        return Change([&](TSslSettings& s) { s.KeyPassword = BStrToUtf8(password); });
    }
    HRESULT SetCAFile(BSTR fileName) override
    {
        return Change([&](TSslSettings& s) { s.CAFile = BStrToUtf8(fileName); });
    }

private:
    HRESULT Change(const std::function<void(TSslSettings&)>& change)
    {
        TSslSettings settings = TOrbHost::Instance().Ssl();
        change(settings);
        TOrbHost::Instance().SetSsl(settings);
        return S_OK;
    }

    TComRefCount FRefs;
    int32_t FFlags = 0;
};

// ----------------------------------------------------------- service objects

template <class Interface, class Stub> class TService : public Interface {
public:
    TService() { ++LiveObjects; }
    virtual ~TService() { --LiveObjects; }

    uint32_t AddRef() override { return FRefs.Add(); }
    uint32_t Release() override
    {
        const uint32_t left = FRefs.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: called through the virtual table only.
    HRESULT GetTypeInfoCount(uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const TGUID&, char16_t**, uint32_t, uint32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT Invoke(int32_t, const TGUID&, uint32_t, uint16_t, void*, void*, void*, uint32_t*) override
    {
        return E_NOTIMPL;
    }

    HRESULT GetLocation(BSTR* location) override
    {
        std::lock_guard lock(FLock);
        *location = Utf8ToBStr(FLocation.data(), FLocation.size());
        return S_OK;
    }
    HRESULT SetLocation(BSTR location) override
    {
        std::lock_guard lock(FLock);
        FLocation = BStrToUtf8(location);
        FStub = Stub::_nil();
        return S_OK;
    }
    HRESULT GetSessionID(int32_t* sessionId) override
    {
        *sessionId = FSession.load();
        return S_OK;
    }
    HRESULT SetSessionID(int32_t sessionId) override
    {
        FSession.store(sessionId);
        return S_OK;
    }
    HRESULT GetActive(VARIANT_BOOL* active) override
    {
        *active = FActive.load() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetActive(VARIANT_BOOL active) override
    {
        FActive.store(active != VARIANT_FALSE);
        return S_OK;
    }
    HRESULT GetRetryCount(int32_t* count) override
    {
        *count = FRetries.load();
        return S_OK;
    }
    HRESULT SetRetryCount(int32_t count) override
    {
        if (count < 0)
            return E_INVALIDARG;
        FRetries.store(count);
        return S_OK;
    }

protected:
    using TStubVar = typename Stub::_var_type;

    // The CORBA object of the location, resolved once per ORB generation.
    TStubVar Resolve()
    {
        uint64_t generation = 0;
        CORBA::ORB_ptr orb = TOrbHost::Instance().Orb(generation);
        const bool ssl = TOrbHost::Instance().Ssl().Use;
        std::lock_guard lock(FLock);
        if (CORBA::is_nil(FStub) || generation != FGeneration) {
            CORBA::Object_var object = orb->string_to_object(TOrbHost::OrbLocation(FLocation, ssl).c_str());
            FStub = Stub::_unchecked_narrow(object);
            FGeneration = generation;
        }
        return Stub::_duplicate(FStub);
    }

    // Runs a remote call, again after a lost connection while retries remain.
    HRESULT Remote(const std::function<void(typename Stub::_ptr_type, CORBA::Long)>& call)
    {
        HRESULT hr = S_OK;
        for (int32_t attempt = 0; attempt <= FRetries.load(); ++attempt) {
            hr = Guarded([&] {
                TStubVar stub = Resolve();
                call(stub.in(), FSession.load());
            });
            if (hr != E_ABORT)
                break;
        }
        return hr;
    }

    TComRefCount FRefs;
    std::mutex FLock;
    std::string FLocation;
    TStubVar FStub;
    uint64_t FGeneration = 0;
    std::atomic<int32_t> FSession{0};
    std::atomic<bool> FActive{false};
    std::atomic<int32_t> FRetries{0};
};

class TSessionProvider final : public TService<ISessionProvider, NServer::SessionService> {
public:
    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ISessionProvider) {
            *object = static_cast<ISessionProvider*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetSessionCount(int32_t* count) override
    {
        return Remote([&](NServer::SessionService_ptr s, CORBA::Long) { *count = s->SessionCount(); });
    }
    HRESULT Ping(VARIANT_BOOL* alive) override
    {
        return Remote([&](NServer::SessionService_ptr s, CORBA::Long session) {
            *alive = s->Ping(session) ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
};

class TDataSetProvider final : public TService<IDataSetProvider, NServer::DataSetService> {
public:
    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IDataSetProvider) {
            *object = static_cast<IDataSetProvider*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetProviderCount(int32_t* count) override
    {
        *count = 0;
        return E_NOTIMPL;
    }
    HRESULT GetMetadata(BSTR providerName, VARIANT* metadata) override
    {
        const std::string name = BStrToUtf8(providerName);
        return Remote([&](NServer::DataSetService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->GetMetadata(session, OctetsOf(name));
            SetBStrVariant(metadata, reply.in());
        });
    }
    HRESULT GetData(BSTR, BSTR, VARIANT*) override { return E_NOTIMPL; }
};

class TTransactEngine final : public TService<ITransactEngine, NServer::TaskService>, public ITransactEngineEx {
public:
    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ITransactEngine)
            *object = static_cast<ITransactEngine*>(this);
        else if (iid == IID_ITransactEngineEx)
            *object = static_cast<ITransactEngineEx*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return TService::AddRef(); }
    uint32_t Release() override { return TService::Release(); }

    HRESULT GetJobCount(int32_t* count) override
    {
        *count = 0;
        return E_NOTIMPL;
    }
    HRESULT StartJob(BSTR task, int32_t* jobId) override
    {
        const std::string text = BStrToUtf8(task);
        return Remote(
            [&](NServer::TaskService_ptr s, CORBA::Long session) { *jobId = s->StartJob(session, OctetsOf(text)); });
    }
    HRESULT ProcessTask(BSTR task, BSTR* result) override
    {
        const std::string text = BStrToUtf8(task);
        return Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->ProcessJob(session, OctetsOf(text));
            *result = Utf8ToBStr(reinterpret_cast<const char*>(reply->get_buffer()), reply->length());
        });
    }
    HRESULT GetJobStatus(int32_t jobId, VARIANT* status) override
    {
        return Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->GetJobStatus(session, jobId);
            SetBStrVariant(status, reply.in());
        });
    }
    HRESULT CancelJob(int32_t jobId, VARIANT_BOOL* cancelled) override
    {
        return Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            *cancelled = s->CancelJob(session, jobId) ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }

    HRESULT ProcessJob(int32_t size, const uint8_t* data, int32_t* resultSize, uint8_t** result) override
    {
        if (size < 0 || (size > 0 && !data) || !resultSize || !result)
            return E_INVALIDARG;
        *resultSize = 0;
        *result = nullptr;
        HRESULT given = S_OK;
        const HRESULT hr = Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->ProcessJob(session, OctetsOf(data, size_t(size)));
            given = GiveBytes(reply.in(), resultSize, result);
        });
        return Failed(hr) ? hr : given;
    }
    HRESULT FetchJob(int32_t jobId, int32_t* resultSize, uint8_t** result) override
    {
        if (!resultSize || !result)
            return E_INVALIDARG;
        *resultSize = 0;
        *result = nullptr;
        HRESULT given = S_OK;
        const HRESULT hr = Remote([&](NServer::TaskService_ptr s, CORBA::Long session) {
            NServer::Octets_var reply = s->FetchJob(session, jobId);
            given = GiveBytes(reply.in(), resultSize, result);
        });
        return Failed(hr) ? hr : given;
    }
};

} // namespace

IUnknown* CreateObject(const TGUID& classId)
{
    IUnknown* object = nullptr;
    if (classId == CLSID_ORBProvider)
        object = static_cast<IORBProvider*>(new (std::nothrow) TOrbProvider);
    else if (classId == CLSID_SessionProvider)
        object = static_cast<ISessionProvider*>(new (std::nothrow) TSessionProvider);
    else if (classId == CLSID_DataSetProvider)
        object = static_cast<IDataSetProvider*>(new (std::nothrow) TDataSetProvider);
    else if (classId == CLSID_TransactEngine)
        object = static_cast<ITransactEngine*>(new (std::nothrow) TTransactEngine);
    if (object)
        object->AddRef();
    return object;
}

} // namespace servintf
