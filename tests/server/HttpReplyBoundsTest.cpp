// What a server can make the HTTP layer do with its reply: a connection
// dropped in the middle of the body fails the exchange; a refused, an
// unreachable and a timed-out connection are all "cannot connect"; a reply
// body, a "gzipv2" body unpacked, and a buffer reserved from Content-Length
// never grow past the reply bound.
#include "errors/ENError.h"
#include "platform/PlatformErrors.h"
#include "server/HttpConnection.h"
#include "server/HttpLibQt.h"
#include "server/HttpLibTable.h"
#include "server/HttpRequest.h"
#include "server/ReplyLimit.h"
#include "support/Compression.h"
#include "support/IniFile.h"
#include "testkit/RawReplyServer.h"

#include <gtest/gtest.h>

using namespace server;

namespace {

QByteArray Reply(const QByteArray& body, qint64 announced = -1)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
        + QByteArray::number(announced < 0 ? body.size() : announced) + "\r\nConnection: close\r\n\r\n" + body;
}

// The reply bound for the lifetime of the object.
struct TReplyBound {
    explicit TReplyBound(qint64 bytes) { SetMaxReplyBytes(bytes); }
    ~TReplyBound() { SetMaxReplyBytes(0); }
};

} // namespace

class HttpLibReplies : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Libraries, HttpLibReplies, ::testing::Values("INDY", "WINHTTP"));

TEST_P(HttpLibReplies, BodyCutOffAfterTheHeadersFails)
{
    testkit::RawReplyServer server(Reply("<partial", 100));
    IfxHttpRequestPtr http = CreateHttpRequest(CreateHttpLib(QString::fromLatin1(GetParam())));
    IfxHttpResponsePtr response;
    bool ok = false;
    EXPECT_THROW(ok = http->Post(server.Url(), "x", {}, response), errors::Exception);
    EXPECT_FALSE(ok);
}

TEST_P(HttpLibReplies, NothingIsHeldPastTheReplyBound)
{
    const QByteArray packed = QByteArray(support::CompressedMarker) + support::GZipCompress(QByteArray(5000, 'a'));
    ASSERT_LT(packed.size(), 1000);
    const struct {
        const char* Name;
        QByteArray Reply;
    } cases[] = {
        {"body", Reply(QByteArray(2000, 'b'))},
        {"announced length", Reply("<r/>", 4000000000LL)},
        {"unpacked body", Reply(packed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        testkit::RawReplyServer server(c.Reply);
        const auto ini = support::TMemIniFile::FromText(
            QStringLiteral("[HTTP]\nHttpLib=%1\nURL=%2\nMaxReplySize=1000\n")
                .arg(QString::fromLatin1(GetParam()), server.Url()));
        TReplyBound restore(0);
        TfxHTTPConnection connection(&ini);
        EXPECT_EQ(MaxReplyBytes(), 1000);
        try {
            connection.ProcessJob("<t/>", false);
            ADD_FAILURE() << "no error";
        } catch (const errors::ENError& e) {
            EXPECT_EQ(e.Msg(), "Ответ сервера приложений превышает допустимый размер (1000 байт).");
            EXPECT_EQ(e.Code(), -1);
        }
    }
    // Within the bound the same replies pass.
    TReplyBound bound(10000);
    testkit::RawReplyServer server(Reply(packed));
    const auto ini = support::TMemIniFile::FromText(
        QStringLiteral("[HTTP]\nHttpLib=%1\nURL=%2\n").arg(QString::fromLatin1(GetParam()), server.Url()));
    TfxHTTPConnection connection(&ini);
    EXPECT_EQ(connection.ProcessJob("<t/>", false), QString(5000, u'a'));
}

TEST(WinHttpLib, UnreachableAndTimedOutConnectionsCannotConnect)
{
    IfxHttpLibPtr lib = CreateHttpLib(QStringLiteral("WINHTTP"));
    const struct {
        QNetworkReply::NetworkError Error;
        bool CannotConnect;
    } cases[] = {
        {QNetworkReply::ConnectionRefusedError, true},
        {QNetworkReply::UnknownNetworkError, true}, // host or network unreachable
        {QNetworkReply::TimeoutError, true},
        {QNetworkReply::HostNotFoundError, false},
        {QNetworkReply::SslHandshakeFailedError, false},
        {QNetworkReply::RemoteHostClosedError, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Error));
        const errors::EComError error(QStringLiteral("x"), QtReplyErrorCode(c.Error));
        EXPECT_EQ(lib->SameError(error, HttpErrCannotConnect), c.CannotConnect);
    }
}
