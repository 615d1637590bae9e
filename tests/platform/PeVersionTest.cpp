/*
 * Checks the reader of a PE image's version resource on byte images built by testkit.
 * ExtractPeVersionResource finds the resource in the image, and ParseFixedFileInfo fills
 * TVSFixedFileInfo from it or fails when there is none. Both image kinds are read. Damaged or cut
 * images give nothing, and a missing file gives an empty resource.
 */
#include "platform/PeVersion.h"
#include "testkit/PeImage.h"

#include <gtest/gtest.h>

using namespace platform;
using testkit::PeKind;

namespace {

QString FixedVersion(const QByteArray& image)
{
    TVSFixedFileInfo info;
    if (!ParseFixedFileInfo(ExtractPeVersionResource(image), info))
        return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg(info.dwFileVersionMS >> 16)
        .arg(info.dwFileVersionMS & 0xFFFF)
        .arg(info.dwFileVersionLS >> 16)
        .arg(info.dwFileVersionLS & 0xFFFF);
}

} // namespace

TEST(PeVersion, ReadsFixedBlockOfBothImageKinds)
{
    EXPECT_EQ(FixedVersion(testkit::MakePeWithVersion(12, 3, 4, 5, PeKind::Pe32)), "12.3.4.5");
    EXPECT_EQ(FixedVersion(testkit::MakePeWithVersion(65535, 0, 1, 65535, PeKind::Pe32Plus)), "65535.0.1.65535");
    TVSFixedFileInfo info;
    ASSERT_TRUE(ParseFixedFileInfo(ExtractPeVersionResource(testkit::MakePeWithVersion(1, 2, 3, 4)), info));
    EXPECT_EQ(info.dwSignature, VsFixedFileInfoSignature);
}

TEST(PeVersion, ImagesWithoutVersionGiveNothing)
{
    const QByteArray good = testkit::MakePeWithVersion(12, 3, 4, 5);
    QByteArray badSignature = good;
    badSignature[0x200 + 0x58 + 40] = 0; // first byte of the fixed block's signature
    QByteArray notMz = good;
    notMz[0] = 'X';
    const QByteArray cases[] = {
        {},
        "MZ",
        "plain text, not an image",
        notMz,
        testkit::MakePeWithoutVersion(),
        testkit::MakePeWithoutVersion(PeKind::Pe32Plus),
        badSignature,
    };
    for (const QByteArray& image : cases)
        EXPECT_EQ(FixedVersion(image), QString()) << image.left(16).toHex().constData();
    EXPECT_TRUE(ExtractPeVersionResource(testkit::MakePeWithoutVersion()).isEmpty());
}

TEST(PeVersion, TruncatedImageHasNoVersionUntilTheBlockIsComplete)
{
    const QByteArray good = testkit::MakePeWithVersion(12, 3, 4, 5);
    // The fixed block is 52 bytes and, per the signature offset used above, starts 40 bytes in, so
    // it ends 92 bytes in. Every shorter prefix must give nothing, and every longer one must give
    // the full version.
    const int blockEnd = 0x200 + 0x58 + 92;
    for (int len = 0; len < good.size(); ++len) {
        const QString v = FixedVersion(good.left(len));
        if (len < blockEnd)
            ASSERT_EQ(v, QString()) << len;
        else
            ASSERT_EQ(v, "12.3.4.5") << len;
    }
}

// Damaged images of every kind: the fuzz target fuzz_pe_version (tests/fuzz),
// whose seeds and regressions also run here as the test fuzz_corpus_fuzz_pe_version.

TEST(PeVersion, ReadsFromFileAndMissingFileIsEmpty)
{
    EXPECT_TRUE(ReadPeVersionResource(QStringLiteral("/nonexistent/none.exe")).isEmpty());
    EXPECT_TRUE(ReadPeVersionResource(QString()).isEmpty());
}
