// A library of COM classes for the loader's tests. Built several times
// (tests/comlib/CMakeLists.txt): TESTCOM_TAG names the build, and
// TESTCOM_NO_ENTRY leaves out the exported DllGetClassObject.
#include "TestComInterface.h"
#include "server/ServIntf.h"

#include <cstdlib>
#include <string>

#include <atomic>
#include <new>

using namespace platform;

PLATFORM_COM_TYPELIB("library KsTest\n"
                     "coclass Alpha {0C4A9E51-7F22-4D3B-8E61-5A1093C72D01}\n"
                     "coclass Beta {0C4A9E51-7F22-4D3B-8E61-5A1093C72D02}\n"
                     "coclass Gamma {0C4A9E51-7F22-4D3B-8E61-5A1093C72D03}\n"
                     "coclass CertProvider {0C4A9E51-7F22-4D3B-8E61-5A1093C72D04}\n");

namespace {

std::atomic<int32_t> gLive{0};

class TTestObject final : public testcom::ITestObject {
public:
    explicit TTestObject(const char16_t* kind) : FKind(kind) { ++gLive; }
    virtual ~TTestObject() { --gLive; }

    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == testcom::IID_ITestObject) {
            *object = static_cast<testcom::ITestObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return FRefs.Add(); }
    uint32_t Release() override
    {
        const uint32_t left = FRefs.Drop();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTag(BSTR* tag) override
    {
        std::u16string text = TESTCOM_TAG;
        text += u".";
        text += FKind;
        *tag = SysAllocStringLen(text.data(), uint32_t(text.size()));
        return S_OK;
    }
    HRESULT GetLiveCount(int32_t* count) override
    {
        *count = gLive.load();
        return S_OK;
    }

private:
    TComRefCount FRefs;
    const char16_t* FKind;
};

class TFactory final : public IClassFactory {
public:
    explicit TFactory(const char16_t* kind) : FKind(kind) {}
    virtual ~TFactory() = default;
    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return FRefs.Add(); }
    uint32_t Release() override
    {
        const uint32_t left = FRefs.Drop();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* created = new (std::nothrow) TTestObject(FKind);
        if (!created)
            return E_OUTOFMEMORY;
        created->AddRef();
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }

private:
    TComRefCount FRefs;
    const char16_t* FKind;
};

// The TLS values of a user from the environment (UPDATER_TEST_SSL_CERT,
// _KEY, _PASS, _CA); the user name is appended to the pass phrase variable's
// name when such a variable exists, so a test can tell users apart.
class TCertProvider final : public server::ISSLCertificateProvider {
public:
    TCertProvider() { ++gLive; }
    virtual ~TCertProvider() { --gLive; }
    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == server::IID_ISSLCertificateProvider) {
            *object = static_cast<server::ISSLCertificateProvider*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return FRefs.Add(); }
    uint32_t Release() override
    {
        const uint32_t left = FRefs.Drop();
        if (left == 0)
            delete this;
        return left;
    }
    BSTR GetCertificateFile(BSTR) override { return Env("UPDATER_TEST_SSL_CERT"); }
    BSTR GetPrivateKeyFile(BSTR) override { return Env("UPDATER_TEST_SSL_KEY"); }
    BSTR GetPrivateKeyPassword(BSTR) override { return Env("UPDATER_TEST_SSL_PASS"); }
    BSTR GetCAFile() override { return Env("UPDATER_TEST_SSL_CA"); }

private:
    static BSTR Env(const char* name)
    {
        const char* value = std::getenv(name);
        if (!value)
            return nullptr;
        std::u16string text;
        for (const char* c = value; *c; ++c)
            text += char16_t(static_cast<unsigned char>(*c)); // the tests' paths are ASCII
        return SysAllocStringLen(text.data(), uint32_t(text.size()));
    }
    TComRefCount FRefs;
};

class TCertFactory final : public IClassFactory {
public:
    virtual ~TCertFactory() = default;
    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return FRefs.Add(); }
    uint32_t Release() override
    {
        const uint32_t left = FRefs.Drop();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* created = new TCertProvider;
        created->AddRef();
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }

private:
    TComRefCount FRefs;
};

} // namespace

#ifndef TESTCOM_NO_ENTRY
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const TGUID* classId, const TGUID* iid,
                                                                            void** object)
{
    const char16_t* kind = nullptr;
    if (*classId == testcom::CLSID_Alpha)
        kind = u"Alpha";
    else if (*classId == testcom::CLSID_Beta)
        kind = u"Beta";
    if (*classId == testcom::CLSID_CertProvider) {
        auto* factory = new TCertFactory;
        factory->AddRef();
        const HRESULT hr = factory->QueryInterface(*iid, object);
        factory->Release();
        return hr;
    }
    if (!kind) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = new TFactory(kind);
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(*iid, object);
    factory->Release();
    return hr;
}
#endif

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return gLive.load() == 0 ? S_OK : S_FALSE;
}
