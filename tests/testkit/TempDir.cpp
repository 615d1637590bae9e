/*
 * Helpers over a QTemporaryDir: writes create parent folders and truncate, reads give empty on
 * failure, and a failure to create or open fails the running test without stopping it.
 */
#include "testkit/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace testkit {

TempDir::TempDir() { EXPECT_TRUE(FDir.isValid()); }

QString TempDir::Write(const QString& relative, const QByteArray& content) const
{
    const QString path = File(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    return path;
}

QByteArray TempDir::Read(const QString& relative) const { return ReadFile(File(relative)); }

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TempDir::CaseSensitive() const
{
    const QString probe = File(QStringLiteral("case-probe"));
    Write(QStringLiteral("case-probe"), "x");
    // The probe is written in lower case and looked up in upper case; finding it means one file
    // answers both names.
    const bool sensitive = !QFileInfo::exists(File(QStringLiteral("CASE-PROBE")));
    QFile::remove(probe);
    return sensitive;
}

} // namespace testkit
