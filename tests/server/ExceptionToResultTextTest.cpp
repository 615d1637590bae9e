// The result text a job makes of an exception caught while it ran: an
// "exception:" document with the message (and a code for the program's
// error and the COM error), or a "ZUV-" message passed through unchanged.
#include "server/NServerJob.h"

#include "errors/ENError.h"
#include "platform/PlatformErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace server;

// Each case compares the whole text, so the CDATA wrapping, the presence or absence of the code
// attribute and the ZUV- pass-through are pinned down exactly.
TEST(ExceptionToResultText, EachKindOfErrorGivesItsText)
{
    const struct {
        const char* Name;
        // Raise throws a real exception of each type, caught below through a std::exception
        // reference as a job would catch it.
        std::function<void()> Raise;
        QString Text;
    } cases[] = {
        {"program error with a code", [] { throw errors::ENError(QStringLiteral("Нет связи"), -1); },
         "exception:<ERROR code=\"-1\"><MESSAGE><![CDATA[Нет связи]]></MESSAGE></ERROR>"},
        {"lost connection",
         [] {
             // This constructor takes no numeric code; the code attribute expected below comes
             // from the ServerConnectionLost argument alone.
             throw errors::ENError(QStringLiteral("x"), QStringLiteral("x"), {}, errors::ENError::ServerConnectionLost);
         },
         "exception:<ERROR code=\"-2147467260\"><MESSAGE><![CDATA[x]]></MESSAGE></ERROR>"},
        {"COM error: its status as a signed number",
         [] { throw errors::EComError(QStringLiteral("Unspecified error"), int32_t(0x80004005u)); },
         "exception:<ERROR code=\"-2147467259\"><MESSAGE><![CDATA[Unspecified error]]></MESSAGE></ERROR>"},
        {"general error: no code", [] { throw errors::Exception(QStringLiteral("a < b & c")); },
         "exception:<ERROR><MESSAGE><![CDATA[a < b & c]]></MESSAGE></ERROR>"},
        {"another exception: its text, no code", [] { throw std::runtime_error("bad thing"); },
         "exception:<ERROR><MESSAGE><![CDATA[bad thing]]></MESSAGE></ERROR>"},
        {"ZUV- message passed through", [] { throw errors::Exception(QStringLiteral("ZUV-0042: Сервер занят")); },
         "ZUV-0042: Сервер занят"},
        {"ZUV- message of a program error, its code left out",
         [] { throw errors::ENError(QStringLiteral("ZUV-0007: нет"), 5); }, "ZUV-0007: нет"},
        {"ZUV- only at the start", [] { throw errors::Exception(QStringLiteral(" ZUV-0042")); },
         "exception:<ERROR><MESSAGE><![CDATA[ ZUV-0042]]></MESSAGE></ERROR>"},
    };
    // The COM case's 0x80004005u cast to int32_t wraps to -2147467259, the signed number its
    // expected text carries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Raise();
            // Reached only when Raise returns without throwing, which marks that case failed.
            FAIL() << "nothing raised";
        } catch (const std::exception& e) {
            // Only a std::exception reference reaches ExceptionToResultText, yet the expected
            // texts differ by type, so it must tell the kinds apart from that reference.
            EXPECT_EQ(ExceptionToResultText(e), c.Text);
        }
    }
}
