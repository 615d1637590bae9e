// Builds small, valid Windows executable images (PE32 or PE32+) in memory,
// for tests of the version reader: headers, one ".rsrc" section and a
// version resource whose fixed block carries the given file version.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace testkit {

enum class PeKind { Pe32, Pe32Plus };

// An image whose file version is major.minor.release.build.
QByteArray MakePeWithVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build,
                             PeKind kind = PeKind::Pe32);

// A valid image with an empty resource section (no version resource).
QByteArray MakePeWithoutVersion(PeKind kind = PeKind::Pe32);

} // namespace testkit
