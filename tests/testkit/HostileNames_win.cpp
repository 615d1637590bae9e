// The hostile runs' folders on Windows: the path limit, and a removal that
// takes the read-only attribute off first.
#include "testkit/HostileNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <windows.h>

namespace testkit {

const qsizetype kHostileMaxPath = MAX_PATH;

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
