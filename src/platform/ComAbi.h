// The COM binary interface of our own: what a library of COM classes and
// the program that loads it agree on, with no system registry.
//
//  - HRESULT status codes (negative: failure) and the well-known values.
//  - IUnknown (QueryInterface, AddRef, Release), IClassFactory and IDispatch
//    as abstract classes whose virtual tables have the COM slot order.
//    Only single inheritance per interface: each interface's table begins
//    with the slots of its base.
//  - BSTR texts (UTF-16, length-prefixed, zero-terminated), the COM task
//    allocator and a small VARIANT (empty, null, 32/64-bit integer, Boolean,
//    double, BSTR). All allocation goes through the C library's malloc and
//    free, so a buffer allocated in a library is freed by the program and
//    the other way round.
//  - The entry point every library exports: DllGetClassObject (class id,
//    interface id, out object) and DllCanUnloadNow.
//  - The type library, a short text every library carries in its ELF
//    section ".comtypelib" (see PLATFORM_COM_TYPELIB and ComTypeLib.h).
//
// Header-only and free of Qt so that a library of COM classes needs nothing
// else from the program. Interfaces are reference-counted: the object lives
// until its last Release; out parameters hand over one reference.
#pragma once

#include "platform/Guid.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

using HRESULT = int32_t;
using VARIANT_BOOL = int16_t;
using BSTR = char16_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);
constexpr HRESULT TYPE_E_INVDATAREAD = static_cast<HRESULT>(0x80028018u);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const TGUID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** object) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

// The automation base of dual interfaces. Our libraries are called through
// the virtual table only; these four slots keep the layout.
class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, uint32_t locale, void** info) = 0;
    virtual HRESULT GetIDsOfNames(const TGUID& iid, char16_t** names, uint32_t count, uint32_t locale,
                                  int32_t* ids) = 0;
    virtual HRESULT Invoke(int32_t id, const TGUID& iid, uint32_t locale, uint16_t flags, void* params, void* result,
                           void* exception, uint32_t* argError) = 0;

protected:
    ~IDispatch() = default;
};

constexpr TGUID IID_IUnknown = MakeGUID(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
constexpr TGUID IID_IClassFactory = MakeGUID(0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x46);
constexpr TGUID IID_IDispatch = MakeGUID(0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The library's entry points, exported with C linkage under these names.
using DllGetClassObjectProc = HRESULT (*)(const TGUID* classId, const TGUID* iid, void** object);
using DllCanUnloadNowProc = HRESULT (*)();
// Optional: called before the library is unloaded during the run (never at
// process exit), for a library that runs threads of its own.
using DllPrepareUnloadProc = void (*)();
inline constexpr char DllGetClassObjectName[] = "DllGetClassObject";
inline constexpr char DllCanUnloadNowName[] = "DllCanUnloadNow";
inline constexpr char DllPrepareUnloadName[] = "DllPrepareUnload";

// The COM task allocator.
inline void* CoTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
inline void CoTaskMemFree(void* block) { std::free(block); }

// BSTR: a 32-bit byte length in front of the characters, a zero after them.
// Null stands for the empty text.
inline BSTR SysAllocStringLen(const char16_t* chars, uint32_t length)
{
    auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(char16_t)));
    if (!block)
        return nullptr;
    const uint32_t bytes = length * uint32_t(sizeof(char16_t));
    std::memcpy(block, &bytes, sizeof bytes);
    auto* text = reinterpret_cast<char16_t*>(block + sizeof(uint32_t));
    if (chars)
        std::memcpy(text, chars, size_t(length) * sizeof(char16_t));
    else
        std::memset(text, 0, size_t(length) * sizeof(char16_t));
    text[length] = 0;
    return text;
}
inline uint32_t SysStringLen(const char16_t* text)
{
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / uint32_t(sizeof(char16_t));
}
inline void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

enum : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I8 = 20,
};

struct VARIANT {
    uint16_t vt = VT_EMPTY;
    uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    union {
        int32_t lVal;
        int64_t llVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
    };
    VARIANT() : llVal(0) {}
};

// Frees what the variant owns and leaves it empty.
inline void VariantClear(VARIANT& v)
{
    if (v.vt == VT_BSTR)
        SysFreeString(v.bstrVal);
    v.vt = VT_EMPTY;
    v.llVal = 0;
}

// Reference count of an implementation object: starts at 0, the creator's
// first AddRef makes it 1.
class TComRefCount {
public:
    uint32_t Add() { return ++FCount; }
    // The count after the release; the object deletes itself at 0.
    uint32_t Drop() { return --FCount; }

private:
    std::atomic<uint32_t> FCount{0};
};

} // namespace platform

// Puts the library's type library text into its ELF section ".comtypelib":
//   library <name>
//   coclass <name> {class id}
// one entry a line, UTF-8. Use once in one source file of a library.
#define PLATFORM_COM_TYPELIB(text)                                                                                     \
    extern "C" __attribute__((used, section(".comtypelib"), aligned(1))) const char PlatformComTypeLib[] = text
