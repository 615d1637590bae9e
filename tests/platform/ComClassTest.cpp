// The implementation side of the COM binary interface (platform/ComClass.h)
// as a library uses it: reference counting and QueryInterface over several
// interfaces, the count of live objects behind DllCanUnloadNow, and the
// class factory served by the body of DllGetClassObject.
#include "platform/Com.h"
#include "platform/ComClass.h"

#include <gtest/gtest.h>

namespace {

namespace hr = platform::hr;
using platform::IComUnknown;
using platform::TComPtr;
using platform::TGUID;

// The destructor is protected, so the object cannot be deleted through an interface pointer and
// ends only by its last Release.
class IProbe : public IComUnknown {
public:
    virtual int32_t Value() = 0;

protected:
    ~IProbe() = default;
};

class ITwice : public IComUnknown {
public:
    virtual int32_t Twice() = 0;

protected:
    ~ITwice() = default;
};

// The three identifiers differ only in their last byte and serve this test alone.
constexpr TGUID IID_IProbe = platform::MakeGUID(0x3E7B0C11, 0x52A4, 0x4F0D, 0x9B, 0x1E, 0x60, 0x2A, 0x7C, 0x44, 0xD1,
                                                0x01);
constexpr TGUID IID_ITwice = platform::MakeGUID(0x3E7B0C11, 0x52A4, 0x4F0D, 0x9B, 0x1E, 0x60, 0x2A, 0x7C, 0x44, 0xD1,
                                                0x02);
constexpr TGUID CLSID_Probe = platform::MakeGUID(0x3E7B0C11, 0x52A4, 0x4F0D, 0x9B, 0x1E, 0x60, 0x2A, 0x7C, 0x44, 0xD1,
                                                 0x03);

// The live-object counter shared by every TProbe through the TComClass constructor; factories do
// not touch it, so the tests expect it to be back at 0 once all probes are released.
platform::TComLiveObjects gLive;

class TProbe final : public platform::TComClass<IProbe, ITwice> {
public:
    explicit TProbe(int32_t value) : TComClass(&gLive), FValue(value) {}
    int32_t Value() override { return FValue; }
    int32_t Twice() override { return 2 * FValue; }

private:
    // Maps each interface identifier to the matching base subobject; for anything else it returns
    // nullptr, which the tests expect QueryInterface to report as NoInterface with the out pointer
    // cleared.
    void* InterfaceFor(const TGUID& iid) override
    {
        if (iid == IID_IProbe)
            return static_cast<IProbe*>(this);
        if (iid == IID_ITwice)
            return static_cast<ITwice*>(this);
        return nullptr;
    }

    int32_t FValue;
};

// Gives a maker only for CLSID_Probe, and that maker builds probes holding 7; any other class id
// gets an empty maker, which ServeClassObject answers with ClassNotAvailable.
platform::TComMaker ProbeMaker(const TGUID& classId)
{
    if (classId == CLSID_Probe)
        return [] { return platform::NewComObject<TProbe>(7); };
    return {};
}

} // namespace

TEST(ComClass, AnObjectAnswersForEachInterfaceAndLivesUntilItsLastRelease)
{
    {
        // The pointer takes the reference the new object starts with, so leaving this scope
        // releases the only reference and the count drops from 1 to 0.
        auto object = TComPtr<IComUnknown>::Attach(platform::NewComObject<TProbe>(21));
        ASSERT_TRUE(object);
        EXPECT_EQ(gLive.Count(), 1);
        EXPECT_EQ(gLive.CanUnloadNow(), hr::OkFalse);
        auto twice = object.Query<ITwice>(IID_ITwice);
        ASSERT_TRUE(twice);
        EXPECT_EQ(twice->Twice(), 42);
        EXPECT_EQ(object.Query<IProbe>(IID_IProbe)->Value(), 21);
        // Every interface leads back to the same IComUnknown.
        EXPECT_EQ(twice.Query<IComUnknown>(platform::IID_IComUnknown).Get(), object.Get());

        // Preset to a non-null value so the check below proves that a failed query clears it.
        void* none = &gLive;
        EXPECT_EQ(object->QueryInterface(platform::IID_IComDispatch, &none), hr::NoInterface);
        EXPECT_EQ(none, nullptr);
        // A null out pointer is refused with InvalidPointer.
        EXPECT_EQ(object->QueryInterface(IID_IProbe, nullptr), hr::InvalidPointer);
    }
    EXPECT_EQ(gLive.Count(), 0);
    EXPECT_EQ(gLive.CanUnloadNow(), hr::Ok);
}

TEST(ComClass, ClassObjectsAreServedForTheLibrarysOwnClassesOnly)
{
    TComPtr<platform::IComClassFactory> factory;
    ASSERT_EQ(platform::ServeClassObject(&CLSID_Probe, &platform::IID_IComClassFactory, factory.OutPtr(), ProbeMaker),
              hr::Ok);
    EXPECT_EQ(gLive.Count(), 0); // factories are not counted
    TComPtr<IProbe> probe;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IProbe, probe.OutPtr()), hr::Ok);
    EXPECT_EQ(probe->Value(), 7);
    EXPECT_EQ(gLive.Count(), 1);
    // Releasing the last reference ends the object, and the count falls from 1 back to 0.
    probe.Reset();
    EXPECT_EQ(gLive.Count(), 0);

    // An interface the class lacks leaves no object behind; no aggregation.
    void* out = &gLive;
    EXPECT_EQ(factory->CreateInstance(nullptr, platform::IID_IComDispatch, &out), hr::NoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(gLive.Count(), 0);
    // A non-null outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IProbe, &out), hr::NoAggregation);

    // An interface identifier used as a class id names no class of the library, so the out pointer
    // comes back null.
    void* object = &gLive;
    EXPECT_EQ(platform::ServeClassObject(&IID_IProbe, &platform::IID_IComClassFactory, &object, ProbeMaker),
              hr::ClassNotAvailable);
    EXPECT_EQ(object, nullptr);
    // A null class id or a null out pointer is refused with InvalidPointer before any class is
    // looked up.
    EXPECT_EQ(platform::ServeClassObject(nullptr, &platform::IID_IComClassFactory, &object, ProbeMaker),
              hr::InvalidPointer);
    EXPECT_EQ(platform::ServeClassObject(&CLSID_Probe, &platform::IID_IComUnknown, nullptr, ProbeMaker),
              hr::InvalidPointer);
}
