/*
 * Tests HashPassword, which yields "ver3:" and an uppercase MD5 hex digest of the password in code
 * page 1251. Two fixed results are checked, and on Linux three more are checked against a digest
 * made by the shell tools.
 */
#include "support/HashPassword.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// MD5 of the text's code-page 1251 bytes, computed by the system's own tools.
QString ReferenceDigest(const QString& text)
{
    QProcess shell;
    // iconv turns the UTF-8 input into code-page 1251 bytes and md5sum hashes them; the first 32
    // characters of its output are the hex digest.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("iconv -f UTF-8 -t CP1251 | md5sum")});
    shell.write(text.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return {};
    return QString::fromLatin1(shell.readAllStandardOutput().left(32)).toUpper();
}

TEST(HashPassword, Md5OfTheCodePageBytes)
{
    // An empty password still gets the prefix and a full 32-digit digest.
    EXPECT_EQ(support::HashPassword(QString()), QStringLiteral("ver3:D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(support::HashPassword(QStringLiteral("Пароль")), QStringLiteral("ver3:08F8E03BD59A7C67DC44028B3E073D5E"));
}

// Against sh, iconv and md5sum.
TEST(HashPasswordLinuxOnlyTest, AgreesWithTheSystemsOwnTools)
{
    for (const QString& password :
         {QStringLiteral("nobody"), QStringLiteral("Секрет №1 ёЁ"), QStringLiteral("p@ss word")}) {
        const QString reference = ReferenceDigest(password);
        ASSERT_EQ(reference.size(), 32);
        EXPECT_EQ(support::HashPassword(password), QStringLiteral("ver3:") + reference) << password.toStdString();
    }
}

} // namespace
