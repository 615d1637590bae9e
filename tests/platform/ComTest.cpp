// The program's side of the COM binary interface (platform/Com.h): status
// texts, the status check, and the BSTR and variant conversions.
#include "platform/Com.h"
#include "platform/PlatformErrors.h"

#include <gtest/gtest.h>

namespace hr = platform::hr;

// Each named status gives its words followed by the hex code in parentheses; a status without a
// name, as in the last case, gets the bare hex form alone.
TEST(Com, StatusTextsNameTheKnownCodesAndAlwaysShowTheCode)
{
    const struct {
        platform::THResult Status;
        const char* Text;
    } cases[] = {
        {hr::Fail, "Unspecified error (HRESULT 0x80004005)"},
        {hr::NoInterface, "Interface not supported (HRESULT 0x80004002)"},
        {hr::ClassNotRegistered, "Class not registered (HRESULT 0x80040154)"},
        {hr::Abort, "Operation aborted (HRESULT 0x80004004)"},
        {static_cast<platform::THResult>(0x80070005u), "HRESULT 0x80070005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ComStatusText(c.Status), QString::fromLatin1(c.Text));

    // OleCheck returns a success status such as OkFalse unchanged; a failure raises EComError
    // carrying that status as its code and ComStatusText's words as its message.
    EXPECT_EQ(platform::OleCheck(hr::OkFalse), hr::OkFalse);
    try {
        platform::OleCheck(hr::InvalidArg);
        FAIL() << "no error";
    } catch (const errors::EComError& e) {
        EXPECT_EQ(e.ErrorCode(), hr::InvalidArg);
        EXPECT_EQ(e.Message(), QStringLiteral("The parameter is incorrect (HRESULT 0x80070057)"));
    }
}

TEST(Com, BStrAndVariantConvertToTheProgramsValues)
{
    const QString text = QStringLiteral("Сервер\u00A0%1").arg(QChar(u'\0'));
    const platform::TBStr owned(text);
    // Non-Latin letters, a no-break space and an embedded NUL: the length check shows the BSTR
    // keeps its counted length past the NUL instead of stopping there.
    EXPECT_EQ(platform::BStrLength(owned.Get()), uint32_t(text.size()));
    EXPECT_EQ(owned.Text(), text);
    EXPECT_EQ(platform::ToBSTR(QString()), nullptr); // null stands for the empty text
    EXPECT_EQ(platform::FromBSTR(nullptr), QString());

    // A fresh holder reads as an invalid QVariant; each OutPtr call hands back the same slot for
    // refilling, so the three fills below reuse one holder.
    platform::TVariantHolder holder;
    EXPECT_FALSE(holder.Value().isValid());
    platform::TComVariant* value = holder.OutPtr();
    value->vt = platform::TVarType::BStr;
    value->bstrVal = platform::ToBSTR(QStringLiteral("x"));
    EXPECT_EQ(holder.Value(), QVariant(QStringLiteral("x")));
    value = holder.OutPtr(); // frees the text
    value->vt = platform::TVarType::Boolean;
    value->boolVal = platform::VariantTrue;
    EXPECT_EQ(holder.Value(), QVariant(true));
    value = holder.OutPtr();
    value->vt = platform::TVarType::Int64;
    // 1 << 40 is 1099511627776, beyond 32 bits, so the check shows Int64 keeps its full width
    // through Value.
    value->llVal = int64_t(1) << 40;
    EXPECT_EQ(holder.Value(), QVariant(qlonglong(1) << 40));
}
