// servintf.dll: the server interface library. CORBA access to the
// application server through omniORB, offered as COM classes (ComObjects.h)
// that the client creates through the exported DllGetClassObject, without
// any system registration. The type library below names the classes.
#include "ComObjects.h"
#include "OrbHost.h"
#include "server/ServIntf.h"

#include <new>

using namespace platform;

PLATFORM_COM_TYPELIB("library ServIntf\n"
                     "coclass ORBProvider {DD4EDEFA-9DFF-4A53-993D-81DF64C1EBA9}\n"
                     "coclass DataSetProvider {267B87D1-7FB2-4CF3-A652-873882BDF402}\n"
                     "coclass TransactEngine {FF070A59-E236-4D80-8F2B-9F07BFFFAAD9}\n"
                     "coclass SessionProvider {555CDEF4-EBEE-494B-859B-B98BE1B22021}\n");

namespace {

class TClassFactory final : public IClassFactory {
public:
    explicit TClassFactory(const TGUID& classId) : FClassId(classId) {}
    virtual ~TClassFactory() = default;

    HRESULT QueryInterface(const TGUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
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
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUnknown* created = servintf::CreateObject(FClassId);
        if (!created)
            return E_OUTOFMEMORY;
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }

private:
    TComRefCount FRefs;
    TGUID FClassId;
};

bool Served(const TGUID& classId)
{
    return classId == server::CLSID_ORBProvider || classId == server::CLSID_SessionProvider
        || classId == server::CLSID_DataSetProvider || classId == server::CLSID_TransactEngine;
}

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const TGUID* classId, const TGUID* iid,
                                                                            void** object)
{
    if (!classId || !iid || !object)
        return E_POINTER;
    *object = nullptr;
    if (!Served(*classId))
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) TClassFactory(*classId);
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(*iid, object);
    factory->Release();
    return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return servintf::LiveObjects.load() == 0 ? S_OK : S_FALSE;
}

// Called by the loader right before it unloads the library: the ORB's
// threads must end before the library's code goes. (Not at process exit,
// where omniORB cleans up after itself.)
extern "C" __attribute__((visibility("default"))) void DllPrepareUnload() { servintf::TOrbHost::Instance().Shutdown(); }
