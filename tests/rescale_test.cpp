// Shrinking pages for the small set: placement and black-wins shrinking of
// RescalePage, the record it leaves, and the scaled pass's sizes and
// resolutions.

#include <fax2gif/fax2gif.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include "driver/Conversion.h"
#include "driver/PageRescaling.h"
#include "platform/Exceptions.h"
#include "platform/PageChanges.h"
#include "platform/Streams.h"
#include "support/Differences.h"
#include "support/FaxBits.h"
#include "support/TestSupport.h"
#include "support/TiffBuilder.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace {

using testsupport::BuildTiff;
using testsupport::FaxFields;
using testsupport::FaxPage;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::TiffField;
using testsupport::TiffPage;
using testsupport::WriteFileBytes;

// Bitmaps drawn bit by bit are put into pages, shrunk, and read back pixel by pixel. The tests of
// the passes build TIFF files in memory and run the conversions with sinks that record what they
// are handed. Where no numbers are given, two ways to one result are compared: row changes against
// bitmaps, and both passes together against each alone. In the 1-bit bitmaps a cleared bit is
// black and the top bit of a byte is its leftmost pixel; the drawing and reading helpers rely on
// this and check no bounds.
bool Black(const TBitmap& b, int x, int y) {
    return !((b.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1);
}

// Clears one bit and leaves its neighbours: x = 10 is in byte 1 with mask 0x80 >> 2 = 0x20. The
// bitmap must be 1-bit and x and y inside it.
void SetBlack(TBitmap& b, int x, int y) {
    b.ScanLine(y)[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
}

// Draws nothing itself and relies on a freshly sized bitmap being white. The frame test depends on
// that, as it accepts no black off the frame.
std::unique_ptr<TBitmap> WhiteBitmap(int width, int height) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(TPixelFormat::pf1bit);
    b->SetSize(width, height);
    return b;
}

// A page holding `bitmap` as its decoded image.
std::unique_ptr<TQORVTIFFGraphic> PageWith(const TBitmap& bitmap) {
    // Callers pass temporaries such as *WhiteBitmap(80, 40), which are gone after the call, so
    // this relies on the page not referring to the bitmap afterwards.
    auto page = std::make_unique<TQORVTIFFGraphic>();
    page->SetBitmap(bitmap);
    return page;
}

// Stops at the width, so the unused bits at the end of a row do not count.
int CountBlack(const TBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += Black(b, x, y);
    return n;
}

// A page with a one-pixel frame: where the frame lands shows placement.
TEST(RescalePage, SmallerPagesAreCentredAtFullSize) {
    struct Case {
        int sw, sh, tw, th;
        int x, y, w, h;  // expected frame rectangle in the result
    };
    // Each direction is treated on its own: a side that fits keeps its size and gets half the
    // spare room before it, rounded down. 100 into 151 leaves 51 and starts at 25; 10 into 13
    // leaves 3 and starts at 1; 10 into 11 leaves 1 and starts at 0.
    const Case cases[] = {
        {100, 100, 151, 120, 25, 10, 100, 100},  // both directions centred
        {300, 100, 200, 150, 0, 25, 200, 100},   // shrunk across, centred down
        {40, 30, 40, 30, 0, 0, 40, 30},          // same size
        {10, 10, 13, 11, 1, 0, 10, 10},          // odd margins go right and down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " into " +
                     std::to_string(c.tw) + "x" + std::to_string(c.th));
        auto image = WhiteBitmap(c.sw, c.sh);
        TBitmap& source = *image;
        for (int x = 0; x < c.sw; ++x) SetBlack(source, x, 0), SetBlack(source, x, c.sh - 1);
        for (int y = 0; y < c.sh; ++y) SetBlack(source, 0, y), SetBlack(source, c.sw - 1, y);
        auto page = PageWith(source);
        // The 0 is the resolution for the page's record, which this test does not look at.
        RescalePage(*page, 0, static_cast<std::uint16_t>(c.tw), static_cast<std::uint16_t>(c.th));
        const TBitmap& out = page->Bitmap();
        ASSERT_EQ(out.Width(), c.tw);
        ASSERT_EQ(out.Height(), c.th);
        EXPECT_EQ(out.PixelFormat(), TPixelFormat::pf1bit);
        for (int y = 0; y < c.th; ++y)
            for (int x = 0; x < c.tw; ++x) {
                bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                // The frame stays one pixel wide when 300 columns shrink to 200: result column 0
                // covers source column 0 alone, and column 199 covers 298 and 299, so it takes in
                // the frame's right side.
                bool onFrame =
                    inside && (x == c.x || x == c.x + c.w - 1 || y == c.y || y == c.y + c.h - 1);
                ASSERT_EQ(Black(out, x, y), onFrame) << "at " << x << "," << y;
            }
    }
}

TEST(RescalePage, EqualSizeCopiesPixelForPixel) {
    auto image = WhiteBitmap(77, 33);
    TBitmap& source = *image;
    // A fixed seed gives the same picture in every run. The width of 77 leaves five pixels in the
    // last byte of a row, so the end of a row is tested too.
    std::mt19937 random(7);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 77; ++x)
            if (random() & 1) SetBlack(source, x, y);
    auto page = PageWith(source);
    RescalePage(*page, 0, 77, 33);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 77; ++x) ASSERT_EQ(Black(page->Bitmap(), x, y), Black(source, x, y));
}

TEST(RescalePage, OnePixelLinesSurviveShrinking) {
    auto image = WhiteBitmap(1728, 2200);
    TBitmap& source = *image;
    for (int x = 0; x < 1728; ++x) SetBlack(source, x, 1001);
    for (int y = 0; y < 2200; ++y) SetBlack(source, 999, y);
    auto page = PageWith(source);
    // 1728 to 216 and 2200 to 275 are both one eighth, so each result pixel stands for 8 by 8
    // source pixels, of which a line blackens only one row or column.
    RescalePage(*page, 26, 216, 275);
    const TBitmap& out = page->Bitmap();
    ASSERT_EQ(out.Width(), 216);
    ASSERT_EQ(out.Height(), 275);
    // Row 1001 lands in 1001 / 8 = 125 and column 999 in 999 / 8 = 124, both rounded down.
    const int row = 1001 * 275 / 2200, column = 999 * 216 / 1728;
    for (int x = 0; x < 216; ++x) EXPECT_TRUE(Black(out, x, row)) << x;
    for (int y = 0; y < 275; ++y) EXPECT_TRUE(Black(out, column, y)) << y;
    // The two lines share the pixel where they cross, hence the minus one: 490 black pixels.
    EXPECT_EQ(CountBlack(out), 216 + 275 - 1) << "no black pixel without a black source";
}

TEST(RescalePage, RecordDescribesTheNewPage) {
    struct Case {
        std::uint16_t resolution;
        std::uint32_t numerator, denominator;
    };
    // 25 and 26 go into the record over a denominator of 1, while 0 is replaced by 80300/394,
    // about 203.8. FirstPageWithoutUsableResolutionGivesZero builds on that replacement, as the
    // next page reads it.
    const Case cases[] = {{25, 25, 1}, {0, 80300, 394}, {26, 26, 1}};
    for (const Case& c : cases) {
        auto page = PageWith(*WhiteBitmap(80, 40));
        std::vector<TPersistent*> notified;
        // Set only after PageWith has filled the page, so that nothing reported while setting it
        // up is counted. The rescaling changes image, size and record but may notify only once.
        page->SetPageChangeHandler([&](TPersistent* sender) { notified.push_back(sender); });
        RescalePage(*page, c.resolution, 10, 5);
        TTIFFPageInfo info = page->GetPageInfo();
        EXPECT_EQ(info.Compression, TCoding::T6);
        EXPECT_EQ(info.Width, 10);
        EXPECT_EQ(info.Height, 5);
        EXPECT_EQ(info.XResNumerator, c.numerator) << c.resolution;
        EXPECT_EQ(info.XResDenominator, c.denominator);
        EXPECT_EQ(info.YResNumerator, c.numerator);
        EXPECT_EQ(info.YResDenominator, c.denominator);
        EXPECT_TRUE(page->IsDecoded());
        EXPECT_EQ(notified.size(), 1u);
    }
}

TEST(RescalePage, ZeroTargetsLeaveAnEmptyOneBitImage) {
    // One zero side is enough to empty the bitmap, yet the page still reports both sizes asked
    // for: {0, 5} gives width 0 and height 5 although there are no pixels.
    const std::pair<int, int> targets[] = {{0, 0}, {0, 5}, {5, 0}};
    for (auto [tw, th] : targets) {
        auto page = PageWith(*WhiteBitmap(3, 3));
        RescalePage(*page, 0, static_cast<std::uint16_t>(tw), static_cast<std::uint16_t>(th));
        EXPECT_TRUE(page->Bitmap().Empty());
        EXPECT_EQ(page->Bitmap().PixelFormat(), TPixelFormat::pf1bit);
        EXPECT_EQ(page->GetWidth(), tw);
        EXPECT_EQ(page->GetHeight(), th);
    }
}

// A page of random rows held as changing elements: runs mostly short as in
// text, some long, some of no length, rows of one colour, rows whose first
// change is at column 0.
TPageChanges RandomChanges(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    TPageChanges page;
    page.Start(width, height, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::vector<std::int32_t> changes;
    for (int y = 0; y < height; ++y) {
        changes.clear();
        if (random() % 5 != 0) {
            for (std::int64_t x = random() % 8 == 0 ? 0 : random() % 40; x < width;) {
                changes.push_back(static_cast<std::int32_t>(x));
                const unsigned kind = random() % 16;
                x += kind == 0 ? 0 : kind == 1 ? 100 + random() % 600 : 1 + random() % 12;
            }
        }
        page.AddRow(static_cast<int>(random() & 1), changes.data(),
                    changes.data() + changes.size());
    }
    return page;
}

// The first pixel at which two bitmaps of the same size differ, as "x,y",
// or "" when none does.
std::string FirstDifference(const TBitmap& a, const TBitmap& b) {
    // Goes by the size of a alone, so b must be at least as large. Rows are searched from the top,
    // each from the left.
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (Black(a, x, y) != Black(b, x, y))
                return std::to_string(x) + "," + std::to_string(y);
    return "";
}

TEST(ShrinkPage, ChangesGiveWhatTheirBitmapGivesThroughTheCanvas) {
    struct Case {
        int sw, sh, tw, th;
    };
    // 97 rows into 12 give groups of eight, with the last one covering rows 88 to 96. 1000 columns
    // into 999 leave just the last result column with two source columns, 998 and 999. The targets
    // of 1 put a whole row or column of the page into one pixel.
    const Case cases[] = {
        {1728, 400, 216, 50},  // the small set's scale
        {1728, 97, 216, 12},   // rows that do not share out evenly
        {100, 61, 13, 8},     {1000, 30, 999, 7}, {130, 64, 64, 1},
        {70, 9, 1, 9},        {200, 50, 200, 50},  // same size
        {120, 40, 150, 45},                        // centred both ways
        {300, 35, 77, 40},                         // shrunk across, centred down
        {64, 300, 70, 37},                         // centred across, shrunk down
    };
    for (const Case& c : cases) {
        for (unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " into " +
                         std::to_string(c.tw) + "x" + std::to_string(c.th) + ", seed " +
                         std::to_string(seed));
            const TPageChanges rows = RandomChanges(c.sw, c.sh, seed);
            auto bitmap = WhiteBitmap(c.sw, c.sh);
            // Filling the bitmap from the same rows makes both calls start from one picture, so a
            // difference can only come from the way it is shrunk.
            for (int y = 0; y < c.sh; ++y) rows.PackRow(y, bitmap->ScanLine(y));
            TBitmap fromRows, fromBitmap;
            ShrinkPage(rows, static_cast<std::uint16_t>(c.tw), static_cast<std::uint16_t>(c.th),
                       fromRows);
            ShrinkPage(*bitmap, static_cast<std::uint16_t>(c.tw), static_cast<std::uint16_t>(c.th),
                       fromBitmap);
            ASSERT_EQ(fromRows.Width(), c.tw);
            ASSERT_EQ(fromRows.Height(), c.th);
            EXPECT_EQ(FirstDifference(fromRows, fromBitmap), "");
            // Two white results would agree without showing anything, so some black has to
            // survive.
            EXPECT_GT(CountBlack(fromRows), 0);
        }
    }
}

// Sizes the scaled pass gives the small pages and the records it leaves:
// page 0's resolution is read again for every page, after rescaling page 0
// has rewritten it.
struct ScaledRun {
    std::vector<std::pair<int, int>> sizes;
    std::vector<TTIFFPageInfo> records;
    std::vector<bool> released;  // earlier pages' bitmaps gone when a page is written
};

ScaledRun RunScaled(const std::vector<TiffPage>& pages,
                    const std::vector<std::pair<int, int>>& images) {
    TMemoryStream stream(BuildTiff(pages).bytes);
    TQORVTIFFFile file;
    file.LoadFromStream(stream);
    // Each page gets an image of the given size in place of its decoding;
    // its record keeps the resolution read from the file.
    for (std::size_t i = 0; i < images.size(); ++i) {
        TQORVTIFFGraphic& page = *file.Pages(static_cast<int>(i));
        // Read before SetBitmap, which gives the page a new record. Only the four resolution
        // fields are put back afterwards, so width and height stay those of the new image. There
        // must be no more images than pages in the file.
        TTIFFPageInfo loaded = page.GetPageInfo();
        page.SetBitmap(*WhiteBitmap(images[i].first, images[i].second));
        TTIFFPageInfo info = page.GetPageInfo();
        info.XResNumerator = loaded.XResNumerator;
        info.XResDenominator = loaded.XResDenominator;
        info.YResNumerator = loaded.YResNumerator;
        info.YResDenominator = loaded.YResDenominator;
        page.SetPageInfo(info);
    }
    ScaledRun run;
    int index = 0;
    ConvertPagesScaled(file, "out.gif", kSmallScale,
                       [&](const TPersistent& page, const std::string&) {
                           // Casting to a reference throws if the pass hands over anything but a
                           // bitmap, so the test fails instead of recording a wrong size.
                           const auto& bitmap = dynamic_cast<const TBitmap&>(page);
                           run.sizes.emplace_back(bitmap.Width(), bitmap.Height());
                           bool released = true;
                           // index counts the pages handed over so far, so this looks at the
                           // earlier ones only. A released page reports a width of 1, as
                           // ReleasesEachPageOnceWritten shows. For small images 0 or 1 pixel wide
                           // the test would prove nothing, and TinyPagesGiveEmptySmallImages does
                           // not use it.
                           for (int i = 0; i < index; ++i)
                               released &= file.Pages(i)->GetWidth() <= 1;
                           run.released.push_back(released);
                           ++index;
                       });
    // Read after the pass has ended, because the tests want the records as rewritten, not as
    // loaded.
    for (int i = 0; i < file.Count(); ++i) run.records.push_back(file.Pages(i)->GetPageInfo());
    return run;
}

TEST(ScaledPass, SmallSizesRoundToNearest) {
    std::vector<TiffPage> pages(3, FaxPage(1728, 2200));
    // 1145 / 8 = 143.125 gives 143 and 1148 / 8 = 143.5 gives 144. All three pages say 2200 rows
    // in the file, so the sizes must come from the image a page holds.
    ScaledRun run = RunScaled(pages, {{1728, 2200}, {1728, 1145}, {1728, 1148}});
    EXPECT_EQ(run.sizes, (std::vector<std::pair<int, int>>{{216, 275}, {216, 143}, {216, 144}}));
    EXPECT_EQ(run.released, (std::vector<bool>{true, true, true}));
}

TEST(ScaledPass, ResolutionsFollowPageZerosRewrittenRecord) {
    std::vector<TiffPage> pages(3, FaxPage(1728, 2200));
    ScaledRun run = RunScaled(pages, {{1728, 2200}, {1728, 2200}, {1728, 2200}});
    ASSERT_EQ(run.records.size(), 3u);
    // 26 is what 204 gives at one eighth, 25.5 rounded up. From then on page 0's record says 26,
    // and 26 / 8 = 3.25 gives 3 for the two pages after it, whatever their own records say.
    const std::uint32_t expected[] = {26, 3, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run.records[i].XResNumerator, expected[i]) << "page " << i;
        EXPECT_EQ(run.records[i].XResDenominator, 1u);
        EXPECT_EQ(run.records[i].YResNumerator, expected[i]);
        EXPECT_EQ(run.records[i].YResDenominator, 1u);
        EXPECT_EQ(run.records[i].Compression, TCoding::T6);
    }
}

// Resolution 0 leaves page 0 at 80300/394, which page 1 then reads as 203.
TEST(ScaledPass, FirstPageWithoutUsableResolutionGivesZero) {
    // Compression, width and height only, with no resolution field. The single byte of strip data
    // does not matter, since RunScaled puts an image in its place.
    TiffPage noResolution{
        {TiffField::Short(259, 4), TiffField::Long(256, 64), TiffField::Long(257, 64)}, {{1}}};
    TiffPage zeroDenominator{FaxFields(64, 64), {{1}}};
    // Replaces the field by position, so the horizontal resolution, tag 282, must stay sixth in
    // what FaxFields returns. A denominator of 0 has to count as no resolution instead of being
    // divided by.
    zeroDenominator.fields[5] = TiffField::Rational(282, 204, 0);
    for (const TiffPage& first : {noResolution, zeroDenominator}) {
        ScaledRun run = RunScaled({first, FaxPage(64, 64)}, {{64, 64}, {64, 64}});
        ASSERT_EQ(run.records.size(), 2u);
        EXPECT_EQ(run.records[0].XResNumerator, 80300u);
        EXPECT_EQ(run.records[0].XResDenominator, 394u);
        // 80300 / 394 is cut to 203, and 203 / 8 = 25.375 gives 25. Rounding it to 204 first would
        // give 26.
        EXPECT_EQ(run.records[1].XResNumerator, 25u);
        EXPECT_EQ(run.records[1].XResDenominator, 1u);
        EXPECT_EQ(run.sizes, (std::vector<std::pair<int, int>>{{8, 8}, {8, 8}}));
    }
}

// No side of a small image is below 1 pixel, however small the page.
TEST(ScaledPass, TinyPagesGiveSmallImagesOfAtLeastOnePixel) {
    ScaledRun run = RunScaled({FaxPage(3, 3), FaxPage(4, 3), FaxPage(1728, 1), FaxPage(1, 100)},
                              {{3, 3}, {4, 3}, {1728, 1}, {1, 100}});
    EXPECT_EQ(run.sizes, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {216, 1}, {1, 13}}));
}

// What a pass hands its sink, page by page: size and pixels; with the page
// records the pass leaves.
struct TPassResult {
    std::vector<std::vector<std::uint8_t>> images;
    std::vector<TTIFFPageInfo> records;
    // The default comparison goes member by member, so the page record must be comparable too.
    bool operator==(const TPassResult&) const = default;
};

// Brings bitmaps and row changes to one form, so that results can be compared whichever kind a
// pass hands over: two bytes for the size, then one byte per pixel, 1 for white. Any other type
// makes the second cast throw.
std::vector<std::uint8_t> PixelsOf(const TPersistent& image) {
    std::vector<std::uint8_t> pixels;
    auto add = [&](int width, int height, auto bit) {
        // Keeps the low byte of each size, so 1728 is stored as 192. The length of the vector, 2 +
        // width * height, tells images of different areas apart.
        pixels.push_back(static_cast<std::uint8_t>(width));
        pixels.push_back(static_cast<std::uint8_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint8_t>(bit(x, y)));
    };
    if (auto* bitmap = dynamic_cast<const TBitmap*>(&image)) {
        add(bitmap->Width(), bitmap->Height(), [&](int x, int y) { return !Black(*bitmap, x, y); });
    } else {
        const auto& rows = dynamic_cast<const TPageChanges&>(image);
        std::vector<std::uint8_t> row((static_cast<std::size_t>(rows.Width()) + 7) / 8);
        // The row now held unpacked in the buffer; -1 matches none. As add goes through the pixels
        // row by row, each row is unpacked once and not once per pixel.
        int packed = -1;
        add(rows.Width(), rows.Height(), [&](int x, int y) {
            if (y != packed) rows.PackRow(packed = y, row.data());
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        });
    }
    return pixels;
}

// The scaled pass alone over the file: the pages decoded as the pass
// decodes them, or decoded to bitmaps first.
TPassResult ScaledPassOf(const std::vector<std::uint8_t>& tiff, bool decodedFirst) {
    TMemoryStream stream(tiff);
    TQORVTIFFFile file;
    file.LoadFromStream(stream);
    // Pages is called for its effect alone: it decodes each page to a bitmap before the pass can
    // choose another form.
    if (decodedFirst)
        for (int i = 0; i < file.Count(); ++i) file.Pages(i);
    TPassResult result;
    ConvertPagesScaled(file, "out.gif", kSmallScale,
                       [&](const TPersistent& image, const std::string&) {
                           result.images.push_back(PixelsOf(image));
                       });
    for (int i = 0; i < file.Count(); ++i) result.records.push_back(file.Pages(i)->GetPageInfo());
    return result;
}

std::vector<std::vector<std::uint8_t>> FullSizePassOf(const std::vector<std::uint8_t>& tiff) {
    TQORVTIFFFile file;
    file.LoadFromBytes(std::make_shared<const std::vector<std::uint8_t>>(tiff));
    std::vector<std::vector<std::uint8_t>> images;
    ConvertPages(file, "out.gif", [&](const TPersistent& image, const std::string&) {
        images.push_back(PixelsOf(image));
    });
    return images;
}

// What both passes, as the program runs them, hand their sinks. lastPage is
// called once the full-size pass has handed over its last page.
struct TBothPasses {
    std::vector<std::vector<std::uint8_t>> full, small;
};
TBothPasses BothPassesOf(const TTIFFBytes& input, const std::function<void()>& lastPage = {}) {
    TBothPasses result;
    int pages = 0;
    {
        // Loaded only to count the pages and gone before the passes start, so they share nothing
        // with it but the input bytes.
        TQORVTIFFFile file;
        file.LoadFromBytes(input);
        pages = file.Count();
    }
    ConvertBothPasses(
        input, "out.gif",
        [&](const TPersistent& image, const std::string&) {
            result.full.push_back(PixelsOf(image));
            // Called inside the sink, after the last image has been copied to pixels, so whatever
            // lastPage does to the input cannot change what was recorded. An empty function is
            // skipped.
            if (static_cast<int>(result.full.size()) == pages && lastPage) lastPage();
        },
        [&](const TPersistent& image, const std::string&) {
            result.small.push_back(PixelsOf(image));
        });
    return result;
}

// Pages of every kind: coded data good and bad, wide and narrow, tiny,
// several strips, an unknown compression in the record.
std::vector<TiffPage> MixedPages(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<TiffPage> pages;
    for (auto [width, height, compression] : {std::tuple{1728u, 220u, 4u},
                                              {100u, 60u, 3u},
                                              {30u, 40u, 4u},
                                              {3u, 9u, 4u},
                                              {640u, 64u, 3u},
                                              {1728u, 97u, 4u}}) {
        TiffPage page = FaxPage(width, height, compression);
        page.strips.clear();
        for (int k = 0; k < 3; ++k) {
            std::vector<std::uint8_t> bytes(200 + random() % 2000);
            // Joining three random bytes with "and" leaves each bit set about one time in eight,
            // so the data has many runs of zeros and is mostly not well-formed code.
            for (auto& b : bytes) b = static_cast<std::uint8_t>(random() & random() & random());
            page.strips.push_back(bytes);
        }
        // The field is found by position, so RowsPerStrip must stay fifth. The + 1 makes three
        // strips enough for every height: 220 rows give 74 + 74 + 72, while 73 a strip would leave
        // one row over.
        page.fields[4] = TiffField::Long(278, height / 3 + 1);  // RowsPerStrip
        pages.push_back(page);
    }
    return pages;
}

// T.6 pages with a black bar across columns from..from + 40 of every row
// (the first row in horizontal mode, the others vertical mode 0 all along),
// the strips padded to 256 bytes, so that pages with the bar elsewhere lie
// at the same places in the file. Wide pages are decoded to their rows'
// changes, narrow ones (below 64 pixels) to bitmaps.
std::vector<TiffPage> BarPages(int from) {
    std::vector<TiffPage> pages;
    for (auto [width, height] : {std::pair{1728, 200}, {48, 64}, {640, 97}}) {
        // Leaves at least one white column to the right of the bar. With from = 100 the page 48
        // pixels wide gets its bar at column 7, covering 7 to 46, and the two wide pages keep 100.
        const int bar = std::min(from, width - 41);
        // 001 is horizontal mode, followed by a white run up to the bar and a black run of 40; the
        // 1 then takes the white rest to the row's end. In each later row the three 1 codes copy
        // the bar's start, its end and the row's end from the row above.
        std::string bits = "001 " + faxtest::W(bar) + faxtest::B(40) + "1 ";
        for (int row = 1; row < height; ++row) bits += "111 ";
        std::vector<std::uint8_t> strip = faxtest::Pack(bits);
        // The longest page needs 3 bits for each of its 200 rows and a short first row, well below
        // 256 bytes, so this only lengthens the strip and cuts nothing off.
        strip.resize(256);
        TiffPage page =
            FaxPage(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        page.strips = {strip};
        pages.push_back(page);
    }
    return pages;
}

TEST(ScaledPass, PagesDecodedToRowChangesGiveWhatTheirBitmapsGive) {
    for (unsigned seed : {4u, 5u}) {
        const auto tiff = BuildTiff(MixedPages(seed)).bytes;
        // Compares the records along with the pixels, so both ways of decoding must also leave the
        // pages described alike.
        EXPECT_EQ(ScaledPassOf(tiff, false), ScaledPassOf(tiff, true)) << seed;
    }
}

TEST(BothPasses, GiveWhatEachPassAloneGives) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const auto tiff = BuildTiff(MixedPages(seed)).bytes;
        const TBothPasses both =
            BothPassesOf(std::make_shared<const std::vector<std::uint8_t>>(tiff));
        EXPECT_EQ(both.full, FullSizePassOf(tiff)) << seed;
        EXPECT_EQ(both.small, ScaledPassOf(tiff, true).images) << seed;
    }
}

TEST(BothPasses, TheScaledPassDecodesNoPageAgain) {
    // Once the full-size pass is done, the strips of the input are made to
    // hold the bar in other columns: a page decoded again would show it
    // there.
    const auto before = BuildTiff(BarPages(100)).bytes;
    const auto after = BuildTiff(BarPages(0)).bytes;
    // The copy below writes over the input in place, so the two files must have the same length
    // for it to stay inside the buffer.
    ASSERT_EQ(before.size(), after.size());
    const auto shown = ScaledPassOf(before, false).images;
    const auto moved = ScaledPassOf(after, false).images;
    // Makes sure that the move can be seen on every page once shrunk; otherwise the last check
    // would pass even if a page were decoded again. On the narrowest page the bar moves from 7..46
    // to 0..39, which turns small column 5 white.
    for (std::size_t i = 0; i < shown.size(); ++i) ASSERT_NE(shown[i], moved[i]) << "page " << i;

    // Kept as a pointer to a changeable vector, while the passes get the same vector as constant.
    // Writing through this pointer therefore changes the bytes the passes work from.
    auto input = std::make_shared<std::vector<std::uint8_t>>(before);
    const TBothPasses both =
        BothPassesOf(input, [&] { std::copy(after.begin(), after.end(), input->begin()); });
    EXPECT_EQ(both.full, FullSizePassOf(before));
    EXPECT_EQ(both.small, shown);
}

TEST(BothPasses, GiveWhatEachPassAloneGivesOnTheCorpus) {
    const auto dir = testsupport::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << "corpus not found (set FAX_CORPUS): not compared";
    int files = 0;
    for (const auto& path : testsupport::CorpusTiffs(dir)) {
        const auto tiff = ReadFileBytes(path);
        TBothPasses both;
        try {
            both = BothPassesOf(std::make_shared<const std::vector<std::uint8_t>>(tiff));
        } catch (const Exception&) {
            // A file that the full-size pass refuses yields nothing to compare and is not counted
            // below.
            continue;  // refused by the full-size pass, and so by the program
        }
        EXPECT_EQ(both.small, ScaledPassOf(tiff, false).images) << path;
        ++files;
    }
    // Guards against a corpus where nearly every file is refused and the loop compares next to
    // nothing.
    EXPECT_GT(files, 10);
}

// The passes run one after the other by path, each loading the file, write
// the files that the program's run writes.
TEST(BothPasses, PassesByPathWriteTheProgramsFiles) {
    for (unsigned seed : {6u, 7u}) {
        TempDir dir;
        const auto input = dir.path() / "in.tif";
        WriteFileBytes(input, BuildTiff(MixedPages(seed)).bytes);
        std::filesystem::create_directories(dir.path() / "run");
        std::filesystem::create_directories(dir.path() / "passes");
        RunConversion(input.string(), (dir.path() / "run" / "out.gif").string());
        const std::string pattern = (dir.path() / "passes" / "out.gif").string();
        EXPECT_EQ(ConvertToGif(input.string(), pattern), 6);
        // SmallName gives the small set a pattern of its own, so that both sets can lie in one
        // directory. Each call returns the number of pages, 6 from MixedPages.
        EXPECT_EQ(ConvertToGifScaled(input.string(), SmallName(pattern), kSmallScale), 6);
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "run")) {
            const auto name = entry.path().filename();
            EXPECT_TRUE(testsupport::SameBytes(ReadFileBytes(dir.path() / "passes" / name),
                                               ReadFileBytes(entry.path())))
                << name << ", seed " << seed;
            ++files;
        }
        // Six pages in two sizes. The loop only goes through the program's files, so the count
        // that follows makes sure the separate passes wrote no further ones.
        EXPECT_EQ(files, 12) << seed;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "passes"),
                                std::filesystem::directory_iterator{}),
                  12);
    }
}

TEST(FullPass, ReleasesEachPageOnceWritten) {
    TMemoryStream stream(BuildTiff({FaxPage(64, 8), FaxPage(64, 8), FaxPage(64, 8)}).bytes);
    TQORVTIFFFile file;
    file.LoadFromStream(stream);
    // With bitmaps set beforehand the pass hands over bitmaps, which the cast in the sink needs.
    for (int i = 0; i < 3; ++i) file.Pages(i)->SetBitmap(*WhiteBitmap(64, 8));
    std::vector<int> widths;
    ConvertPages(file, "out.gif", [&](const TPersistent& page, const std::string&) {
        widths.push_back(dynamic_cast<const TBitmap&>(page).Width());
        for (int i = 0; i < file.Count(); ++i) widths.push_back(file.Pages(i)->GetWidth());
    });
    // Each call adds four numbers, the written image's width and then the widths of pages 0 to 2.
    // The second call gives 64, 1, 64, 64: page 0 is released and page 1, being written, still has
    // its image. In the third, pages 0 and 1 are both down to 1.
    EXPECT_EQ(widths, (std::vector<int>{64, 64, 64, 64, 64, 1, 64, 64, 64, 1, 1, 64}));
}

}  // namespace
