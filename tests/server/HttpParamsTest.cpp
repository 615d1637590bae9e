// Form encoding, date-time text, body text decoding and proxy value parsing.
#include "server/HttpParams.h"
#include "server/HttpRequest.h"
#include "server/SystemProxy.h"

#include "platform/Registry.h"
#include "testkit/ScopedEnv.h"
#include "testkit/ScopedRegistry.h"
#include "testkit/TempDir.h"

#include "testkit/QtPrinters.h"

#include <gtest/gtest.h>

using namespace server;

TEST(HttpEncode, EncodesAsciiPunctuationOnly)
{
    const struct {
        QString In;
        QString Out;
    } cases[] = {
        {"a_b-c.d", "a%5Fb%2Dc%2Ed"},
        {" ", "%20"},
        {"AZaz09", "AZaz09"},
        {QString::fromUtf8("Привет"), QString::fromUtf8("Привет")},
        {"~!\"#$%&'()*+,/:;<=>?@[\\]^`{|}",
         "%7E%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3C%3D%3E%3F@%5B%5C%5D%5E%60%7B%7C%7D"},
        {QString("\t\x7f"), QString("\t\x7f")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpEncode(c.In), c.Out) << c.In.toStdString();
}

TEST(HttpParams, BuildsFormTextInInsertionOrder)
{
    TfxHttpParams params;
    params.SetValue("a", "x");
    params.SetValue("b", "y");
    EXPECT_EQ(params.GetURLStr(), "a=x&b=y");

    params.SetValue("A", "z z");
    params.SetValue("flag", QVariant());
    params.SetValue("n", 17);
    EXPECT_EQ(params.Count(), 4);
    EXPECT_EQ(params[0].Name, "a");
    EXPECT_EQ(params.GetURLStr(), "a=z%20z&b=y&flag&n=17");

    TfxHttpParams more;
    more.SetValue("B", "w");
    more.SetValue("date", QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7, 9)));
    params.Append(more);
    EXPECT_EQ(params.GetURLStr(), "a=z%20z&b=w&flag&n=17&date=2024-02-29T13:05:07.009");

    TfxHttpParams unnamed;
    unnamed.SetValue("", "v");
    unnamed.SetValue("k", "1");
    EXPECT_EQ(unnamed.GetURLStr(), "=v&k=1");

    params.Clear();
    EXPECT_EQ(params.Count(), 0);
    EXPECT_EQ(params.GetURLStr(), "");
}

TEST(FormatHttpDateTime, LeavesOutZeroParts)
{
    EXPECT_EQ(FormatHttpDateTime(QDateTime(QDate(2023, 1, 5), QTime(0, 0))), "2023-01-05");
    EXPECT_EQ(FormatHttpDateTime(QDateTime(QDate(2023, 1, 5), QTime(23, 59, 58, 120))), "2023-01-05T23:59:58.120");
    EXPECT_EQ(FormatHttpDateTime(QDateTime(QDate(1899, 12, 30), QTime(8, 1, 2, 3))), "08:01:02.003");
    EXPECT_EQ(FormatHttpDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), "");
}

TEST(DecodeHttpText, FollowsByteOrderMark)
{
    const QString text = QString::fromUtf8("Ответ ok");
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    for (const QChar ch : text) {
        le.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
        be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
    }
    EXPECT_EQ(DecodeHttpText("\xEF\xBB\xBF" + text.toUtf8()), text);
    EXPECT_EQ(DecodeHttpText(le), text);
    EXPECT_EQ(DecodeHttpText(be), text);
    EXPECT_EQ(DecodeHttpText("plain"), "plain");
}

TEST(SystemProxy, SplitsValues)
{
    const struct {
        QString Value;
        QString Host;
        QString Port;
    } cases[] = {
        {"proxy.local:3128", "proxy.local", "3128"},
        {" proxy.local ", "proxy.local", ""},
        {"proxy : 81 ", "proxy", "81"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        QString host = "old";
        QString port = "old";
        SplitProxyValue(c.Value, host, port);
        EXPECT_EQ(host, c.Host) << c.Value.toStdString();
        EXPECT_EQ(port, c.Port) << c.Value.toStdString();
    }
    EXPECT_EQ(ProxyFromEnvironmentValue("http://user:p%40ss@proxy.local:3128/"), "proxy.local:3128");
    EXPECT_EQ(ProxyFromEnvironmentValue("proxy.local:8080"), "proxy.local:8080");
}

TEST(SystemProxy, TakesTheRegistryThenTheEnvironmentProxy)
{
    const testkit::TScopedRegistry registryDir;
    const testkit::TScopedEnv noProxies[] = {{"http_proxy", {}}, {"HTTP_PROXY", {}}, {"HTTPS_PROXY", {}}};
    testkit::TScopedEnv httpsProxy("https_proxy", {});
    QString host;
    QString port;
    EXPECT_FALSE(GetSystemProxy(host, port));
    httpsProxy.Set("http://127.0.0.1:3999/");
    EXPECT_TRUE(GetSystemProxy(host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, "3999");
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", true));
        registry.WriteString("ProxyServer", " proxy.corp ");
    }
    EXPECT_TRUE(GetSystemProxy(host, port));
    EXPECT_EQ(host, "proxy.corp");
    EXPECT_EQ(port, "");
    {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", false));
        registry.WriteInteger("ProxyServer", 1);
    }
    host = "kept";
    EXPECT_FALSE(GetSystemProxy(host, port));
    EXPECT_EQ(host, "kept");
}
