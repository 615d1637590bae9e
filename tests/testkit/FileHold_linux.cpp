/*
 * Holds a file through a QFile opened read-only, which keeps nobody from renaming it; Held reports
 * whether the open worked.
 */
#include "testkit/FileHold.h"

#include <QFile>

namespace testkit {

struct TFileHold::TImpl {
    QFile File;
};

TFileHold::TFileHold(const QString& path) : FImpl(std::make_unique<TImpl>())
{
    FImpl->File.setFileName(path);
    FImpl->File.open(QIODevice::ReadOnly);
}

// Destroying the QFile closes the file.
TFileHold::~TFileHold() = default;

bool TFileHold::Held() const { return FImpl->File.isOpen(); }

bool RunsUnderWine() { return false; }

} // namespace testkit
