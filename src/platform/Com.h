// The program's side of the COM binary interface (ComAbi.h): a counted
// reference TComPtr, status checks that raise, and conversions between BSTR
// texts and variants (TComVariant) and the program's QString and QVariant.
//
// OleCheck raises EComError carrying the failing status; a message names the
// status ("... (HRESULT 0x80004005)"). TComPtr is not thread-safe as an
// object (the interfaces it holds may be); it never raises.
#pragma once

#include "platform/ComAbi.h"

#include <QString>
#include <QVariant>

#include <utility>

namespace platform {

template <class T> class TComPtr {
public:
    TComPtr() = default;
    // Takes one more reference.
    explicit TComPtr(T* object) : FObject(object)
    {
        if (FObject)
            FObject->AddRef();
    }
    TComPtr(const TComPtr& other) : TComPtr(other.FObject) {}
    TComPtr(TComPtr&& other) noexcept : FObject(std::exchange(other.FObject, nullptr)) {}
    ~TComPtr() { Reset(); }
    TComPtr& operator=(TComPtr other) noexcept
    {
        std::swap(FObject, other.FObject);
        return *this;
    }

    // Takes over a reference handed out (an out parameter).
    static TComPtr Attach(T* object)
    {
        TComPtr p;
        p.FObject = object;
        return p;
    }

    T* Get() const { return FObject; }
    T* operator->() const { return FObject; }
    explicit operator bool() const { return FObject != nullptr; }
    void Reset()
    {
        if (FObject)
            std::exchange(FObject, nullptr)->Release();
    }
    // For out parameters: releases the old object first.
    void** OutPtr()
    {
        Reset();
        return reinterpret_cast<void**>(&FObject);
    }

    // The object's interface iid as U, or null when it does not offer it.
    template <class U> TComPtr<U> Query(const TGUID& iid) const
    {
        TComPtr<U> result;
        if (FObject && Failed(FObject->QueryInterface(iid, result.OutPtr())))
            result.Reset();
        return result;
    }

private:
    T* FObject = nullptr;
};

// The text of a status for messages: a short name when known, and the code.
QString ComStatusText(THResult status);
// Raises EComError for a failing status; returns it otherwise.
THResult OleCheck(THResult status);
// As Query, but raises the interface-conversion error ("Interface not
// supported", EComError hr::NoInterface) when the object lacks the interface.
template <class U, class T> TComPtr<U> Supports(const TComPtr<T>& object, const TGUID& iid);
[[noreturn]] void RaiseInterfaceNotSupported();

// A BSTR holding the text (caller frees, or passes ownership on).
TBStrPtr ToBSTR(const QString& text);
QString FromBSTR(const char16_t* text);
// Owns a BSTR for the length of a call.
class TBStr {
public:
    TBStr() = default;
    explicit TBStr(const QString& text) : FText(ToBSTR(text)) {}
    TBStr(const TBStr&) = delete;
    TBStr& operator=(const TBStr&) = delete;
    ~TBStr() { BStrFree(FText); }
    TBStrPtr Get() const { return FText; }
    TBStrPtr* OutPtr()
    {
        BStrFree(std::exchange(FText, nullptr));
        return &FText;
    }
    QString Text() const { return FromBSTR(FText); }

private:
    TBStrPtr FText = nullptr;
};

// The value of a variant (empty and null give an invalid QVariant).
QVariant FromVariant(const TComVariant& value);
// Owns a TComVariant for the length of a call.
class TVariantHolder {
public:
    TVariantHolder() = default;
    TVariantHolder(const TVariantHolder&) = delete;
    TVariantHolder& operator=(const TVariantHolder&) = delete;
    ~TVariantHolder() { ClearVariant(FValue); }
    TComVariant* OutPtr()
    {
        ClearVariant(FValue);
        return &FValue;
    }
    QVariant Value() const { return FromVariant(FValue); }

private:
    TComVariant FValue;
};

template <class U, class T> TComPtr<U> Supports(const TComPtr<T>& object, const TGUID& iid)
{
    TComPtr<U> result = object.template Query<U>(iid);
    if (!result)
        RaiseInterfaceNotSupported();
    return result;
}

} // namespace platform
