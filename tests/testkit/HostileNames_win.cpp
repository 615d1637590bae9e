// The hostile runs' folders on Windows: symbolic links where the system
// makes them (they need a privilege, or developer mode; a link that cannot
// be made is left out, and the rows that aim at it change nothing either
// way), and a read-only victim by its attribute.
#include "testkit/HostileNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <windows.h>

namespace testkit {

const qsizetype kHostileMaxPath = MAX_PATH;

static void Link(const QString& target, const QString& link, bool folder)
{
    const std::wstring from = QDir::toNativeSeparators(link).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(target).toStdWString();
    CreateSymbolicLinkW(from.c_str(), to.c_str(),
                        (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

THostileFolders::THostileFolders()
{
    for (const auto& [name, content] : ClientFiles())
        FBase.Write(QStringLiteral("client/") + QString::fromUtf8(name), content);
    FBase.Write(QStringLiteral("outside/victim.dll"), QByteArray(kHostileContent.size(), 'V'));
    FBase.Write(QStringLiteral("outside/evil.dll"), "untouched");
    const std::wstring victim = QDir::toNativeSeparators(Outside() + "/victim.dll").toStdWString();
    EXPECT_TRUE(SetFileAttributesW(victim.c_str(), FILE_ATTRIBUTE_READONLY));
    QDir().mkpath(Share());
    Link(Outside(), Client() + "/link", true);
    Link(Outside() + "/missing", Client() + "/dangling", false);
    Link(Outside() + "/victim.dll", Client() + "/alias.dll", false);
    Link(Outside() + "/victim.dll", Client() + "/planted.dll.~new", false);
}

THostileFolders::~THostileFolders()
{
    // Read-only files first lose the attribute, or removal fails on them.
    QDirIterator it(FBase.Path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::wstring path = QDir::toNativeSeparators(it.next()).toStdWString();
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

} // namespace testkit
