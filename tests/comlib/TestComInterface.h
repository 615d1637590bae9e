// The interface of the test libraries' COM classes (tests/comlib): an object
// tells which library built it and how many objects of that library live.
#pragma once

#include "platform/ComAbi.h"

namespace testcom {

class ITestObject : public platform::IComUnknown {
public:
    virtual platform::THResult GetTag(platform::TBStrPtr* tag) = 0;
    virtual platform::THResult GetLiveCount(int32_t* count) = 0;

protected:
    ~ITestObject() = default;
};

constexpr platform::TGUID IID_ITestObject = platform::MakeGUID(0x6A1F4C2E, 0x3B7D, 0x4E10, 0x9A, 0x5C, 0x21, 0x8D, 0x44,
                                                               0x0B, 0x7E, 0x13);
// Co-classes of the type library "KsTest": Alpha and Beta are served,
// Gamma is listed but its factory is refused.
constexpr platform::TGUID CLSID_Alpha = platform::MakeGUID(0x0C4A9E51, 0x7F22, 0x4D3B, 0x8E, 0x61, 0x5A, 0x10, 0x93,
                                                           0xC7, 0x2D, 0x01);
constexpr platform::TGUID CLSID_Beta = platform::MakeGUID(0x0C4A9E51, 0x7F22, 0x4D3B, 0x8E, 0x61, 0x5A, 0x10, 0x93,
                                                          0xC7, 0x2D, 0x02);
constexpr platform::TGUID CLSID_Gamma = platform::MakeGUID(0x0C4A9E51, 0x7F22, 0x4D3B, 0x8E, 0x61, 0x5A, 0x10, 0x93,
                                                           0xC7, 0x2D, 0x03);
// "KsTest.CertProvider": the TLS values of the CORBA tests
// (ISSLCertificateProvider), read from the environment.
constexpr platform::TGUID CLSID_CertProvider = platform::MakeGUID(0x0C4A9E51, 0x7F22, 0x4D3B, 0x8E, 0x61, 0x5A, 0x10,
                                                                  0x93, 0xC7, 0x2D, 0x04);

} // namespace testcom
