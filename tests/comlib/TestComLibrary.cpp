// A library of COM classes for the loader's tests. Built several times
// (tests/comlib/CMakeLists.txt): TESTCOM_TAG names the build, and
// TESTCOM_NO_ENTRY leaves out the exported DllGetClassObject.
#include "TestComInterface.h"
#include "platform/ComClass.h"
#include "server/ServIntf.h"

#include <cstdlib>
#include <string>

using platform::TBStrPtr;
using platform::TGUID;
using platform::THResult;

PLATFORM_COM_TYPELIB("library KsTest\n"
                     "coclass Alpha {0C4A9E51-7F22-4D3B-8E61-5A1093C72D01}\n"
                     "coclass Beta {0C4A9E51-7F22-4D3B-8E61-5A1093C72D02}\n"
                     "coclass Gamma {0C4A9E51-7F22-4D3B-8E61-5A1093C72D03}\n"
                     "coclass CertProvider {0C4A9E51-7F22-4D3B-8E61-5A1093C72D04}\n");

namespace {

platform::TComLiveObjects gLive;

class TTestObject final : public platform::TComClass<testcom::ITestObject> {
public:
    explicit TTestObject(const char16_t* kind) : TComClass(&gLive), FKind(kind) {}

    THResult GetTag(TBStrPtr* tag) override
    {
        std::u16string text = TESTCOM_TAG;
        text += u".";
        text += FKind;
        *tag = platform::BStrAlloc(text.data(), uint32_t(text.size()));
        return platform::hr::Ok;
    }
    THResult GetLiveCount(int32_t* count) override
    {
        *count = gLive.Count();
        return platform::hr::Ok;
    }

private:
    void* InterfaceFor(const TGUID& iid) override { return iid == testcom::IID_ITestObject ? Unknown() : nullptr; }

    const char16_t* FKind;
};

// The TLS values of a user from the environment (UPDATER_TEST_SSL_CERT,
// _KEY, _PASS, _CA); the user name is appended to the pass phrase variable's
// name when such a variable exists, so a test can tell users apart.
class TCertProvider final : public platform::TComClass<server::ISSLCertificateProvider> {
public:
    TCertProvider() : TComClass(&gLive) {}

    TBStrPtr GetCertificateFile(TBStrPtr) override { return Env("UPDATER_TEST_SSL_CERT"); }
    TBStrPtr GetPrivateKeyFile(TBStrPtr) override { return Env("UPDATER_TEST_SSL_KEY"); }
    TBStrPtr GetPrivateKeyPassword(TBStrPtr) override { return Env("UPDATER_TEST_SSL_PASS"); }
    TBStrPtr GetCAFile() override { return Env("UPDATER_TEST_SSL_CA"); }

private:
    void* InterfaceFor(const TGUID& iid) override
    {
        return iid == server::IID_ISSLCertificateProvider ? Unknown() : nullptr;
    }

    static TBStrPtr Env(const char* name)
    {
        const char* value = std::getenv(name);
        if (!value)
            return nullptr;
        std::u16string text;
        for (const char* c = value; *c; ++c)
            text += char16_t(static_cast<unsigned char>(*c)); // the tests' paths are ASCII
        return platform::BStrAlloc(text.data(), uint32_t(text.size()));
    }
};

#ifndef TESTCOM_NO_ENTRY
// Alpha and Beta are test objects of their kind; Gamma is listed in the
// type library but not made.
platform::TComMaker ClassMaker(const TGUID& classId)
{
    using platform::NewComObject;
    if (classId == testcom::CLSID_Alpha)
        return [] { return NewComObject<TTestObject>(u"Alpha"); };
    if (classId == testcom::CLSID_Beta)
        return [] { return NewComObject<TTestObject>(u"Beta"); };
    if (classId == testcom::CLSID_CertProvider)
        return [] { return NewComObject<TCertProvider>(); };
    return {};
}
#endif

} // namespace

#ifndef TESTCOM_NO_ENTRY
PLATFORM_COM_EXPORT THResult DllGetClassObject(const TGUID* classId, const TGUID* iid, void** object)
{
    return platform::ServeClassObject(classId, iid, object, ClassMaker);
}
#endif

PLATFORM_COM_EXPORT THResult DllCanUnloadNow() { return gLive.CanUnloadNow(); }
