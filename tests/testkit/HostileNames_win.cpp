// The hostile runs' folders on Windows: symbolic links where the system
// makes them (they need a privilege, or developer mode; where any cannot be
// made, the rows that aim at them are skipped), and a read-only victim by its
// attribute.
#include "testkit/HostileNames.h"
#include "testkit/FileModes.h"
#include "testkit/Links.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <windows.h>

namespace testkit {

const qsizetype kHostileMaxPath = MAX_PATH;

THostileFolders::THostileFolders()
{
    for (const auto& [name, content] : ClientFiles())
        FBase.Write(QStringLiteral("client/") + QString::fromUtf8(name), content);
    FBase.Write(QStringLiteral("outside/victim.dll"), QByteArray(kHostileContent.size(), 'V'));
    FBase.Write(QStringLiteral("outside/evil.dll"), "untouched");
    EXPECT_TRUE(SetFileMode(Outside() + "/victim.dll", 0444));
    QDir().mkpath(Share());
    FLinksMade = MakeLink(Outside(), Client() + "/link") && MakeLink(Outside() + "/missing", Client() + "/dangling")
        && MakeLink(Outside() + "/victim.dll", Client() + "/alias.dll")
        && MakeLink(Outside() + "/victim.dll", Client() + "/planted.dll.~new");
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
