// A page read from its directory: the page record, the strips and their
// cut rules, and the page's own operations (SetBitmap, SetPageInfo, Assign,
// palette, transparency and clipboard).

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "gif/GIFImage.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "support/FaxBits.h"
#include "support/TiffBuilder.h"
#include "tiff/TIFFConsts.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace {

using testsupport::BuildTiff;
using testsupport::FaxFields;
using testsupport::TiffField;
using testsupport::TiffFile;
using testsupport::TiffPage;

// Loads the first directory of a built file into a page, without decoding.
std::unique_ptr<TQORVTIFFGraphic> LoadPage(const TiffFile& file) {
    TMemoryStream stream(file.bytes);
    auto page = std::make_unique<TQORVTIFFGraphic>();
    // A page loaded by itself would decode at once. With this off, tests can look at the record
    // and the strips alone, even where the strip bytes are no valid fax data.
    page->SetDecodeOnLoad(false);
    // Loading starts at the directory and does not see the file header, so the page has to be told
    // the byte order before it reads the first entry.
    page->SetByteOrder(file.bigEndian ? kByteOrderMM : kByteOrderII);
    stream.SetPosition(file.directoryOffsets.at(0));
    page->LoadFromStream(stream);
    return page;
}

std::unique_ptr<TQORVTIFFGraphic> LoadPage(const TiffPage& page, bool bigEndian = false) {
    return LoadPage(BuildTiff({page}, bigEndian));
}

// The fields with a size of 8 x 8 put first: a directory without a size
// describes no page.
std::vector<TiffField> Sized(std::vector<TiffField> fields) {
    // The size goes in front, so the fields a test passes keep their order behind it.
    fields.insert(fields.begin(), {TiffField::Long(256, 8), TiffField::Long(257, 8)});
    return fields;
}

// Takes all 16 bytes including the NULs, so that comparisons also see the padding after a short
// text.
std::string SoftwareOf(const TQORVTIFFGraphic& page) {
    const auto& s = page.GetPageInfo().Software;
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Answers the error code for the caller to compare. Without the expected exception it records a
// failure and answers 0; an exception of another type passes through.
std::uint32_t ExpectUnsupported(const TiffPage& page) {
    try {
        LoadPage(page);
    } catch (const EQORVTIFFException& e) {
        EXPECT_STREQ(e.ClassName(), "EQORVTIFFException");
        EXPECT_EQ(e.Message(), "unsupported compression");
        return static_cast<std::uint32_t>(e.ErrorCode());
    }
    ADD_FAILURE() << "no EQORVTIFFException";
    return 0;
}

TEST(PageRecord, TakesTheTagsInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        // The strip bytes 1, 2, 3 are no page of 1728 x 2200. That does no harm, since the page is
        // not decoded here.
        TiffPage fixture{FaxFields(1728, 2200, 4), {{1, 2, 3}}};
        fixture.fields.push_back(TiffField::Short(266, 2));
        auto page = LoadPage(fixture, bigEndian);
        TTIFFPageInfo info = page->GetPageInfo();
        EXPECT_EQ(info.Compression, TCoding::T6);
        EXPECT_EQ(info.FillOrder, 2);
        EXPECT_EQ(info.Inverted, 0);
        EXPECT_EQ(info.Width, 1728);
        EXPECT_EQ(info.Height, 2200);
        EXPECT_EQ(info.XResNumerator, 204u);
        EXPECT_EQ(info.XResDenominator, 1u);
        EXPECT_EQ(info.YResNumerator, 196u);
        EXPECT_EQ(info.YResDenominator, 1u);
        EXPECT_EQ(info.ResolutionUnit, 2);
        EXPECT_EQ(page->RowsPerStrip(), 2200u);
        EXPECT_FALSE(page->IsDecoded());
        EXPECT_EQ(page->ByteOrder(), bigEndian ? kByteOrderMM : kByteOrderII);
    }
}

TEST(PageRecord, MissingTagsLeaveZeros) {
    auto page = LoadPage(TiffPage{Sized({TiffField::Short(259, 4)}), {}});
    // The expected record names three members and leaves the others at their defaults. A fill
    // order that the directory does not give therefore stays 0 in the record and is not turned
    // into 1.
    EXPECT_EQ(page->GetPageInfo(),
              (TTIFFPageInfo{.Compression = TCoding::T6, .Width = 8, .Height = 8}));
    EXPECT_EQ(page->Strips().Count(), 0);
}

TEST(PageRecord, PhotometricBlackIsZeroInvertsTheColours) {
    // Only the value 1 sets Inverted; 2 is handled like 0.
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {{0, 0}, {1, 1}, {2, 0}};
    for (auto [photometric, inverted] : cases) {
        TiffPage fixture{FaxFields(8, 8), {}};
        // Index 3 of the fields is the photometric entry. It is replaced, not added, so the
        // directory does not hold the tag twice.
        fixture.fields[3] = TiffField::Short(262, photometric);
        EXPECT_EQ(LoadPage(fixture)->GetPageInfo().Inverted, inverted) << photometric;
    }
}

TEST(PageRecord, T4OptionsChooseTheCoding) {
    struct Case {
        // Empty means that the tag is left out of the directory, which has to give the same coding
        // as the value 0.
        std::optional<std::uint32_t> options;
        TCoding coding;
    };
    const Case cases[] = {
        {std::nullopt, TCoding::T4OneDim},
        {0, TCoding::T4OneDim},
        {1, TCoding::T4TwoDim},
        // Bit 0 decides, whatever the uncompressed-mode (2), fill-bit (4)
        // and unknown bits say.
        {2, TCoding::T4OneDim},
        {4, TCoding::T4OneDim},
        {8, TCoding::T4OneDim},
        {3, TCoding::T4TwoDim},
        {5, TCoding::T4TwoDim},
        {7, TCoding::T4TwoDim},
        {9, TCoding::T4TwoDim},
        {13, TCoding::T4TwoDim},
        {0xFFFFFFFF, TCoding::T4TwoDim},
    };
    for (const Case& c : cases) {
        TiffPage fixture{FaxFields(8, 8, 3), {}};
        if (c.options) fixture.fields.push_back(TiffField::Long(292, *c.options));
        EXPECT_EQ(LoadPage(fixture)->GetPageInfo().Compression, c.coding)
            << "T4Options " << (c.options ? std::to_string(*c.options) : "absent");
    }
}

TEST(PageRecord, CompressionTwoIsModifiedHuffmanWithAlignedRows) {
    // With compression 3 the option value 1 would choose two-dimensional coding. With compression
    // 2 both values have to give the same result.
    for (std::uint32_t options : {0u, 1u}) {
        TiffPage fixture{FaxFields(8, 8, 2), {}};
        fixture.fields.push_back(TiffField::Long(292, options));
        EXPECT_EQ(LoadPage(fixture)->GetPageInfo().Compression, TCoding::ModifiedHuffman)
            << "T4Options " << options << " are not looked at";
    }
}

TEST(PageRecord, OtherCompressionsAreRefused) {
    for (std::uint32_t compression : {0u, 1u, 5u, 6u, 7u, 32771u, 32773u}) {
        TiffPage fixture{FaxFields(8, 8, compression), {{1}}};
        EXPECT_EQ(ExpectUnsupported(fixture), 15012u) << compression;
    }
    // No entries means no compression tag either, and that is refused with the same code as an
    // unknown compression.
    EXPECT_EQ(ExpectUnsupported(TiffPage{}), 15012u) << "directory without entries";
}

TEST(PageRecord, SizesBeyondTheSignedRangeSaturate) {
    // 0x80000000 is the first value that no longer fits a signed 32-bit integer. Both sizes are
    // clamped to 0x7FFFFFFF, as a plain conversion would make them negative.
    TiffPage fixture{FaxFields(0xFFFFFFFFu, 0x80000000u), {}};
    TTIFFPageInfo info = LoadPage(fixture)->GetPageInfo();
    EXPECT_EQ(info.Width, 0x7FFFFFFF);
    EXPECT_EQ(info.Height, 0x7FFFFFFF);
}

TEST(PageRecord, ResolutionWithoutTagStaysZeroAndBigEndianFractionsConvert) {
    // Only the vertical resolution is given. The horizontal one stays 0/0, so code that divides by
    // the denominator has to check it first.
    TiffPage fixture{Sized({TiffField::Short(259, 4), TiffField::Rational(283, 98, 1)}), {}};
    TTIFFPageInfo info = LoadPage(fixture, true)->GetPageInfo();
    EXPECT_EQ(info.XResNumerator, 0u);
    EXPECT_EQ(info.XResDenominator, 0u);
    EXPECT_EQ(info.YResNumerator, 98u);
    EXPECT_EQ(info.YResDenominator, 1u);
}

TEST(PageRecord, SoftwareTextInlineOrAtOffset) {
    struct Case {
        const char* name;
        TiffField field;
        bool bigEndian;
        // The expected texts with padding are built with an explicit length of 16, because a
        // string made from the bare literal would end at the first NUL.
        std::string expected;
    };
    const Case cases[] = {
        {"long text keeps 16 bytes", TiffField::Ascii(305, "ABCDEFGHIJKLMNOPQRST"), false,
         "ABCDEFGHIJKLMNOP"},
        {"short text in the entry", TiffField::Ascii(305, "ab"), false,
         std::string("ab\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)},
        {"four bytes in an MM entry", TiffField::Ascii(305, "xyz"), true,
         std::string("xyz\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)},
        {"text at an offset", TiffField::Ascii(305, "fax2gif"), true,
         std::string("fax2gif\0\0\0\0\0\0\0\0\0", 16)},
    };
    for (const Case& c : cases) {
        // A text of up to 4 bytes with its NUL stands in the entry itself: "ab" takes 3 and "xyz"
        // exactly 4, while "fax2gif" takes 8 and lies at an offset. The bytes of an inline text
        // must keep their order in a big-endian file, although a number in the same place is
        // converted.
        TiffPage fixture{Sized({TiffField::Short(259, 4), c.field}), {}};
        EXPECT_EQ(SoftwareOf(*LoadPage(fixture, c.bigEndian)), c.expected) << c.name;
    }
}

TEST(PageRecord, RowsPerStripMissingUnlimitedOrZeroMeanOneStrip) {
    // The height is 300, so an absent value, the highest value and 0 all become 300. The value
    // 1000 is kept although it is more than the page has.
    const std::pair<std::optional<std::uint32_t>, std::uint32_t> cases[] = {
        {std::nullopt, 300}, {0xFFFFFFFFu, 300}, {0, 300}, {64, 64}, {1000, 1000}};
    for (auto [rows, expected] : cases) {
        TiffPage fixture{
            {TiffField::Long(256, 8), TiffField::Short(259, 4), TiffField::Long(257, 300)},
            {{1}, {2}, {3}}};
        if (rows) fixture.fields.push_back(TiffField::Long(278, *rows));
        auto page = LoadPage(fixture);
        EXPECT_EQ(page->RowsPerStrip(), expected);
        ASSERT_EQ(page->Strips().Count(), 3);
        // Each strip gets the page's value as it is. The last strip is not shortened to the rows
        // that are left.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(page->Strips().Items(i)->Rows(), expected);
    }
}

// RowsPerStrip 0 means, as a missing value does, that the one strip holds
// the whole page: its rows decode instead of leaving the page white.
TEST(PageRecord, RowsPerStripZeroDecodesTheWholeStrip) {
    std::string bits;
    // Each row is the T.6 horizontal mode code 001, then a white run of 0 and a black run of 8,
    // which makes one fully black row of 8 pixels.
    for (int row = 0; row < 4; ++row) bits += "001 " + faxtest::W(0) + faxtest::B(8);
    // The second number is how many rows come out black. With 2 rows per strip and one strip,
    // decoding stops after row 1, and rows 2 and 3 stay white although the data holds them.
    const std::pair<std::optional<std::uint32_t>, int> cases[] = {
        {std::nullopt, 4}, {0, 4}, {0xFFFFFFFFu, 4}, {2, 2}};
    for (auto [rows, blackRows] : cases) {
        TiffPage fixture{
            {TiffField::Long(256, 8), TiffField::Long(257, 4), TiffField::Short(259, 4)},
            {faxtest::Pack(bits)}};
        if (rows) fixture.fields.push_back(TiffField::Long(278, *rows));
        auto page = LoadPage(fixture);
        page->DecodePage();
        ASSERT_EQ(page->GetHeight(), 4);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(page->Bitmap().ScanLine(y)[0], y < blackRows ? 0x00 : 0xFF)
                << "RowsPerStrip " << (rows ? std::to_string(*rows) : "missing") << ", row " << y;
    }
}

// Strips are given as offset and byte-count arrays; the file is cut or the
// counts are missing in various ways.
TEST(PageStrips, CountsAreCutAtTheEndOfTheFile) {
    // The directory comes first; the 40 data bytes fill the file from dataAt.
    std::vector<std::uint8_t> data(40);
    // Byte i holds i + 1, so a strip's first byte tells where it starts: 31 means offset 230,
    // which is dataAt + 30.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    const std::uint32_t dataAt = 200;
    const std::uint32_t size = dataAt + 40;

    struct Case {
        const char* name;
        std::vector<TiffField> strips;
        std::vector<std::uint32_t> sizes;  // expected
        std::vector<std::uint8_t> firstBytes;
    };
    // The file ends at 240. A strip at 200 with 140 bytes would reach 340 and is cut to 40. A byte
    // count that is 0 or absent means up to the end of the file, so offset 230 gives 10 bytes. For
    // the huge count, 220 + 0xFFFFFFFF wraps to 219 in 32 bits and would look as if it fitted; the
    // 20 bytes left after the offset are what limits it.
    const Case cases[] = {
        {"100 bytes past the end",
         {TiffField::Long(273, dataAt), TiffField::Long(279, 140)},
         {40},
         {1}},
        {"ends exactly at the end",
         {TiffField::Long(273, dataAt + 10), TiffField::Long(279, 30)},
         {30},
         {11}},
        {"offset at the end", {TiffField::Long(273, size), TiffField::Long(279, 5)}, {0}, {}},
        {"offset past the end",
         {TiffField::Long(273, 0xFFFFFFF0u), TiffField::Long(279, 5)},
         {0},
         {}},
        {"byte count 0", {TiffField::Long(273, dataAt + 30), TiffField::Long(279, 0)}, {10}, {31}},
        {"no byte counts", {TiffField::Long(273, dataAt + 35)}, {5}, {36}},
        {"fewer byte counts than offsets",
         {TiffField::Longs(273, {dataAt, dataAt + 38}), TiffField::Long(279, 4)},
         {4, 2},
         {1, 39}},
        {"huge count does not overflow",
         {TiffField::Long(273, dataAt + 20), TiffField::Long(279, 0xFFFFFFFFu)},
         {20},
         {21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrite the single directory with the case's strip fields.
        TiffPage fixture{Sized({TiffField::Short(259, 4)}), {}};
        fixture.fields.insert(fixture.fields.end(), c.strips.begin(), c.strips.end());
        TiffFile withStrips = BuildTiff({fixture});
        // The directory has to end before offset 200. Otherwise the resize below would cut it
        // instead of filling the gap up to the data.
        ASSERT_LE(withStrips.bytes.size(), dataAt);
        withStrips.bytes.resize(dataAt, 0);
        withStrips.bytes.insert(withStrips.bytes.end(), data.begin(), data.end());
        auto page = LoadPage(withStrips);
        const TStripList& strips = page->Strips();
        ASSERT_EQ(strips.Count(), static_cast<int>(c.sizes.size()));
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(strips.Items(static_cast<int>(i))->Size(), c.sizes[i]) << "strip " << i;
            // Strips of size 0 list no first byte, because they have no data to read.
            if (i < c.firstBytes.size()) {
                EXPECT_EQ(strips.Items(static_cast<int>(i))->Data()[0], c.firstBytes[i]);
            }
        }
    }
}

TEST(PageStrips, InlineShortOffsetsKeepTheirFileOrderInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const std::uint32_t at = 100;
        // Two SHORTs fill the 4 bytes of the entry. Converted as one 32-bit number, they would
        // change places in one of the byte orders, and strip 0 would get the offset and size of
        // strip 1.
        TiffPage fixture{Sized({TiffField::Short(259, 4), TiffField::Shorts(273, {at, at + 2}),
                                TiffField::Shorts(279, {2, 3})}),
                         {}};
        TiffFile withStrips = BuildTiff({fixture}, bigEndian);
        ASSERT_LE(withStrips.bytes.size(), at);
        withStrips.bytes.resize(at, 0);
        // A0 and A1 at 100 are the first strip, the three bytes from 102 on the second.
        withStrips.bytes.insert(withStrips.bytes.end(), {0xA0, 0xA1, 0xB0, 0xB1, 0xB2});
        auto page = LoadPage(withStrips);
        ASSERT_EQ(page->Strips().Count(), 2);
        EXPECT_EQ(page->Strips().Items(0)->Size(), 2u);
        EXPECT_EQ(page->Strips().Items(0)->Data()[0], 0xA0);
        EXPECT_EQ(page->Strips().Items(1)->Size(), 3u);
        EXPECT_EQ(page->Strips().Items(1)->Data()[0], 0xB0);
    }
}

TEST(PageStrips, ArraysAtAnOffsetInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        // Three strips need arrays of three values, more than the entry can hold as LONGs, so the
        // entry carries the arrays' offset. The sizes 2, 3 and 1 differ, so mixed-up values would
        // show.
        TiffPage fixture{FaxFields(8, 3), {{1, 1}, {2, 2, 2}, {3}}};
        auto page = LoadPage(fixture, bigEndian);
        ASSERT_EQ(page->Strips().Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const TStripItem& strip = *page->Strips().Items(i);
            EXPECT_EQ(strip.Data()[0], i + 1);
            EXPECT_EQ(strip.Size(), i == 1 ? 3u : i == 0 ? 2u : 1u);
        }
    }
}

// Offsets and byte counts given as BYTE or SHORT arrays, five values each,
// too many to stand in the entry.
TEST(PageStrips, ByteAndShortArraysAtAnOffset) {
    const std::vector<std::vector<std::uint8_t>> data = {
        {1, 1}, {2, 2, 2}, {3}, {4, 4, 4, 4}, {5, 5}};
    for (bool bigEndian : {false, true}) {
        for (std::uint16_t type : {std::uint16_t{1}, std::uint16_t{3}}) {
            SCOPED_TRACE(std::string(bigEndian ? "MM" : "II") + (type == 1 ? ", BYTE" : ", SHORT"));
            // The strips follow the 8-byte header, in order.
            TiffField offsets{273, type, 5, {}, {}}, counts{279, type, 5, {}, {}};
            // The offsets come out as 8, 10, 13, 14 and 18. All are below 256, so they also fit
            // the BYTE type. Five BYTEs take 5 bytes, one more than an entry can hold.
            std::uint32_t at = 8;
            for (const auto& strip : data) {
                offsets.values.push_back(at);
                counts.values.push_back(static_cast<std::uint32_t>(strip.size()));
                at += static_cast<std::uint32_t>(strip.size());
            }
            TiffPage fixture{FaxFields(8, 5), data};
            fixture.fields.push_back(offsets);
            fixture.fields.push_back(counts);
            auto page = LoadPage(fixture, bigEndian);
            ASSERT_EQ(page->Strips().Count(), 5);
            for (int i = 0; i < 5; ++i) {
                const TStripItem& strip = *page->Strips().Items(i);
                ASSERT_EQ(strip.Size(), data[static_cast<std::size_t>(i)].size()) << "strip " << i;
                EXPECT_EQ(strip.Data()[0], i + 1) << "strip " << i;
            }
        }
    }
}

TEST(PageLoading, ShortDataFailsWithTheReadError) {
    auto expectReadError = [](const TiffFile& file, const char* what) {
        try {
            LoadPage(file);
            ADD_FAILURE() << what << ": no failure";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), "Stream-Read-Fehler") << what;
        }
    };
    // 1000 LONGs from offset 8 would need 4000 bytes, far more than this file has. Unlike a
    // resolution or Software value, a strip array that is not whole makes the load fail.
    TiffFile array =
        BuildTiff({TiffPage{{TiffField::Short(259, 4), TiffField::Raw(273, 4, 1000, 8)}, {}}});
    expectReadError(array, "strip offsets past the end");

    TiffFile entries = BuildTiff({TiffPage{FaxFields(8, 8), {}}});
    entries.bytes.resize(entries.directoryOffsets[0] + 2 + 12 * 3);
    expectReadError(entries, "directory cut short");

    TiffFile last = BuildTiff({TiffPage{FaxFields(8, 8), {}}});
    const std::size_t at = last.directoryOffsets[0];
    // The directory's first two bytes hold the entry count, low byte first. Computing the end from
    // them leaves out exactly one byte of the last entry, however many fields the directory has.
    last.bytes.resize(at + 2 + 12 * (last.bytes[at] | last.bytes[at + 1] << 8) - 1);
    expectReadError(last, "last entry one byte short");

    // Two strip offsets in the file's last 7 bytes.
    TiffFile tail = BuildTiff({TiffPage{{TiffField::Short(259, 4), TiffField::Raw(273, 4, 2, 0)},
                                        {std::vector<std::uint8_t>(16, 0)}}});
    // The value of the second entry: 2 bytes of entry count, one entry of 12 bytes, then 8 bytes
    // of tag, type and count. The assertion below checks that this entry really is the strip
    // offsets before it is overwritten.
    const std::size_t offsets = tail.directoryOffsets[0] + 2 + 12 * 1 + 8;
    ASSERT_EQ(tail.bytes[offsets - 8] | tail.bytes[offsets - 7] << 8, 273);
    // Two LONGs need 8 bytes and 7 are left. The offset can be set only now, as it depends on the
    // size of the finished file.
    tail.PutU32(offsets, static_cast<std::uint32_t>(tail.bytes.size() - 7));
    expectReadError(tail, "an array one byte past the end");
}

// Resolution and Software values that the file does not hold are left
// out, as if their tags were missing; the page loads.
TEST(PageLoading, ValuesPastTheEndAreLeftOut) {
    // The offset 0xFFFFFFFF also tests the sum: adding the 8 bytes of a fraction in 32 bits gives
    // 7, which would seem to lie inside the file.
    TiffFile file = BuildTiff({TiffPage{
        Sized({TiffField::Short(259, 4), TiffField::Raw(282, 5, 1, 0x7FFFFFF0u),
               TiffField::Raw(283, 5, 1, 0xFFFFFFFFu), TiffField::Raw(305, 2, 20, 0xFFFFFF00u)}),
        {}}});
    const TTIFFPageInfo info = LoadPage(file)->GetPageInfo();
    EXPECT_EQ(info.XResNumerator, 0u);
    EXPECT_EQ(info.XResDenominator, 0u);
    EXPECT_EQ(info.YResNumerator, 0u);
    EXPECT_EQ(info.Software[0], 0);
}

TEST(PageLoading, LeavesTheStreamOnTheNextDirectoryOffset) {
    TiffFile file = BuildTiff({TiffPage{FaxFields(8, 8), {{1}}}});
    TMemoryStream stream(file.bytes);
    stream.SetPosition(file.directoryOffsets[0]);
    TQORVTIFFGraphic page;
    page.LoadFromStream(stream);
    // Values and strips lie elsewhere in the file, so the page has to return to the end of its
    // entries after reading them. The walk along the chain reads the next link from this position.
    EXPECT_EQ(stream.Position(), file.nextOffsetPositions[0]);
    EXPECT_TRUE(page.IsDecoded()) << "a page loaded by itself decodes at once";
}

TEST(PageOperations, SetBitmapTakesOnlyOneBitBitmaps) {
    auto page = LoadPage(TiffPage{FaxFields(1728, 100), {{1}}});
    TBitmap colour;
    colour.SetSize(10, 10);
    colour.SetPixelFormat(TPixelFormat::pf24bit);
    try {
        // The format is checked before anything changes: after the refusal the width is still 1728
        // and the page still has no image.
        page->SetBitmap(colour);
        ADD_FAILURE() << "24-bit bitmap taken";
    } catch (const EQORVTIFFException& e) {
        EXPECT_EQ(e.ErrorCode(), 15004);
        EXPECT_EQ(e.Message(), "Bitmap must 1 Bit/Pixel");
    }
    EXPECT_EQ(page->GetPageInfo().Width, 1728);
    EXPECT_FALSE(page->IsDecoded());

    // The page needs an image before the next call, because SetBitmap treats a page without one
    // differently and starts from a blank record.
    page->DecodePage();
    TBitmap mono;
    mono.SetPixelFormat(TPixelFormat::pf1bit);
    mono.SetSize(30, 20);
    mono.ScanLine(0)[0] = 0x7F;
    page->SetBitmap(mono);
    TTIFFPageInfo info = page->GetPageInfo();
    EXPECT_EQ(info.Width, 30);
    EXPECT_EQ(info.Height, 20);
    // The resolution becomes 80300/394, about 203.8, in both directions, whatever the directory
    // gave.
    EXPECT_EQ(info.XResNumerator, 80300u);
    EXPECT_EQ(info.XResDenominator, 394u);
    EXPECT_EQ(info.YResNumerator, 80300u);
    EXPECT_EQ(info.YResDenominator, 394u);
    EXPECT_EQ(info.Compression, TCoding::T6) << "a page with an image keeps the rest";
    EXPECT_TRUE(page->IsDecoded());
    EXPECT_EQ(page->GetWidth(), 30);
    EXPECT_EQ(page->GetHeight(), 20);
    EXPECT_EQ(page->Bitmap().ScanLine(0)[0], 0x7F);
}

TEST(PageOperations, SetBitmapOnAPageWithoutImageStartsFromABlankRecord) {
    TQORVTIFFGraphic page;
    TBitmap mono;
    mono.SetPixelFormat(TPixelFormat::pf1bit);
    mono.SetSize(5, 6);
    // Without an image the record is first set to its blank values, which gives fill order 1 and
    // unit 2. Size and resolution are then set from the bitmap, so the vertical value is 80300 and
    // not the 38500 of a blank record.
    page.SetBitmap(mono);
    TTIFFPageInfo info = page.GetPageInfo();
    EXPECT_EQ(info.FillOrder, 1);
    EXPECT_EQ(info.ResolutionUnit, 2);
    EXPECT_EQ(info.Width, 5);
    EXPECT_EQ(info.Height, 6);
    EXPECT_EQ(info.YResNumerator, 80300u);
}

TEST(PageOperations, ResetsGiveABlankPage) {
    TQORVTIFFGraphic page;
    page.ResetPageInfo();
    TTIFFPageInfo info = page.GetPageInfo();
    EXPECT_EQ(info.Compression, TCoding::T4OneDim);
    EXPECT_EQ(info.FillOrder, 1);
    EXPECT_EQ(info.Width, 1728);
    EXPECT_EQ(info.Height, 1);
    EXPECT_EQ(info.XResNumerator, 80300u);
    // 38500/394 is about 97.7, roughly half the horizontal 203.8.
    EXPECT_EQ(info.YResNumerator, 38500u);
    EXPECT_EQ(info.YResDenominator, 394u);
    EXPECT_EQ(page.GetWidth(), 1728);
    EXPECT_EQ(page.Bitmap().PixelFormat(), TPixelFormat::pf1bit);

    page.ResetBitmap();
    EXPECT_EQ(page.GetWidth(), 1);
    EXPECT_EQ(page.GetHeight(), 1);
    EXPECT_EQ(page.Bitmap().PixelFormat(), TPixelFormat::pf1bit);
    // One pixel uses only the top bit of the byte. The other seven bits are padding and are masked
    // out.
    EXPECT_EQ(page.Bitmap().ScanLine(0)[0] & 0x80, 0x80) << "white";
}

TEST(PageOperations, SizeChangesAreRefused) {
    TQORVTIFFGraphic page;
    // Runs the change and answers the code of the exception, or 0 if the change was accepted.
    // Width and height are refused with different codes.
    auto code = [&](auto&& change) {
        try {
            change();
        } catch (const EQORVTIFFException& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { page.SetWidth(5); }), 15020);
    EXPECT_EQ(code([&] { page.SetHeight(5); }), 15016);
}

// The page's colour table and transparency are its bitmap's, and reach the
// GIF frame made of it; decoding the page again starts from a plain bitmap.
TEST(PageOperations, PaletteAndTransparencyAreTheBitmaps) {
    auto page = LoadPage(TiffPage{FaxFields(8, 2), {{0x00, 0x00}}});
    page->DecodePage();
    // Turns a palette into plain triples that can be compared and printed. A null palette gives an
    // empty list, which equals neither of the two tables below.
    auto entries = [](const TPalette& palette) {
        std::vector<std::array<int, 3>> rgb;
        if (palette)
            for (const TPaletteEntry& e : *palette) rgb.push_back({e.peRed, e.peGreen, e.peBlue});
        return rgb;
    };
    using Table = std::vector<std::array<int, 3>>;
    const Table blackWhite{{0, 0, 0}, {255, 255, 255}}, whiteBlack{{255, 255, 255}, {0, 0, 0}};
    EXPECT_EQ(entries(page->GetPalette()), blackWhite);
    EXPECT_FALSE(page->GetTransparent());

    // The palette is shared and constant, so its colours are changed by setting a new one and not
    // by editing entries.
    page->SetPalette(std::make_shared<const std::vector<TPaletteEntry>>(
        std::vector<TPaletteEntry>{{255, 255, 255, 0}, {0, 0, 0, 0}}));
    page->SetTransparent(true);
    EXPECT_EQ(entries(page->GetPalette()), whiteBlack);
    EXPECT_EQ(entries(page->Bitmap().Palette()), whiteBlack);
    EXPECT_TRUE(page->GetTransparent());
    EXPECT_TRUE(page->Bitmap().Transparent());
    EXPECT_TRUE(page->IsDecoded()) << "the image stays";

    // The frame has to take over the swapped order: entry 0 is white and entry 1 black. With a
    // fixed black and white table the picture would come out inverted.
    TGIFImage gif;
    gif.Assign(&page->Bitmap());
    const TGIFLocalColorMap& table = gif.Images().Frame(0).ColorMap();
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table[0].Red, 255);
    EXPECT_EQ(table[1].Red, 0);

    // Decoding builds a new bitmap, so a palette or transparency set earlier is lost and has to be
    // set again.
    page->DecodePage();
    EXPECT_EQ(entries(page->GetPalette()), blackWhite);
    EXPECT_FALSE(page->GetTransparent());
}

// There is no clipboard: loading changes nothing, saving offers nothing.
TEST(PageOperations, ClipboardOperationsDoNothing) {
    auto page = LoadPage(TiffPage{FaxFields(16, 4), {{7, 7}, {9}}});
    page->DecodePage();
    const TTIFFPageInfo info = page->GetPageInfo();
    // The strips are saved before and after, so that a change in the data would show as well as
    // one in the record or the image.
    TMemoryStream strips;
    page->SaveStrips(strips);
    page->LoadFromClipboardFormat(2, 0x1234, page->GetPalette());
    EXPECT_EQ(page->GetPageInfo(), info);
    EXPECT_TRUE(page->IsDecoded());
    EXPECT_EQ(page->GetWidth(), 16);
    TMemoryStream after;
    page->SaveStrips(after);
    EXPECT_EQ(after.Bytes(), strips.Bytes());

    // The three variables start with values other than zero and null, so the checks below prove
    // that the call clears them and does not merely leave them alone.
    TClipboardFormat format = 2;
    TClipboardHandle data = 0x1234;
    TPalette palette = page->GetPalette();
    page->SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(data, 0u);
    EXPECT_EQ(palette, nullptr);
}

TEST(PageOperations, SetPageInfoNotifiesButKeepsTheImage) {
    TQORVTIFFGraphic page;
    std::vector<TPersistent*> senders;
    page.SetPageChangeHandler([&](TPersistent* sender) { senders.push_back(sender); });
    TTIFFPageInfo info;
    info.Compression = static_cast<TCoding>(3);
    info.Width = 99;
    page.SetPageInfo(info);
    EXPECT_EQ(page.GetPageInfo(), info);
    // One call gives one notification, with the page itself as the sender.
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &page);
    // A new record with a width of 99 does not create an image.
    EXPECT_FALSE(page.IsDecoded());
}

TEST(PageOperations, AssignSharesStripsAndCopiesRecordAndImage) {
    auto source = LoadPage(TiffPage{FaxFields(16, 4), {{7, 7}}});
    TQORVTIFFGraphic copy;
    copy.Assign(source.get());
    // The copy refers to the same strip object as its source, not to an equal one.
    EXPECT_EQ(&copy.Image(), &source->Image());
    EXPECT_EQ(copy.GetPageInfo(), source->GetPageInfo());
    EXPECT_FALSE(copy.IsDecoded()) << "the source had no image yet";

    TBitmap mono;
    mono.SetPixelFormat(TPixelFormat::pf1bit);
    mono.SetSize(3, 2);
    source->SetBitmap(mono);
    // The image set on the source after the first Assign does not reach the copy by itself; it
    // takes a second Assign.
    copy.Assign(source.get());
    EXPECT_TRUE(copy.IsDecoded());
    EXPECT_EQ(copy.GetWidth(), 3);

    TBitmap out;
    // A bitmap accepts a page as its source and takes the page's image, here 3 x 2.
    out.Assign(&copy);
    EXPECT_EQ(out.Width(), 3);
    EXPECT_EQ(out.Height(), 2);
}

// Loading again adds the new directory's strips after the page's own and
// takes the new record; a page that shares its strips copies them first.
TEST(PageLoading, LoadingAgainAppendsTheStrips) {
    auto strips = [](TQORVTIFFGraphic& page) {
        TMemoryStream out;
        page.SaveStrips(out);
        return out.Bytes();
    };
    using Bytes = std::vector<std::uint8_t>;
    auto page = LoadPage(TiffPage{FaxFields(8, 8), {{1, 2}, {3}}});
    TQORVTIFFGraphic sharer;
    // From here on both pages use one strip object, so the load below may not add to it in place.
    sharer.Assign(page.get());

    const TiffFile second = BuildTiff({TiffPage{FaxFields(16, 4), {{7}}}});
    TMemoryStream stream(second.bytes);
    stream.SetPosition(second.directoryOffsets.at(0));
    // The page keeps the byte order and the setting not to decode that LoadPage gave it.
    page->LoadFromStream(stream);
    EXPECT_EQ(strips(*page), (Bytes{1, 2, 3, 7}));
    ASSERT_EQ(page->Strips().Count(), 3);
    // Old strips keep the row count they were loaded with. Only the new one gets the 4 rows of the
    // second directory, while the record is replaced as a whole.
    EXPECT_EQ(page->Strips().Items(0)->Rows(), 8u);
    EXPECT_EQ(page->Strips().Items(2)->Rows(), 4u);
    EXPECT_EQ(page->GetPageInfo().Width, 16);
    EXPECT_EQ(strips(sharer), (Bytes{1, 2, 3})) << "the sharing page keeps its strips";

    // Shares the strips again, now four of them, so that adding through LoadStripStream is tested
    // for the same separation as loading a directory.
    sharer.Assign(page.get());
    TMemoryStream more(Bytes{5, 5});
    TTIFFPageInfo info = page->GetPageInfo();
    info.Height = 9;
    page->LoadStripStream(more, info);
    EXPECT_EQ(strips(*page), (Bytes{1, 2, 3, 7, 5, 5}));
    // The new strip takes its rows from the height in the record passed with it.
    EXPECT_EQ(page->Strips().Items(3)->Rows(), 9u);
    EXPECT_EQ(strips(sharer), (Bytes{1, 2, 3, 7}));
}

// A strip stream given to a new page holds the rows of the record it comes
// with, not the 0 rows of the page's empty record: the rows decode.
TEST(PageOperations, StripStreamOfANewPageDecodes) {
    std::string bits;
    for (int row = 0; row < 4; ++row) bits += "001 " + faxtest::W(0) + faxtest::B(8);
    TQORVTIFFGraphic page;
    TMemoryStream in(faxtest::Pack(bits));
    TTIFFPageInfo info;
    info.Compression = TCoding::T6;
    info.FillOrder = 1;
    info.Width = 8;
    info.Height = 4;
    page.LoadStripStream(in, info);
    // Taking in a strip stream does not decode it, whatever the page's setting for loading is, so
    // DecodePage has to follow before the rows can be read.
    EXPECT_FALSE(page.IsDecoded());
    page.DecodePage();
    ASSERT_EQ(page.GetHeight(), 4);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(page.Bitmap().ScanLine(y)[0], 0x00) << y;
}

TEST(PageOperations, StripStreamsRoundTrip) {
    TQORVTIFFGraphic page;
    TMemoryStream in(std::vector<std::uint8_t>{9, 8, 7});
    TTIFFPageInfo info;
    info.Height = 12;
    page.LoadStripStream(in, info);
    // The whole stream becomes a single strip.
    ASSERT_EQ(page.Strips().Count(), 1);
    EXPECT_EQ(page.Strips().Items(0)->Rows(), 12u);
    EXPECT_EQ(page.GetPageInfo().Height, 12);

    auto loaded = LoadPage(TiffPage{FaxFields(8, 8), {{1, 2}, {3}}});
    TMemoryStream out;
    loaded->SaveToStream(out);
    // Saving writes the strip bytes one after another without a header or directory, so the limits
    // between the strips are lost.
    EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
