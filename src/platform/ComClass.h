// The implementation side of the COM binary interface (ComAbi.h), shared by
// the libraries of COM classes (apps/servintf, tests/comlib):
//  - TComClass: the base of an implementation class, with the reference
//    count (the object deletes itself on its last Release) and
//    QueryInterface from the class's own table (InterfaceFor);
//  - TComLiveObjects: the objects alive in one library, DllCanUnloadNow's
//    answer;
//  - TComClassFactory and ServeClassObject: the class factory of a class
//    and the body of the library's exported DllGetClassObject.
//
// Header-only and free of Qt (a library links nothing of the program). The
// header keeps no state of its own: every library owns its TComLiveObjects,
// so libraries loaded side by side never share a count. Reference counts
// are atomic, so objects may be used from several threads as far as their
// own members allow. Nothing here raises: failures are statuses
// (hr::OutOfMemory when memory runs out).
#pragma once

#include "platform/ComAbi.h"

#include <functional>
#include <new>
#include <utility>

namespace platform {

// The objects alive in one library, for its DllCanUnloadNow. Class
// factories are not counted.
class TComLiveObjects {
public:
    void Enter() { ++FCount; }
    void Leave() { --FCount; }
    int32_t Count() const { return FCount.load(); }
    // DllCanUnloadNow's answer: hr::Ok when no object lives, else hr::OkFalse.
    THResult CanUnloadNow() const { return Count() == 0 ? hr::Ok : hr::OkFalse; }

private:
    std::atomic<int32_t> FCount{0};
};

// The base of a class implementing the interfaces given; the first one also
// answers for IComUnknown. A new object has no reference: its creator's
// AddRef makes the first.
template <class First, class... Others> class TComClass : public First, public Others... {
public:
    THResult QueryInterface(const TGUID& iid, void** object) override
    {
        if (!object)
            return hr::InvalidPointer;
        *object = iid == IID_IComUnknown ? Unknown() : InterfaceFor(iid);
        if (!*object)
            return hr::NoInterface;
        AddRef();
        return hr::Ok;
    }
    uint32_t AddRef() override { return FRefs.Add(); }
    uint32_t Release() override
    {
        const uint32_t left = FRefs.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    // The object as IComUnknown: its first interface.
    IComUnknown* Unknown() { return static_cast<First*>(this); }

protected:
    // live: the library's count the object is part of while it lives (null:
    // not counted, as class factories).
    explicit TComClass(TComLiveObjects* live = nullptr) : FLive(live)
    {
        if (FLive)
            FLive->Enter();
    }
    virtual ~TComClass()
    {
        if (FLive)
            FLive->Leave();
    }

    // The class's interface for iid (any id but IComUnknown's, answered
    // above), or null when the class does not offer it.
    virtual void* InterfaceFor(const TGUID& iid) = 0;

private:
    TComRefCount FRefs;
    TComLiveObjects* const FLive;
};

// A new object of the class T with one reference, as IComUnknown; null when
// memory runs out.
template <class T, class... Args> IComUnknown* NewComObject(Args&&... args)
{
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!object)
        return nullptr;
    object->AddRef();
    return object->Unknown();
}

// Asks a new object for the interface iid and drops the creator's
// reference: the object lives on only when the interface was handed out.
inline THResult HandOverComObject(IComUnknown* created, const TGUID& iid, void** object)
{
    const THResult status = created->QueryInterface(iid, object);
    created->Release();
    return status;
}

// Makes a new object of one class with one reference (NewComObject), or
// null when memory runs out.
using TComMaker = std::function<IComUnknown*()>;

// The class factory of one class: every instance comes from its maker.
// Aggregation is not supported; LockServer has nothing to do.
class TComClassFactory final : public TComClass<IComClassFactory> {
public:
    explicit TComClassFactory(TComMaker make) : FMake(std::move(make)) {}

    THResult CreateInstance(IComUnknown* outer, const TGUID& iid, void** object) override
    {
        if (!object)
            return hr::InvalidPointer;
        *object = nullptr;
        if (outer)
            return hr::NoAggregation;
        IComUnknown* created = FMake();
        if (!created)
            return hr::OutOfMemory;
        return HandOverComObject(created, iid, object);
    }
    THResult LockServer(int32_t) override { return hr::Ok; }

private:
    void* InterfaceFor(const TGUID& iid) override { return iid == IID_IComClassFactory ? Unknown() : nullptr; }

    TComMaker FMake;
};

// The body of a library's DllGetClassObject: the class factory of classId,
// asked for iid. makerFor gives the library's maker of a class, or an empty
// one for a class the library does not make (hr::ClassNotAvailable).
inline THResult ServeClassObject(const TGUID* classId, const TGUID* iid, void** object,
                                 const std::function<TComMaker(const TGUID& classId)>& makerFor)
{
    if (!classId || !iid || !object)
        return hr::InvalidPointer;
    *object = nullptr;
    TComMaker make = makerFor(*classId);
    if (!make)
        return hr::ClassNotAvailable;
    IComUnknown* factory = NewComObject<TComClassFactory>(std::move(make));
    if (!factory)
        return hr::OutOfMemory;
    return HandOverComObject(factory, *iid, object);
}

} // namespace platform
