// TParams on a temporary registry folder: kinds, listeners, Load and the
// write-only-on-change rule.
#include "settings/Params.h"

#include "platform/PlatformErrors.h"
#include "support/ProcessSettings.h"
#include "testkit/ScopedProcessSettings.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/TempDir.h"


#include <gtest/gtest.h>

#include <functional>

using namespace settings;

namespace {

// Makes GetValue and SetValue public and supplies three defaults, an integer, a string and a bool,
// which fix each parameter's kind; FailDefaults throws only after all three are set, to exercise a
// failing Reset.
class TTestParams : public TParams {
public:
    using TParams::GetValue;
    using TParams::SetValue;
    bool FailDefaults = false;

protected:
    void SetDefaults() override
    {
        SetValue("UpdateKind", 3);
        SetValue("Path", QString());
        SetValue("Flag", false);
        if (FailDefaults)
            throw errors::Exception("defaults failed");
    }
};

// Listeners are plain functions: they count and look at the registry.
std::vector<QString> gCalls;
// Listeners take no arguments, so they reach the store through this pointer, which SetUp sets and
// TearDown clears, and they record what they saw in gCalls.
TTestParams* gParams = nullptr;
void OnKind() { gCalls.push_back("kind " + gParams->GetValue("UpdateKind").toString()); }
void OnKindAgain() { gCalls.push_back("again"); }
void OnPath() { gCalls.push_back("path " + gParams->GetValue("Path").toString()); }

class ParamsTest : public ::testing::Test {
protected:
    // Runs before the store is constructed: it takes the root then.
    bool Prepare()
    {
        support::SetRegRoot("\\Software\\Tesmar\\ClientUpdater\\12.3\\");
        gCalls.clear();
        return true;
    }
    void SetUp() override { gParams = &FParams; }
    void TearDown() override { gParams = nullptr; }

    QByteArray Hive() const { return FDir.StoredText().toUtf8(); }
    // Writes a value behind the store's back.
    void Store(const char* name, int value)
    {
        // A separate TKsRegistry on the same Params section stores the value without the store's
        // listeners or its in-memory values learning of it.
        TKsRegistry reg;
        reg.SetRootSection(support::RegRoot());
        reg.SetSection("Params");
        reg.WriteInteger(name, value);
    }
    void StoreText(const char* name, const QString& value)
    {
        TKsRegistry reg;
        reg.SetRootSection(support::RegRoot());
        reg.SetSection("Params");
        reg.WriteString(name, value);
    }

    const testkit::TScopedRegistry FDir;
    const testkit::TScopedProcessSettings FSettings;
    // Members are built in declaration order, so Prepare runs after FDir and FSettings exist and
    // before FParams, whose constructor takes the root set there; gCalls is also emptied for each
    // test.
    bool FPrepared = Prepare();
    TTestParams FParams;
};

TEST_F(ParamsTest, KindIsFixedByTheFirstValue)
{
    struct KindCase {
        const char* title;
        QVariant value;
        const char* stored; // the file's line, or nullptr
        const char* error; // the message, or nullptr
    };
    // Supported kinds become dwords or strings, with -1 as a short stored as ffffffff. 64-bit
    // integers get their own message, and doubles, unsigned 64-bit values, empty values and dates
    // are refused as a wrong type, leaving no parameter registered.
    const KindCase cases[] = {
        {"int", QVariant(int(10)), "\"V\"=dword:0000000a", nullptr},
        {"unsigned", QVariant(uint(7)), "\"V\"=dword:00000007", nullptr},
        {"short", QVariant::fromValue<short>(-1), "\"V\"=dword:ffffffff", nullptr},
        {"byte", QVariant::fromValue<uchar>(200), "\"V\"=dword:000000c8", nullptr},
        {"bool", QVariant(true), "\"V\"=dword:00000001", nullptr},
        {"string", QVariant(QStringLiteral("Общая")), "\"V\"=\"Общая\"", nullptr},
        {"8-bit string", QVariant(QByteArray("abc")), "\"V\"=\"abc\"", nullptr},
        {"int64", QVariant(qint64(1)), nullptr, "Параметр int64 пока не обрабатывается"},
        {"double", QVariant(1.5), nullptr, "Неверный тип параметра"},
        {"unsigned 64", QVariant(quint64(1)), nullptr, "Неверный тип параметра"},
        {"empty", QVariant(), nullptr, "Неверный тип параметра"},
        {"date", QVariant(QDate(2025, 1, 1)), nullptr, "Неверный тип параметра"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.title);
        TTestParams params;
        // Each case writes under its own section, named after its title, so its line can be found
        // in the shared hive text.
        params.SetCurrentSection(QString::fromLatin1(c.title));
        if (c.error) {
            try {
                params.SetValue("V", c.value);
                ADD_FAILURE() << "no error";
            } catch (const errors::Exception& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
            }
            EXPECT_THROW(params.GetValue("V"), errors::Exception) << "nothing registered";
        } else {
            params.SetValue("V", c.value);
            // Reading back with a lowercase name shows that parameter names ignore case.
            EXPECT_EQ(params.GetValue("v"), c.value);
            const QString section = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tesmar\\ClientUpdater\\12.3\\%1]\n")
                                        .arg(QString::fromLatin1(c.title));
            EXPECT_TRUE(QString::fromUtf8(Hive()).contains(section + QString::fromUtf8(c.stored) + '\n'))
                << Hive().toStdString();
        }
    }
}

TEST_F(ParamsTest, UnknownNamesAndNamesIgnoringCase)
{
    // Parameters exist only once Reset or Load has run SetDefaults, and Load gives UpdateKind its
    // default of 3. Adding or removing a listener on an unknown name throws, while removing an
    // absent listener from a known name does nothing.
    EXPECT_EQ(FParams.CurrentSection(), "Params");
    try {
        FParams.GetValue("UpdateKind");
        ADD_FAILURE() << "parameters exist only after Reset or Load";
    } catch (const errors::Exception& e) {
        EXPECT_EQ(e.Message(), "Параметр UpdateKind не найден");
    }
    FParams.Load();
    EXPECT_EQ(FParams.GetValue("updatekind").toInt(), 3);
    EXPECT_THROW(FParams.addListener("Nope", OnKind), errors::Exception);
    EXPECT_THROW(FParams.removeListener("Nope", OnKind), errors::Exception);
    EXPECT_NO_THROW(FParams.removeListener("Path", OnPath)) << "no listeners yet";
}

TEST_F(ParamsTest, ResetWritesNothingAndRestoresTheMode)
{
    // Reset sets the defaults in memory only; the hive file gains nothing under the root.
    FParams.Reset();
    EXPECT_EQ(FParams.GetValue("Path").toString(), "");
    EXPECT_FALSE(QString::fromUtf8(Hive()).contains(QStringLiteral("Tesmar"))) << Hive().toStdString();

    FParams.FailDefaults = true;
    // When SetDefaults throws, the error passes out of Reset and Mode is mdNormal again.
    EXPECT_THROW(FParams.Reset(), errors::Exception);
    EXPECT_EQ(FParams.Mode(), mdNormal);
}

TEST_F(ParamsTest, WritesOnlyAnEffectiveChangeAfterTheListeners)
{
    FParams.Load();
    FParams.addListener("UpdateKind", OnKind);
    // The second OnKind is not added again, and the upper-case name reaches the same parameter, so
    // one change gives one "kind" call and then "again", in the order they were added.
    FParams.addListener("UpdateKind", OnKind);
    FParams.addListener("UPDATEKIND", OnKindAgain);
    FParams.addListener("Path", OnPath);
    const QByteArray afterLoad = Hive();

    // Setting values equal to the defaults calls no listener and leaves the hive file byte for
    // byte the same.
    FParams.SetValue("Path", QString());
    FParams.SetValue("UpdateKind", 3);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(Hive(), afterLoad) << "the same value writes nothing";

    FParams.SetValue("updateKind", 1);
    // The listener already reads the new value, 1, when it is called.
    EXPECT_EQ(gCalls, (std::vector<QString>{"kind 1", "again"}));
    EXPECT_TRUE(Hive().contains("\"UpdateKind\"=dword:00000001\n")) << Hive().toStdString();

    FParams.removeListener("UpdateKind", OnKind);
    FParams.SetValue("UpdateKind", 4);
    EXPECT_EQ(gCalls.back(), "again");
    EXPECT_EQ(gCalls.size(), 3u);

    // Converted to the parameter's kind when written.
    FParams.SetValue("Flag", 5);
    // Values are converted to the parameter's kind on write: 5 for the bool Flag is stored as 1,
    // and 12 for the string Path as "12". Flag has no listener and Path adds one call, so the
    // count is 4 before the next step.
    EXPECT_TRUE(Hive().contains("\"Flag\"=dword:00000001\n"));
    FParams.SetValue("Path", 12);
    EXPECT_TRUE(Hive().contains("\"Path\"=\"12\"\n"));
    const QByteArray before = Hive();
    // With text that cannot become an integer, listeners run first ("again" brings the count to 5)
    // and the in-memory value is already abc; only the write throws, so the file stays as it was.
    EXPECT_THROW(FParams.SetValue("UpdateKind", "abc"), errors::EVariantError);
    EXPECT_EQ(gCalls.size(), 5u) << "listeners ran before the write failed";
    EXPECT_EQ(gCalls.back(), "again");
    EXPECT_EQ(FParams.GetValue("UpdateKind").toString(), "abc");
    EXPECT_EQ(Hive(), before);
}

TEST_F(ParamsTest, LoadNotifiesResetChangesOnlyAndWritesNothing)
{
    FParams.Load();
    FParams.SetValue("UpdateKind", 1);
    FParams.SetValue("Flag", true);
    Store("UpdateKind", 4);
    StoreText("Path", "\\\\srv\\share");
    FParams.addListener("UpdateKind", OnKind);
    FParams.addListener("Path", OnPath);
    FParams.addListener("Flag", OnKindAgain);
    gCalls.clear();
    const QByteArray before = Hive();

    // Load first resets: UpdateKind going from 1 to 3 calls OnKind, and Flag going from true to
    // false calls OnKindAgain, while Path is unchanged and stays silent. The stored 4 and share
    // path then replace the values with no listener call, and nothing is written back.
    FParams.Load();
    // Reset took UpdateKind (1 -> 3) and Flag back; Path stayed at its default.
    // The stored values then came in silently.
    EXPECT_EQ(gCalls, (std::vector<QString>{"kind 3", "again"}));
    EXPECT_EQ(FParams.GetValue("UpdateKind").toInt(), 4);
    EXPECT_EQ(FParams.GetValue("Path").toString(), "\\\\srv\\share");
    EXPECT_EQ(FParams.GetValue("Flag").toBool(), true);
    EXPECT_EQ(Hive(), before);

    // A stored value of the wrong type fails the load with the registry error.
    StoreText("UpdateKind", "x");
    // A string where a dword is expected makes the whole Load throw ERegistryError.
    EXPECT_THROW(FParams.Load(), platform::ERegistryError);
}

} // namespace
