// The COM binary interface of our own: what a library of COM classes and
// the program that loads it agree on, with no system registry.
//
//  - THResult status codes (negative: failure) and the well-known values,
//    in platform::hr (hr::Ok, hr::Fail, ...).
//  - IComUnknown (QueryInterface, AddRef, Release), IComClassFactory and
//    IComDispatch as abstract classes whose virtual tables have the COM slot
//    order. Only single inheritance per interface: each interface's table
//    begins with the slots of its base.
//  - BSTR texts (TBStrPtr: UTF-16, length-prefixed, zero-terminated), the
//    COM task allocator and a small variant TComVariant (empty, null,
//    32/64-bit integer, Boolean, double, BSTR). All allocation goes through
//    the C library's malloc and free, so a buffer allocated in a library is
//    freed by the program and the other way round.
//  - The entry point every library exports: DllGetClassObject (class id,
//    interface id, out object) and DllCanUnloadNow, declared with
//    PLATFORM_COM_EXPORT.
//  - The type library, a short text every library carries inside its own
//    file (PLATFORM_COM_TYPELIB; the reader is ComTypeLib.h).
//
// None of our names is a name of the system's COM headers (no HRESULT,
// IUnknown, VARIANT, S_OK, ...): a translation unit that sees <windows.h>
// through a third-party header still means ours. The values, struct layouts
// and slot orders are the binary interface and never change.
//
// Header-only and free of Qt so that a library of COM classes needs nothing
// else from the program (the implementation side is ComClass.h).
// Interfaces are reference-counted: the object lives until its last
// Release; out parameters hand over one reference.
#pragma once

#include "platform/Guid.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

using THResult = int32_t;
// A COM Boolean: VariantTrue (-1) or VariantFalse (0).
using TVariantBool = int16_t;
// A BSTR text (see BStrAlloc); null stands for the empty text.
using TBStrPtr = char16_t*;

// The status codes.
namespace hr {
constexpr THResult Ok = 0;
// Succeeded, and the answer is no (DllCanUnloadNow: objects still live).
constexpr THResult OkFalse = 1;
constexpr THResult NotImplemented = static_cast<THResult>(0x80004001u);
constexpr THResult NoInterface = static_cast<THResult>(0x80004002u);
constexpr THResult InvalidPointer = static_cast<THResult>(0x80004003u);
constexpr THResult Abort = static_cast<THResult>(0x80004004u);
constexpr THResult Fail = static_cast<THResult>(0x80004005u);
constexpr THResult Unexpected = static_cast<THResult>(0x8000FFFFu);
constexpr THResult OutOfMemory = static_cast<THResult>(0x8007000Eu);
constexpr THResult InvalidArg = static_cast<THResult>(0x80070057u);
constexpr THResult NoAggregation = static_cast<THResult>(0x80040110u);
constexpr THResult ClassNotAvailable = static_cast<THResult>(0x80040111u);
constexpr THResult ClassNotRegistered = static_cast<THResult>(0x80040154u);
constexpr THResult TypeLibCannotLoad = static_cast<THResult>(0x80029C4Au);
constexpr THResult TypeLibInvalidData = static_cast<THResult>(0x80028018u);
} // namespace hr

constexpr bool Succeeded(THResult status) { return status >= 0; }
constexpr bool Failed(THResult status) { return status < 0; }

constexpr TVariantBool VariantTrue = -1;
constexpr TVariantBool VariantFalse = 0;

class IComUnknown {
public:
    virtual THResult QueryInterface(const TGUID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IComUnknown() = default;
};

class IComClassFactory : public IComUnknown {
public:
    virtual THResult CreateInstance(IComUnknown* outer, const TGUID& iid, void** object) = 0;
    virtual THResult LockServer(int32_t lock) = 0;

protected:
    ~IComClassFactory() = default;
};

// The automation base of dual interfaces. Our libraries are called through
// the virtual table only; these four slots keep the layout.
class IComDispatch : public IComUnknown {
public:
    virtual THResult GetTypeInfoCount(uint32_t* count) = 0;
    virtual THResult GetTypeInfo(uint32_t index, uint32_t locale, void** info) = 0;
    virtual THResult GetIDsOfNames(const TGUID& iid, char16_t** names, uint32_t count, uint32_t locale,
                                   int32_t* ids) = 0;
    virtual THResult Invoke(int32_t id, const TGUID& iid, uint32_t locale, uint16_t flags, void* params, void* result,
                            void* exception, uint32_t* argError) = 0;

protected:
    ~IComDispatch() = default;
};

// The interface ids of the three (the well-known COM values).
constexpr TGUID IID_IComUnknown = MakeGUID(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
constexpr TGUID IID_IComClassFactory = MakeGUID(0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x46);
constexpr TGUID IID_IComDispatch = MakeGUID(0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The library's entry points, exported with C linkage under these names.
using DllGetClassObjectProc = THResult (*)(const TGUID* classId, const TGUID* iid, void** object);
using DllCanUnloadNowProc = THResult (*)();
// Optional: called before the library is unloaded during the run (never at
// process exit), for a library that runs threads of its own.
using DllPrepareUnloadProc = void (*)();
inline constexpr char DllGetClassObjectName[] = "DllGetClassObject";
inline constexpr char DllCanUnloadNowName[] = "DllCanUnloadNow";
inline constexpr char DllPrepareUnloadName[] = "DllPrepareUnload";

// The COM task allocator.
inline void* ComTaskMemAlloc(size_t size) { return std::malloc(size ? size : 1); }
inline void ComTaskMemFree(void* block) { std::free(block); }

// BSTR: a 32-bit byte length in front of the characters, a zero after them.
// Null stands for the empty text. chars null: the characters are zeros.
inline TBStrPtr BStrAlloc(const char16_t* chars, uint32_t length)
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
// The length in characters.
inline uint32_t BStrLength(const char16_t* text)
{
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / uint32_t(sizeof(char16_t));
}
inline void BStrFree(TBStrPtr text)
{
    if (text)
        std::free(reinterpret_cast<char*>(text) - sizeof(uint32_t));
}

// The kind of value a variant holds (the COM variant type numbers).
enum class TVarType : uint16_t {
    Empty = 0,
    Null = 1,
    Int32 = 3,
    Double = 5,
    BStr = 8,
    Boolean = 11,
    Int64 = 20,
};

struct TComVariant {
    TVarType vt = TVarType::Empty;
    uint16_t reserved1 = 0, reserved2 = 0, reserved3 = 0;
    union {
        int32_t lVal;
        int64_t llVal;
        double dblVal;
        TVariantBool boolVal;
        TBStrPtr bstrVal;
    };
    TComVariant() : llVal(0) {}
};
static_assert(sizeof(TVarType) == 2 && sizeof(TComVariant) == 16 && offsetof(TComVariant, llVal) == 8,
              "the variant's layout is the binary interface");
static_assert(sizeof(TGUID) == 16, "the GUID's layout is the binary interface");

// Frees what the variant owns and leaves it empty.
inline void ClearVariant(TComVariant& v)
{
    if (v.vt == TVarType::BStr)
        BStrFree(v.bstrVal);
    v.vt = TVarType::Empty;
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

// Declares an exported entry point of a library of COM classes (C linkage,
// visible to the loader whatever the library's default visibility):
//   PLATFORM_COM_EXPORT platform::THResult DllCanUnloadNow() { ... }
// The one place where the compiler target decides: PE images export what is
// marked dllexport, ELF objects what has default visibility.
#ifdef _WIN32
#define PLATFORM_COM_EXPORT extern "C" __declspec(dllexport)
#else
#define PLATFORM_COM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Puts the library's type library text into the library file, where
// LoadTypeLib (ComTypeLib.h) reads it without running any of the library's
// code:
//   library <name>
//   coclass <name> {class id}
// one entry a line, UTF-8. Use once in one source file of a library. The
// text goes into the section named here (the reader looks for the same
// name; the mechanism is described in ComTypeLib_linux.cpp and
// ComTypeLib_win.cpp). The name has at most 8 characters, the most a PE
// image keeps of a section name.
#define PLATFORM_COM_TYPELIB_SECTION ".comtlb"
#define PLATFORM_COM_TYPELIB(text)                                                                                     \
    extern "C" __attribute__((used, section(PLATFORM_COM_TYPELIB_SECTION), aligned(1)))                                \
    const char PlatformComTypeLib[] = text
