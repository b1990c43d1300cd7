// Fixture pages built from codes, as real coders write them: each page is
// decoded on both routes (into the bitmap, and into its rows' changing
// elements) and must show what libtiff shows for the same file, and the
// rows the case expects.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fax/CustomDecoder.h"
#include "support/FaxBits.h"
#include "support/LibtiffPages.h"
#include "support/TestSupport.h"
#include "support/TiffBuilder.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

using faxtest::B;
using faxtest::kEOLBits;
using faxtest::W;
using testsupport::TiffField;

namespace {

const std::string V0 = "1 ", VR1 = "011 ", H = "001 ", P = "0001 ";

// A page as rows of 'W' (white) and 'B' (black) in its appearance.
using TRows = std::vector<std::string>;

struct TFixturePage {
    std::uint32_t width = 16, height = 2;
    std::uint32_t compression = 4;
    std::uint32_t t4Options = 0;    // written for compression 3
    std::uint32_t photometric = 0;  // 0: white is zero, 1: black is zero
    std::uint32_t fillOrder = 1;
    std::uint32_t rowsPerStrip = 0;  // 0: the page's height
    std::uint32_t tileWidth = 0;     // 0: the page is stored in strips
    std::uint32_t tileLength = 0;
    std::vector<std::string> strips;  // the bits of each strip, or of each tile
    std::vector<TiffField> fields;    // further entries, or ones that replace the above
};

testsupport::TiffFile BuildFile(const TFixturePage& page) {
    std::vector<TiffField> fields =
        testsupport::FaxFields(page.width, page.height, page.compression);
    auto set = [&](TiffField field) {
        auto at = std::find_if(fields.begin(), fields.end(),
                               [&](const TiffField& f) { return f.tag == field.tag; });
        if (at != fields.end())
            *at = field;
        else
            fields.push_back(field);
    };
    set(TiffField::Short(262, page.photometric));
    set(TiffField::Short(266, page.fillOrder));
    set(TiffField::Long(278, page.rowsPerStrip != 0 ? page.rowsPerStrip : page.height));
    if (page.compression == 3) set(TiffField::Long(292, page.t4Options));
    if (page.tileWidth != 0) {
        set(TiffField::Long(322, page.tileWidth));
        set(TiffField::Long(323, page.tileLength));
    }
    for (const TiffField& field : page.fields) set(field);
    testsupport::TiffPage tiffPage;
    for (const std::string& bits : page.strips) {
        std::vector<std::uint8_t> bytes = faxtest::Pack(bits);
        if (page.fillOrder == 2) ReverseBits(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        tiffPage.strips.push_back(bytes);
    }
    // StripOffsets and StripByteCounts are added last; the rest in tag order.
    std::sort(fields.begin(), fields.end(),
              [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
    tiffPage.fields = fields;
    testsupport::TiffFile file = testsupport::BuildTiff({tiffPage});
    // Tiles: the offsets and byte counts added last become TileOffsets and
    // TileByteCounts, still in tag order.
    if (page.tileWidth != 0)
        for (std::uint16_t i = 0; i < 2; ++i)
            file.PutU16(file.directoryOffsets[0] + 2 + 12 * (fields.size() + i),
                        static_cast<std::uint16_t>(324 + i));
    return file;
}

std::string RowOf(const TBitmap& bitmap, int y) {
    std::string s;
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) s += (row[x / 8] >> (7 - x % 8)) & 1 ? 'W' : 'B';
    return s;
}

// The file's first page as the bitmap shows it; the page's rows as
// changing elements, where that route takes the page, must be the same.
TRows DecodeFirstPage(const std::string& path) {
    TQORVTIFFFile file;
    file.LoadFromFile(path);
    if (file.Count() == 0) return {};
    TPageChanges runs;
    const bool asRuns = file.PageAt(0)->DecodePageChanges(runs);
    const TBitmap& bitmap = file.Pages(0)->Bitmap();
    TRows rows;
    for (int y = 0; y < bitmap.Height(); ++y) rows.push_back(RowOf(bitmap, y));
    if (asRuns) {
        std::vector<std::uint8_t> packed((static_cast<std::size_t>(bitmap.Width()) + 7) / 8);
        for (int y = 0; y < bitmap.Height(); ++y) {
            runs.PackRow(y, packed.data());
            std::string row;
            for (int x = 0; x < bitmap.Width(); ++x)
                row += (packed[x / 8] >> (7 - x % 8)) & 1 ? 'W' : 'B';
            EXPECT_EQ(row, rows[static_cast<std::size_t>(y)]) << "row changes, row " << y;
        }
    }
    return rows;
}

// Checks the file's first page against libtiff's decoding of it.
void ExpectAsLibtiff([[maybe_unused]] const std::string& path, [[maybe_unused]] const TRows& ours) {
#ifdef HAVE_LIBTIFF
    const auto theirs = testsupport::LibtiffPages(path);
    ASSERT_FALSE(theirs.empty());
    ASSERT_EQ(ours.size(), static_cast<std::size_t>(theirs[0].height));
    for (int y = 0; y < theirs[0].height; ++y) {
        std::string row;
        for (int x = 0; x < theirs[0].width; ++x) row += theirs[0].Black(x, y) ? 'B' : 'W';
        EXPECT_EQ(ours[static_cast<std::size_t>(y)], row) << "libtiff, row " << y;
    }
#endif
}

// Builds the page, decodes it, and checks it against libtiff's decoding of
// the same file (unless told not to) and against the expected rows (when
// given).
void CheckPage(const TFixturePage& page, const TRows& expected, const std::string& name,
               bool withLibtiff = true) {
    SCOPED_TRACE(name);
    testsupport::TempDir temp;
    const std::string path = (temp.path() / "page.tif").string();
    testsupport::WriteFileBytes(path, BuildFile(page).bytes);
    const TRows ours = DecodeFirstPage(path);
    if (!expected.empty()) {
        EXPECT_EQ(ours, expected);
    }
    if (withLibtiff) ExpectAsLibtiff(path, ours);
}

// White, then black, then white to the end of the row.
std::string Runs(std::uint32_t white, std::uint32_t black, std::uint32_t width) {
    return std::string(white, 'W') + std::string(black, 'B') +
           std::string(width - white - black, 'W');
}

std::string Inverted(std::string row) {
    for (char& c : row) c = c == 'W' ? 'B' : 'W';
    return row;
}

// Some coders start a row with horizontal mode and two runs of length 0.
// That pair is two changing elements at pixel 0, which the next row's b1
// and b2 find: pass mode there moves a0 to 0, and the next codes refer to
// the black part from pixel 4, so row 1 repeats row 0. A search over the
// reference row's pixels would pass over the black part instead.
TEST(LibtiffFixtures, ZeroLengthRunsOnTheReferenceRowAreChangingElements) {
    for (const std::uint32_t width : {16u, 80u}) {
        const std::string row0 = H + W(0) + B(0) + H + W(4) + B(4) + V0;
        const std::string row1 = P + V0 + V0 + V0;
        for (const std::uint32_t photometric : {0u, 1u}) {
            const std::string plain = Runs(4, 4, width);
            const std::string expected = photometric == 0 ? plain : Inverted(plain);
            TFixturePage t6;
            t6.width = width;
            t6.photometric = photometric;
            t6.strips = {row0 + row1 + kEOLBits + kEOLBits};
            CheckPage(t6, {expected, expected},
                      "T.6, width " + std::to_string(width) + ", photometric " +
                          std::to_string(photometric));
            TFixturePage t4 = t6;
            t4.compression = 3;
            t4.t4Options = 1;
            t4.strips = {kEOLBits + "0 " + row0 + kEOLBits + "0 " + row1 + kEOLBits};
            CheckPage(t4, {expected, expected},
                      "T.4 2D, width " + std::to_string(width) + ", photometric " +
                          std::to_string(photometric));
        }
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// A palette page (PhotometricInterpretation 3) is black where its colour
// map's darker entry is: value 0 is black when entry 1 is the lighter one
// by luminance. Maps that libtiff does not take (a wrong count, data past
// the end, none at all) and maps of two equally light entries leave value
// 0 white, as on a page without one; so does a map on a page that does not
// give its BitsPerSample, which libtiff leaves out.
TEST(LibtiffFixtures, PalettePagesAreBlackWhereTheirColourMapIsDarker) {
    struct TCase {
        const char* name;
        std::vector<TiffField> map;
        bool zeroIsBlack;
        bool libtiffReads;
    };
    const std::uint32_t full = 65535;
    const TCase cases[] = {
        {"0 black, 1 white", {TiffField::Shorts(320, {0, full, 0, full, 0, full})}, true, true},
        {"0 white, 1 black", {TiffField::Shorts(320, {full, 0, full, 0, full, 0})}, false, true},
        {"dark red and lighter green",
         {TiffField::Shorts(320, {40000, 0, 0, 30000, 0, 0})},
         true,
         true},
        {"values of 8 bits", {TiffField::Shorts(320, {0, 255, 0, 255, 0, 255})}, true, true},
        {"as LONG values", {TiffField::Longs(320, {0, full, 0, full, 0, full})}, true, true},
        {"two equal entries", {TiffField::Shorts(320, {700, 700, 0, 0, 9, 9})}, false, true},
        {"three values", {TiffField::Shorts(320, {0, full, 0})}, false, false},
        {"past the end of the file", {TiffField::Raw(320, 3, 6, 0xFFFFFF00u)}, false, false},
        {"no map", {}, false, false},
        {"no BitsPerSample", {TiffField::Shorts(320, {0, full, 0, full, 0, full})}, false, false},
    };
    const std::string plain = Runs(4, 4, 16);
    for (const TCase& c : cases) {
        TFixturePage page;
        page.photometric = 3;
        page.fields = c.map;
        if (std::string_view(c.name) != "no BitsPerSample")
            page.fields.push_back(TiffField::Short(258, 1));
        page.strips = {H + W(4) + B(4) + V0 + V0 + V0 + V0 + kEOLBits + kEOLBits};
        const std::string row = c.zeroIsBlack ? Inverted(plain) : plain;
        CheckPage(page, {row, row}, c.name, c.libtiffReads);
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// A row that opens with horizontal mode and two runs of no pixels has a0
// at 0 and white, so that its next vertical code takes the reference row's
// first element as b1; the searches after it must start within the row's
// elements (a sanitizer build sees a read before them).
TEST(LibtiffFixtures, VerticalCodesAtTheReferenceRowsFirstElement) {
    const std::string row0 = H + W(4) + B(4) + H + W(4) + B(4);
    const std::string row1 = H + W(0) + B(0) + V0 + V0 + V0 + V0;
    const TRows expected = {Runs(4, 4, 8) + Runs(4, 4, 8), Runs(4, 4, 8) + Runs(4, 4, 8)};
    TFixturePage t6;
    t6.strips = {row0 + row1 + kEOLBits + kEOLBits};
    CheckPage(t6, expected, "T.6");
    TFixturePage t4 = t6;
    t4.compression = 3;
    t4.t4Options = 1;
    t4.strips = {kEOLBits + "0 " + row0 + kEOLBits + "0 " + row1 + kEOLBits};
    CheckPage(t4, expected, "T.4 2D");
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// In a one-dimensionally coded row a white run of 0 right before a black
// run of 0 changes nothing, and libtiff leaves that pair out of the row the
// next rows refer to; a white run of make-up codes and a terminating 0 is a
// run like any other. Row 1 of each page is two-dimensional and reads the
// pair's position. White rows after them put the data's end far away, where
// the decoders take other routes.
TEST(LibtiffFixtures, ZeroLengthPairsOfOneDimensionalRowsAreNoChanges) {
    const std::string tag1 = kEOLBits + "1 ", tag0 = kEOLBits + "0 ";
    struct TCase {
        const char* name;
        std::uint32_t width;
        std::string row0, row1;
        TRows expected;
    };
    const TCase cases[] = {
        {"pair at the start of the row, then pass mode",
         16,
         W(0) + B(0) + W(4) + B(4) + W(8),
         P + V0 + V0 + V0,
         {Runs(4, 4, 16), std::string(16, 'W')}},
        {"white run of 64, black run of 0",
         100,
         W(64) + B(0) + W(36),
         V0 + V0,
         {std::string(100, 'W'), Runs(64, 36, 100)}},
    };
    for (const auto& c : cases) {
        for (const std::uint32_t whiteRows : {0u, 30u}) {
            TFixturePage page;
            page.width = c.width;
            page.height = 2 + whiteRows;
            page.compression = 3;
            page.t4Options = 1;
            page.strips = {tag1 + c.row0 + tag0 + c.row1};
            TRows expected = c.expected;
            for (std::uint32_t i = 0; i < whiteRows; ++i) {
                page.strips[0] += tag1 + W(static_cast<int>(c.width));
                expected.push_back(std::string(c.width, 'W'));
            }
            page.strips[0] += kEOLBits;
            CheckPage(page, expected,
                      c.name + std::string(whiteRows != 0 ? ", far from the end" : ""));
        }
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// A fax cut off in transmission: strip 0 claims six rows but its data ends
// after two; strip 1 holds rows 6 to 9. Rows 2 to 5 were never sent and
// show white, as libtiff shows them, and as rows without a strip show. On a
// black-is-zero page they show white too; libtiff fills them with the
// codes' white there, which that page shows as black, so those pages are
// checked against the rows alone.
TEST(LibtiffFixtures, RowsAStripsDataDoesNotReachAreWhite) {
    const std::uint32_t width = 64;
    auto t4Row = [&](int white) { return kEOLBits + W(white) + B(width - white); };
    auto t6Row = [&](int white) { return H + W(white) + B(width - white); };
    const std::string tag1 = kEOLBits + "1 ", copy = kEOLBits + "0 " + V0 + V0;
    struct TCase {
        const char* name;
        std::uint32_t compression, t4Options;
        std::string cut, rest;
        std::vector<int> whites;  // white pixels of each row before the black; -1: all white
    };
    const TCase cases[] = {
        {"T.4 1D",
         3,
         0,
         t4Row(3) + t4Row(9) + kEOLBits,
         t4Row(5) + t4Row(6) + t4Row(7) + t4Row(8) + kEOLBits,
         {3, 9, -1, -1, -1, -1, 5, 6, 7, 8}},
        {"T.4 2D",
         3,
         1,
         tag1 + W(3) + B(61) + copy,
         tag1 + W(5) + B(59) + copy + copy + copy + kEOLBits,
         {3, 3, -1, -1, -1, -1, 5, 5, 5, 5}},
        {"T.6",
         4,
         0,
         t6Row(3) + t6Row(9),
         t6Row(5) + t6Row(6) + t6Row(7) + t6Row(8),
         {3, 9, -1, -1, -1, -1, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        for (const std::uint32_t photometric : {0u, 1u}) {
            TFixturePage page;
            page.width = width;
            page.height = 10;
            page.rowsPerStrip = 6;
            page.compression = c.compression;
            page.t4Options = c.t4Options;
            page.photometric = photometric;
            page.strips = {c.cut, c.rest};
            TRows expected;
            for (const int white : c.whites) {
                if (white < 0) {
                    expected.push_back(std::string(width, 'W'));
                    continue;
                }
                const auto w = static_cast<std::uint32_t>(white);
                const std::string row = Runs(w, width - w, width);
                expected.push_back(photometric == 0 ? row : Inverted(row));
            }
            CheckPage(page, expected,
                      std::string(c.name) + ", photometric " + std::to_string(photometric),
                      photometric == 0);
        }
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// Rows whose codes do not give exactly the width, and rows the data ends
// in, end as libtiff ends them: a black run past the width goes whole; a
// short row is made up with the code's white, after a black run of no
// pixels where a white run came last (which the next row refers to); an
// EOL where a mode code was due gives the rest of the row the current
// colour, the pixels of a pass before it going to the other colour; the
// data ending there does the same on T.6 pages, where an end of block in
// the strip's first row fails the row, and fails a T.4 two-dimensional row
// unless libtiff's window of zeros past the data leaves a bit after its
// EOL.
TEST(LibtiffFixtures, RowsThatMissTheirWidthEndAsLibtiffEndsThem) {
    const std::string tag1 = kEOLBits + "1 ", tag0 = kEOLBits + "0 ", EOFB = kEOLBits + kEOLBits;
    const std::string VR3 = "0000011 ", VL3 = "0000010 ";
    const std::string halves = H + W(4) + B(4) + H + W(4) + B(4);  // ....####....####
    const std::string fifths = H + W(1) + B(5) + H + W(1) + B(5) + H + W(1) + B(5);
    struct TCase {
        const char* name;
        std::uint32_t compression, t4Options, photometric, width;
        std::string bits;
        TRows expected;
    };
    const TCase cases[] = {
        {"T.4 2D: a black run past the width",
         3,
         1,
         0,
         16,
         tag1 + W(10) + B(10) + tag0 + V0 + V0 + kEOLBits,
         {std::string(16, 'W'), Runs(10, 6, 16)}},
        {"T.4 2D: a short row after a white run",
         3,
         1,
         0,
         16,
         tag1 + W(4) + B(4) + W(2) + tag0 + V0 + V0 + V0 + V0 + kEOLBits,
         {Runs(4, 4, 16), "WWWWBBBBWWBBBBBB"}},
        {"T.4 1D, black is zero: a short row",
         3,
         0,
         1,
         16,
         kEOLBits + W(4) + B(4) + kEOLBits + W(4) + B(4) + W(8) + kEOLBits,
         {"BBBBWWWWBBBBBBBB", "BBBBWWWWBBBBBBBB"}},
        {"T.4 1D: a row one pixel short",
         3,
         0,
         0,
         16,
         kEOLBits + W(4) + B(11) + kEOLBits + W(3) + B(12) + kEOLBits,
         {"WWWWBBBBBBBBBBBW", "WWWBBBBBBBBBBBBW"}},
        {"T.6: an EOL in black",
         4,
         0,
         0,
         16,
         halves + V0 + EOFB,
         {"WWWWBBBBWWWWBBBB", "WWWWBBBBBBBBBBBB"}},
        {"T.6: an EOL after a pass",
         4,
         0,
         0,
         16,
         halves + V0 + P + EOFB,
         {"WWWWBBBBWWWWBBBB", "WWWWBBBBWWWWWWWW"}},
        {"T.4 2D: an EOL after white",
         3,
         1,
         0,
         16,
         tag0 + halves + tag0 + H + W(2) + B(2) + V0 + kEOLBits,
         {"WWWWBBBBWWWWBBBB", "WWBBWWWWWWWWBBBB"}},
        {"T.6: an EOL in the strip's first row",
         4,
         0,
         0,
         16,
         H + W(4) + B(4) + EOFB,
         {std::string(16, 'W'), std::string(16, 'W')}},
        {"T.6: the data ends in black",
         4,
         0,
         0,
         16,
         halves + V0,
         {"WWWWBBBBWWWWBBBB", "WWWWBBBBBBBBBBBB"}},
        {"T.6: the data ends right after a 7-bit code",
         4,
         0,
         0,
         18,
         fifths + V0 + V0 + VR3,
         {"WBBBBBWBBBBBWBBBBB", "WBBBBBWWWWWWWWWWWW"}},
        {"T.6: the data ends right after a 7-bit code to the left",
         4,
         0,
         0,
         24,
         H + W(1) + B(5) + H + W(1) + B(5) + H + W(6) + B(6) + V0 + V0 + V0 + V0 + VL3,
         {"WBBBBBWBBBBBWWWWWWBBBBBB", "WBBBBBWBBBBBWWWWWWWWWWWW"}},
        {"T.6: the data ends after a shorter code",
         4,
         0,
         0,
         18,
         fifths + V0 + V0 + VR1,
         {"WBBBBBWBBBBBWBBBBB", "WBBBBBWWBBBBBBBBBB"}},
        {"T.4 2D: the data ends right after a 7-bit code",
         3,
         1,
         0,
         18,
         "0000000 " + tag1 + W(1) + B(5) + W(1) + B(5) + W(1) + B(5) + tag0 + V0 + V0 + VR3,
         {"WBBBBBWBBBBBWBBBBB", std::string(18, 'W')}},
        {"T.4 2D: the data ends right after a 6-bit code",
         3,
         1,
         0,
         18,
         tag1 + W(1) + B(5) + W(1) + B(5) + W(1) + B(5) + tag0 + V0 + V0 + "000011 ",
         {"WBBBBBWBBBBBWBBBBB", std::string(18, 'W')}},
        {"T.4 2D: the data ends in a row",
         3,
         1,
         0,
         16,
         tag0 + halves + tag0 + V0 + V0 + V0,
         {"WWWWBBBBWWWWBBBB", std::string(16, 'W')}},
        {"T.4 2D: the data ends after a horizontal mode's short code",
         3,
         1,
         0,
         16,
         tag0 + halves + tag0 + H + W(2) + B(2) + V0,
         {"WWWWBBBBWWWWBBBB", "WWBBWWWWWWWWBBBB"}},
    };
    for (const auto& c : cases) {
        TFixturePage page;
        page.width = c.width;
        page.compression = c.compression;
        page.t4Options = c.t4Options;
        page.photometric = c.photometric;
        page.strips = {c.bits};
        CheckPage(page, c.expected, c.name);
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// A strip's data is read as far as its rows could reach at 8 bits a pixel
// and 64 bytes a row: a row whose codes end at the last byte of that reach
// is decoded, as libtiff decodes it; of codes that end a byte later, the
// last byte is not read, and the row's black run is lost.
TEST(LibtiffFixtures, StripDataIsReadUpToWhatItsRowsCouldReach) {
    const std::uint32_t width = 16;
    const std::size_t reachBits = (width + 64) * 8;
    const std::string codes = kEOLBits + W(4) + B(12);
    const auto bits = [](const std::string& s) {
        return static_cast<std::size_t>(std::count(s.begin(), s.end(), '0') +
                                        std::count(s.begin(), s.end(), '1'));
    };
    for (const std::size_t end : {reachBits, reachBits + 8}) {
        TFixturePage page;
        page.width = width;
        page.height = 1;
        page.compression = 3;
        page.strips = {std::string(end - bits(codes), '0') + codes};
        const bool reached = end == reachBits;
        CheckPage(page, {reached ? Runs(4, 12, width) : std::string(width, 'W')},
                  "codes ending at bit " + std::to_string(end), reached);
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// Before a row's first vertical or horizontal mode, libtiff takes b1 as
// the element after the last pass's b2, without searching: where that
// element is a0 itself (a reference run of no pixels right after b2), the
// next code refers to it. Row 0 starts with two pairs of runs of no pixels.
TEST(LibtiffFixtures, PassesBeforeTheFirstRunTakeTheNextElementAsB1) {
    TFixturePage page;
    page.strips = {H + W(0) + B(0) + H + W(0) + B(0) + H + W(4) + B(4) + V0 + P + V0 + V0 + V0 +
                   kEOLBits + kEOLBits};
    CheckPage(page, {Runs(4, 4, 16), Runs(0, 8, 16)}, "T.6");
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// The mode that gives a row its first run after passes: the next b1
// searches go on from the elements the passes reached, for the colour
// that mode leaves. Row 0 has changes every two pixels, so that a search
// from the wrong element or for the wrong colour takes another run.
TEST(LibtiffFixtures, SearchesAfterARowsFirstRunGoOnFromThePasses) {
    const std::string VL1 = "010 ";
    const std::string stripes =
        H + W(2) + B(2) + H + W(2) + B(2) + H + W(2) + B(2) + H + W(2) + B(2);
    struct TCase {
        const char* name;
        std::string row0, row1;
        TRows expected;
    };
    const std::vector<TCase> cases = {
        {"a pass, then vertical codes",
         stripes,
         P + V0 + V0 + V0 + V0 + V0 + V0,
         {"WWBBWWBBWWBBWWBB", "WWWWWWBBWWBBWWBB"}},
        {"two passes, then a vertical code left of b1",
         stripes,
         P + P + VL1 + V0 + V0 + V0,
         {"WWBBWWBBWWBBWWBB", "WWWWWWWWWBBBWWBB"}},
        {"a pass, then horizontal mode",
         stripes,
         P + H + W(1) + B(1) + V0 + V0 + V0 + V0,
         {"WWBBWWBBWWBBWWBB", "WWWWWBWWWWBBWWBB"}},
        {"a pass onto a reference run of no pixels",
         H + W(0) + B(0) + H + W(0) + B(0) + H + W(4) + B(4) + V0,
         P + V0 + V0 + V0,
         {Runs(4, 4, 16), Runs(0, 8, 16)}},
    };
    for (const TCase& c : cases) {
        TFixturePage t6;
        t6.strips = {c.row0 + c.row1 + kEOLBits + kEOLBits};
        CheckPage(t6, c.expected, std::string("T.6: ") + c.name);
        TFixturePage t4 = t6;
        t4.compression = 3;
        t4.t4Options = 1;
        t4.strips = {kEOLBits + "0 " + c.row0 + kEOLBits + "0 " + c.row1 + kEOLBits};
        CheckPage(t4, c.expected, std::string("T.4 2D: ") + c.name);
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// T4Options bit 0 set means two-dimensional coding, also with the
// uncompressed-mode (2), fill-bit (4) or further bits set. Decoded as
// one-dimensional, the tag bits and mode codes give garbage.
TEST(LibtiffFixtures, T4OptionsBitZeroMeansTwoDimensional) {
    const std::string rows = kEOLBits + "1 " + W(3) + B(5) + W(8) + kEOLBits + "0 " + V0 + VR1 +
                             V0 + kEOLBits + "0 " + V0 + V0 + V0 + kEOLBits;
    for (const std::uint32_t options : {1u, 3u, 5u, 7u, 9u, 13u}) {
        TFixturePage page;
        page.height = 3;
        page.compression = 3;
        page.t4Options = options;
        // Fill bits: each EOL ends on a byte boundary.
        page.strips = {options & 4 ? "0000 " + rows : rows};
        CheckPage(page, {Runs(3, 5, 16), Runs(3, 6, 16), Runs(3, 6, 16)},
                  "T4Options " + std::to_string(options));
    }
    // The project's hostile fixtures of T4Options 0 to 8 and 4294967295,
    // two-dimensionally coded where bit 0 is set.
    const auto dir = std::filesystem::path(FAX2GIF_SOURCE_DIR) / "tests" / "hostile";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("t4options-", 0) != 0 || name.find("missing") != std::string::npos) continue;
        SCOPED_TRACE(name);
        ExpectAsLibtiff(entry.path().string(), DecodeFirstPage(entry.path().string()));
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// Compression 2 (CCITT modified Huffman): the one-dimensional code without
// EOLs, each row from a byte boundary, in either fill order and
// photometric interpretation. Rows of random runs, some starting black,
// some with make-up and extended make-up codes.
TEST(LibtiffFixtures, CompressionTwoDecodesItsByteAlignedRows) {
    std::mt19937 random(2);
    for (const std::uint32_t width : {100u, 1727u, 2600u}) {
        const std::uint32_t height = 20;
        TRows image;
        std::vector<std::string> rowBits;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::string row, bits;
            for (int colour = 0; row.size() < width; colour ^= 1) {
                const auto longest = static_cast<std::uint32_t>(width - row.size());
                auto run = static_cast<std::uint32_t>(random() % (y % 4 == 0 ? 2100 : 40));
                if (colour == 0 && row.empty() && y % 3 == 1) run = 0;  // starts black
                run = std::min(run, longest);
                row += std::string(run, colour == 0 ? 'W' : 'B');
                bits += colour == 0 ? W(static_cast<int>(run)) : B(static_cast<int>(run));
            }
            image.push_back(row);
            // Fill bits up to the byte boundary.
            std::size_t n = 0;
            for (char c : bits) n += c == '0' || c == '1';
            rowBits.push_back(bits + std::string((8 - n % 8) % 8, '0'));
        }
        for (const std::uint32_t rowsPerStrip : {height, 8u}) {
            for (const std::uint32_t fillOrder : {1u, 2u}) {
                for (const std::uint32_t photometric : {0u, 1u}) {
                    TFixturePage page;
                    page.width = width;
                    page.height = height;
                    page.compression = 2;
                    page.fillOrder = fillOrder;
                    page.photometric = photometric;
                    page.rowsPerStrip = rowsPerStrip;
                    for (std::uint32_t y = 0; y < height; ++y) {
                        if (y % rowsPerStrip == 0) page.strips.emplace_back();
                        page.strips.back() += rowBits[y];
                    }
                    TRows expected = image;
                    if (photometric == 1)
                        for (auto& row : expected) row = Inverted(row);
                    CheckPage(page, expected,
                              "width " + std::to_string(width) + ", " +
                                  std::to_string(rowsPerStrip) + " rows a strip, fill order " +
                                  std::to_string(fillOrder) + ", photometric " +
                                  std::to_string(photometric));
                }
            }
        }
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

// The codes of a tile: black columns at the given pixels (ascending) in
// every one of its rows; the first row in horizontal mode, the others the
// same as the row above.
std::string ColumnTile(const std::vector<std::uint32_t>& columns, std::uint32_t rows) {
    std::string bits;
    std::uint32_t a0 = 0;
    for (std::uint32_t x : columns) {
        bits += H + W(x - a0) + B(1);
        a0 = x + 1;
    }
    bits += V0;
    for (std::uint32_t y = 1; y < rows; ++y)
        for (std::size_t i = 0; i < 2 * columns.size() + 1; ++i) bits += V0;
    return bits + kEOLBits + kEOLBits;
}

// A 20 x 6 page in four tiles of 12 x 4, a width that is no multiple of 8:
// left to right, then top to bottom, and clipped at the right and bottom
// edges (the column at 9 of the right-hand tiles lies past the page's
// edge). The last tile's data ends after one row: its other rows are white.
TEST(LibtiffFixtures, TilesArePlacedInOrderAndClippedAtThePageEdges) {
    for (const std::uint32_t fillOrder : {1u, 2u}) {
        TFixturePage tiled;
        tiled.width = 20;
        tiled.height = 6;
        tiled.fillOrder = fillOrder;
        tiled.tileWidth = 12;
        tiled.tileLength = 4;
        tiled.strips = {ColumnTile({3}, 4), ColumnTile({2, 9}, 4), ColumnTile({0, 11}, 4),
                        ColumnTile({0, 9}, 1)};
        const std::string top = Runs(3, 1, 12) + Runs(2, 1, 8);
        const std::string bottom = "BWWWWWWWWWWBBWWWWWWW";
        const std::string lastTileCut = "BWWWWWWWWWWBWWWWWWWW";
        CheckPage(tiled, {top, top, top, top, bottom, lastTileCut},
                  "fill order " + std::to_string(fillOrder));
    }
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: checked against the expected rows only";
#endif
}

}  // namespace
