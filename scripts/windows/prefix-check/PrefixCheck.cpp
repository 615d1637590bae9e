// Checks that the Windows dependency prefix links and runs: each library is used once, and
// Qt loads its offscreen platform, its OpenSSL TLS backend and the prefix's font.
#include <QApplication>
#include <QFontDatabase>
#include <QSslSocket>
#include <QTest>
#include <QtGlobal>

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

using testing::HasSubstr;
using testing::StartsWith;

// Compares with an exact version string, so a prefix built against any other Qt fails here.
TEST(PrefixCheck, QtIsTheHostVersion)
{
    EXPECT_STREQ(qVersion(), "6.4.2");
}

// Needs OpenSSL as the active TLS backend, loadable, and of the 3.0 series.
TEST(PrefixCheck, QtUsesOpenSslForTls)
{
    EXPECT_EQ(QSslSocket::activeBackend(), QStringLiteral("openssl"));
    EXPECT_TRUE(QSslSocket::supportsSsl());
    EXPECT_THAT(QSslSocket::sslLibraryVersionString().toStdString(), StartsWith("OpenSSL 3.0"));
}

// Reads offscreen only because main sets QT_QPA_PLATFORM before the application is made; on
// failure the message lists every family found.
TEST(PrefixCheck, OffscreenPlatformHasThePrefixFont)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")))
        << QFontDatabase::families().join(u',').toStdString();
}

// Version info is read from the linked curl itself: SSL must be OpenSSL 3.0 and the zlib feature
// bit set.
TEST(PrefixCheck, CurlUsesOpenSslAndZlib)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    EXPECT_THAT(info->ssl_version, StartsWith("OpenSSL/3.0"));
    EXPECT_NE(info->features & CURL_VERSION_LIBZ, 0);
    EXPECT_STREQ(info->version, "7.88.1");
}

TEST(PrefixCheck, OpenSslZlibAndPugixmlWork)
{
    EXPECT_THAT(OpenSSL_version(OPENSSL_VERSION), HasSubstr("3.0."));
    EXPECT_THAT(zlibVersion(), StartsWith("1.2"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<a><b n='1'/></a>"));
    EXPECT_EQ(doc.child("a").child("b").attribute("n").as_int(), 1);
}

// Only builds the client and checks is_valid, sending no request; without
// CPPHTTPLIB_OPENSSL_SUPPORT the test fails rather than being skipped.
TEST(PrefixCheck, HttplibHasTls)
{
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    httplib::SSLClient client("127.0.0.1", 9);
    EXPECT_TRUE(client.is_valid());
#else
    FAIL() << "httplib without CPPHTTPLIB_OPENSSL_SUPPORT";
#endif
}

int main(int argc, char** argv)
{
    // Set before QApplication is made, since the platform plugin is chosen during its
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTest::qWait(1);
    testing::InitGoogleTest(&argc, argv);
    std::printf("Qt %s, %s, curl %s\n", qVersion(), OpenSSL_version(OPENSSL_VERSION), curl_version());
    return RUN_ALL_TESTS();
}
