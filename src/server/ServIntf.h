// The COM interfaces of the server interface library "servintf.dll" (CORBA
// access to the application server) as the CORBA transport calls them, with
// their class and interface ids. The library (apps/servintf) implements
// them; this header is the contract between the two.
//
// Slot order is fixed: every interface starts with the slots of its base
// (IComUnknown; IService is a dual interface on IComDispatch), then its own
// operations in the order written. Every operation returns a status except
// those of ISSLCertificateProvider, which return their text (a BSTR the
// caller frees). Texts are BSTR (TBStrPtr); out buffers of ITransactEngineEx
// are allocated with ComTaskMemAlloc and freed by the caller with
// ComTaskMemFree. The library answers hr::Abort when the server cannot be
// reached.
#pragma once

#include "platform/ComAbi.h"

namespace server {

using platform::IComDispatch;
using platform::IComUnknown;
using platform::TBStrPtr;
using platform::TComVariant;
using platform::TGUID;
using platform::THResult;
using platform::TVariantBool;

// The ORB of the library; one per process behind every ORB object.
class IORBProvider : public IComUnknown {
public:
    virtual THResult GetInitFlags(int32_t* flags) = 0; // 1
    virtual THResult Init(int32_t flags) = 0; // 2: 1 = the ORB may start; TLS off until set
    virtual THResult Shutdown() = 0; // 3
    virtual THResult GetVersion(TBStrPtr* version) = 0; // 4
    virtual THResult SetOption(TBStrPtr name, TBStrPtr value) = 0; // 5
    virtual THResult GetOption(TBStrPtr name, TBStrPtr* value) = 0; // 6: also reads the SSL settings back

protected:
    ~IORBProvider() = default;
};

// The TLS settings of the ORB: given before the first service connects.
class IORBSSLSettings : public IComUnknown {
public:
    virtual THResult GetUseSSL(TVariantBool* use) = 0; // 1
    virtual THResult SetUseSSL(TVariantBool use) = 0; // 2
    virtual THResult SetCertificateFile(TBStrPtr fileName) = 0; // 3: value 1
    virtual THResult SetPrivateKeyFile(TBStrPtr fileName) = 0; // 4: value 2
    virtual THResult SetPrivateKeyPassword(TBStrPtr password) = 0; // 5: value 3
    virtual THResult SetCAFile(TBStrPtr fileName) = 0; // 6: value 4

protected:
    ~IORBSSLSettings() = default;
};

// What every service object has: its location, the session number sent with
// every call, whether it is active, and how often a failed call is retried.
class IService : public IComDispatch {
public:
    virtual THResult GetLocation(TBStrPtr* location) = 0; // 1
    virtual THResult SetLocation(TBStrPtr location) = 0; // 2
    virtual THResult GetSessionID(int32_t* sessionId) = 0; // 3
    virtual THResult SetSessionID(int32_t sessionId) = 0; // 4
    virtual THResult GetActive(TVariantBool* active) = 0; // 5
    virtual THResult SetActive(TVariantBool active) = 0; // 6
    virtual THResult GetRetryCount(int32_t* count) = 0; // 7
    virtual THResult SetRetryCount(int32_t count) = 0; // 8

protected:
    ~IService() = default;
};

class IDataSetProvider : public IService {
public:
    virtual THResult GetProviderCount(int32_t* count) = 0; // 1
    virtual THResult GetMetadata(TBStrPtr providerName, TComVariant* metadata) = 0; // 2
    virtual THResult GetData(TBStrPtr providerName, TBStrPtr params, TComVariant* data) = 0; // 3

protected:
    ~IDataSetProvider() = default;
};

class ISessionProvider : public IService {
public:
    virtual THResult GetSessionCount(int32_t* count) = 0; // 1
    virtual THResult Ping(TVariantBool* alive) = 0; // 2

protected:
    ~ISessionProvider() = default;
};

class ITransactEngine : public IService {
public:
    virtual THResult GetJobCount(int32_t* count) = 0; // 1
    virtual THResult StartJob(TBStrPtr task, int32_t* jobId) = 0; // 2
    virtual THResult ProcessTask(TBStrPtr task, TBStrPtr* result) = 0; // 3
    virtual THResult GetJobStatus(int32_t jobId, TComVariant* status) = 0; // 4
    virtual THResult CancelJob(int32_t jobId, TVariantBool* cancelled) = 0; // 5

protected:
    ~ITransactEngine() = default;
};

// The byte form of the task service: UTF-8 task texts, possibly "gzipv2".
class ITransactEngineEx : public IComUnknown {
public:
    virtual THResult ProcessJob(int32_t size, const uint8_t* data, int32_t* resultSize, uint8_t** result) = 0; // 1
    virtual THResult FetchJob(int32_t jobId, int32_t* resultSize, uint8_t** result) = 0; // 2

protected:
    ~ITransactEngineEx() = default;
};

// Hands the TLS values of a user to the ORB; a class of another library,
// created by its registered name.
class ISSLCertificateProvider : public IComUnknown {
public:
    virtual TBStrPtr GetCertificateFile(TBStrPtr userName) = 0; // 1: value 1
    virtual TBStrPtr GetPrivateKeyFile(TBStrPtr userName) = 0; // 2: value 2
    virtual TBStrPtr GetPrivateKeyPassword(TBStrPtr userName) = 0; // 3: value 3
    virtual TBStrPtr GetCAFile() = 0; // 4: value 4

protected:
    ~ISSLCertificateProvider() = default;
};

using platform::MakeGUID;

constexpr TGUID CLSID_ORBProvider = MakeGUID(0xDD4EDEFA, 0x9DFF, 0x4A53, 0x99, 0x3D, 0x81, 0xDF, 0x64, 0xC1, 0xEB,
                                             0xA9);
constexpr TGUID IID_IORBProvider = MakeGUID(0xDEB23949, 0x1C82, 0x4F64, 0xB1, 0x6E, 0xC4, 0xD4, 0xAE, 0x2E, 0xF8, 0x4C);
constexpr TGUID IID_IORBSSLSettings = MakeGUID(0xA86FBD91, 0xD414, 0x4197, 0x90, 0x31, 0xAE, 0x64, 0x62, 0x3F, 0x96,
                                               0x58);
constexpr TGUID CLSID_DataSetProvider = MakeGUID(0x267B87D1, 0x7FB2, 0x4CF3, 0xA6, 0x52, 0x87, 0x38, 0x82, 0xBD, 0xF4,
                                                 0x02);
constexpr TGUID IID_IDataSetProvider = MakeGUID(0x045B5F7C, 0x8761, 0x4B67, 0xA0, 0xCB, 0x61, 0xE2, 0xD6, 0x39, 0x48,
                                                0x83);
constexpr TGUID CLSID_TransactEngine = MakeGUID(0xFF070A59, 0xE236, 0x4D80, 0x8F, 0x2B, 0x9F, 0x07, 0xBF, 0xFF, 0xAA,
                                                0xD9);
constexpr TGUID IID_ITransactEngine = MakeGUID(0x2EEB7923, 0xB34D, 0x4B72, 0xA9, 0x9E, 0x97, 0x3D, 0xFA, 0xAC, 0x07,
                                               0x2D);
constexpr TGUID IID_ITransactEngineEx = MakeGUID(0x4BC670C9, 0x9C2A, 0x44E9, 0x85, 0xB9, 0x43, 0xCA, 0xDD, 0x2F, 0xC8,
                                                 0x98);
constexpr TGUID CLSID_SessionProvider = MakeGUID(0x555CDEF4, 0xEBEE, 0x494B, 0x85, 0x9B, 0xB9, 0x8B, 0xE1, 0xB2, 0x20,
                                                 0x21);
constexpr TGUID IID_ISessionProvider = MakeGUID(0xBB5A3643, 0xD0D1, 0x4BEB, 0xA4, 0x5E, 0x13, 0xAB, 0x6F, 0xDB, 0x3E,
                                                0x8F);
constexpr TGUID IID_ISSLCertificateProvider = MakeGUID(0xDD63E950, 0x4BA9, 0x4BC8, 0x8A, 0x00, 0x6D, 0x50, 0xC1, 0x27,
                                                       0x9C, 0xE4);

// Names of the ORB options that read the TLS settings back (GetOption).
inline constexpr char16_t ORBOptionUseSSL[] = u"ssl.use";
inline constexpr char16_t ORBOptionCertificate[] = u"ssl.certificate";
inline constexpr char16_t ORBOptionPrivateKey[] = u"ssl.private_key";
inline constexpr char16_t ORBOptionKeyPassword[] = u"ssl.key_password_set";
inline constexpr char16_t ORBOptionCAFile[] = u"ssl.ca_file";
// The longest a remote call may take, in milliseconds (decimal; 0: no
// limit). A library that does not know the option refuses it.
inline constexpr char16_t ORBOptionCallTimeout[] = u"call_timeout_ms";

} // namespace server
