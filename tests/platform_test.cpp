// Platform routines: MulDiv's rounding, the bitmap canvas's stretch copy,
// the bitmap's pixel formats, sizes, rows, PBM form, colour table and
// transparency, and the store of a page's row changes.

#include <gtest/gtest.h>

#include <random>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PageChanges.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

using namespace fax2gif;

// Page sizes and resolutions scaled to the small image, the extremes, and
// the -1 that stands for no result.
TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZero) {
    struct Case {
        std::int32_t number, numerator, denominator, result;
    };
    const Case cases[] = {
        {1728, 125, 1000, 216}, {2200, 125, 1000, 275},
        {1145, 125, 1000, 143}, {1148, 125, 1000, 144},
        {204, 125, 1000, 26},   {26, 125, 1000, 3},
        {3, 125, 1000, 0},      {4, 125, 1000, 1},
        {0, 125, 1000, 0},      {0x7FFFFFFF, 125, 1000, 268435456},
        {-4, 125, 1000, -1},    {4, 125, -1000, -1},
        {-3, 125, 1000, 0},     {0x7FFFFFFF, 2, 1, -1},  // does not fit
        {5, 1, 0, -1},                                   // no denominator
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

namespace {
bool White(const TBitmap& b, std::int64_t x, std::int64_t y) {
    if (b.Empty() || x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return true;
    return (b.ScanLine(static_cast<int>(y))[x >> 3] >> (7 - (x & 7))) & 1;
}
}  // namespace

// The stretch copy against a pixel-by-pixel model of its rule: destination
// pixel i covers source pixels [i*s/d, max(i*s/d + 1, (i+1)*s/d)) in each
// direction, black wins, pixels outside the source read as white, outside
// the destination are left alone; whiteness whitens the rectangle. Sources
// carry black in the bits after each row's last pixel.
TEST(Canvas, CopyRectMatchesAPixelByPixelModel) {
    std::mt19937 random(12);
    auto draw = [&](TBitmap& b, int blackOneIn) {
        for (int y = 0; y < b.Height(); ++y) {
            std::uint8_t* row = b.ScanLine(y);
            for (std::size_t i = 0; i < b.Stride(); ++i) row[i] = 0xFF;
            for (int x = 0; x < b.Width(); ++x)
                if (random() % blackOneIn == 0)
                    row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
            if (b.Width() % 8)
                row[b.Width() / 8] &= static_cast<std::uint8_t>(0xFF00 >> (b.Width() % 8));
        }
    };
    for (int round = 0; round < 400; ++round) {
        TBitmap source, dest;
        source.SetPixelFormat(TPixelFormat::pf1bit);
        dest.SetPixelFormat(TPixelFormat::pf1bit);
        source.SetSize(1 + static_cast<int>(random() % 400), 1 + static_cast<int>(random() % 60));
        dest.SetSize(1 + static_cast<int>(random() % 200), 1 + static_cast<int>(random() % 60));
        draw(source, 1 + static_cast<int>(random() % 40));
        draw(dest, 2);
        auto coordinate = [&](int size) { return static_cast<int>(random() % (size + 20)) - 10; };
        TRect d{coordinate(dest.Width()), coordinate(dest.Height()), 0, 0};
        d.Right = d.Left + 1 + static_cast<int>(random() % (dest.Width() + 10));
        d.Bottom = d.Top + 1 + static_cast<int>(random() % (dest.Height() + 10));
        TRect s{coordinate(source.Width()), coordinate(source.Height()), 0, 0};
        s.Right = s.Left + 1 + static_cast<int>(random() % (source.Width() + 10));
        s.Bottom = s.Top + 1 + static_cast<int>(random() % (source.Height() + 10));
        if (round % 4 == 0) {
            // Columns of 50 to 70 source pixels, from every bit of a byte.
            s.Left = static_cast<int>(random() % 8);
            d.Right = d.Left + 1 + static_cast<int>(random() % 5);
            s.Right = s.Left + (d.Right - d.Left) * (50 + static_cast<int>(random() % 21));
        }
        const bool whiteness = random() % 8 == 0;

        TBitmap before;
        before.Assign(&dest);
        dest.Canvas().CopyMode = whiteness ? TCopyMode::cmWhiteness : TCopyMode::cmSrcCopy;
        dest.Canvas().CopyRect(d, source.Canvas(), s);

        const std::int64_t dw = d.Right - d.Left, dh = d.Bottom - d.Top;
        const std::int64_t sw = s.Right - s.Left, sh = s.Bottom - s.Top;
        auto span = [](std::int64_t i, std::int64_t from, std::int64_t to) {
            const std::int64_t lo = i * from / to;
            return std::pair{lo, std::max(lo + 1, (i + 1) * from / to)};
        };
        for (int y = 0; y < dest.Height(); ++y)
            for (int x = 0; x < dest.Width(); ++x) {
                bool expected = White(before, x, y);
                if (x >= d.Left && x < d.Right && y >= d.Top && y < d.Bottom) {
                    expected = true;
                    if (!whiteness) {
                        auto [clo, chi] = span(x - d.Left, sw, dw);
                        auto [rlo, rhi] = span(y - d.Top, sh, dh);
                        for (std::int64_t r = rlo; r < rhi; ++r)
                            for (std::int64_t c = clo; c < chi; ++c)
                                expected = expected && White(source, s.Left + c, s.Top + r);
                    }
                }
                ASSERT_EQ(White(dest, x, y), expected) << "round " << round << " at " << x << ","
                                                       << y << (whiteness ? ", whiteness" : "");
            }
    }
}

// A colour table set on a bitmap stays through resizing and copying and
// gives way to the pixel format's own table; the transparency flag follows
// copies. Each change notifies once.
TEST(Bitmap, SetPaletteAndTransparency) {
    auto table = [](const TBitmap& b) {
        std::vector<int> reds;
        if (TPalette p = b.GetPalette())
            for (const TPaletteEntry& e : *p) reds.push_back(e.peRed);
        return reds;
    };
    const TPalette whiteBlack = std::make_shared<const std::vector<TPaletteEntry>>(
        std::vector<TPaletteEntry>{{255, 255, 255, 0}, {0, 0, 0, 0}});
    TBitmap b;
    int changes = 0;
    b.OnChange = [&](TPersistent*) { ++changes; };
    b.SetPixelFormat(TPixelFormat::pf1bit);
    b.SetSize(9, 2);
    changes = 0;
    b.SetPalette(whiteBlack);
    b.SetPalette(whiteBlack);
    b.SetTransparent(true);
    b.SetTransparent(true);
    EXPECT_EQ(changes, 2);
    b.SetSize(20, 3);
    EXPECT_EQ(table(b), (std::vector<int>{255, 0}));

    TBitmap copy;
    copy.Assign(&b);
    EXPECT_EQ(table(copy), (std::vector<int>{255, 0}));
    EXPECT_TRUE(copy.Transparent());

    copy.SetPalette(nullptr);
    EXPECT_EQ(table(copy), (std::vector<int>{0, 255})) << "null palette: the 1-bit table";
    b.SetPixelFormat(TPixelFormat::pf4bit);
    EXPECT_EQ(table(b).size(), 16u) << "a new format brings its own table";
    EXPECT_TRUE(b.Transparent());
    b.SetPalette(whiteBlack);
    b.Assign(nullptr);
    EXPECT_EQ(table(b).size(), 16u) << "emptying drops the table that was set";
    EXPECT_FALSE(b.Transparent());
    copy.Assign(&b);
    EXPECT_FALSE(copy.Transparent());
}

namespace {
// Pixel x of a 1-bit row: true for white (bit 1).
bool WhiteAt(const TBitmap& b, int y, int x) {
    return (b.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
}
}  // namespace

// Changing the pixel format converts every pixel through its grey level;
// back at 1 bit, grey from 128 up is white.
TEST(Bitmap, PixelFormatsConvertThroughGreyLevels) {
    struct Case {
        TPixelFormat format;
        int bytesPerPixel;  // 0: 4 bits a pixel
    };
    const Case cases[] = {{TPixelFormat::pf4bit, 0},
                          {TPixelFormat::pf8bit, 1},
                          {TPixelFormat::pfDevice, 3},
                          {TPixelFormat::pf24bit, 3},
                          {TPixelFormat::pf32bit, 4}};
    const std::vector<bool> white = {true, false, false, true, true, false, true, false, true};
    for (const Case& c : cases) {
        SCOPED_TRACE(TBitmap::BitsPerPixel(c.format));
        TBitmap b;
        b.SetPixelFormat(TPixelFormat::pf1bit);
        b.SetSize(static_cast<int>(white.size()), 2);
        for (std::size_t x = 0; x < white.size(); ++x)
            if (!white[x]) b.ScanLine(1)[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        b.SetPixelFormat(c.format);
        ASSERT_EQ(b.Width(), 9);
        const std::uint8_t* row = b.ScanLine(1);
        for (std::size_t x = 0; x < white.size(); ++x) {
            const int level = white[x] ? 255 : 0;
            if (c.bytesPerPixel == 0) {
                EXPECT_EQ((row[x / 2] >> (x % 2 ? 0 : 4)) & 15, level / 17) << x;
            } else {
                for (int k = 0; k < c.bytesPerPixel; ++k)
                    EXPECT_EQ(row[x * c.bytesPerPixel + k], level) << x;
            }
        }
        b.SetPixelFormat(TPixelFormat::pf1bit);
        for (std::size_t x = 0; x < white.size(); ++x) {
            EXPECT_EQ(WhiteAt(b, 1, static_cast<int>(x)), white[x]) << x;
            EXPECT_TRUE(WhiteAt(b, 0, static_cast<int>(x))) << x;
        }
    }
    // Grey levels at the threshold, from 8 bits and from the mean of three
    // colour bytes, and 8 bits through 4.
    TBitmap grey;
    grey.SetPixelFormat(TPixelFormat::pf8bit);
    grey.SetSize(4, 1);
    const std::uint8_t levels[] = {127, 128, 200, 16};
    std::copy(std::begin(levels), std::end(levels), grey.ScanLine(0));
    grey.SetPixelFormat(TPixelFormat::pf4bit);
    EXPECT_EQ(grey.ScanLine(0)[0], 7 << 4 | 7);
    EXPECT_EQ(grey.ScanLine(0)[1], 11 << 4 | 0);
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap colour;
        colour.SetPixelFormat(format);
        colour.SetSize(2, 1);
        const int size = TBitmap::BitsPerPixel(format) / 8;
        const std::uint8_t means[2][4] = {{255, 0, 126, 255}, {0, 255, 129, 0}};  // 127, 128
        for (int x = 0; x < 2; ++x) std::copy_n(means[x], size, colour.ScanLine(0) + x * size);
        colour.SetPixelFormat(TPixelFormat::pf1bit);
        EXPECT_FALSE(WhiteAt(colour, 0, 0)) << size;
        EXPECT_TRUE(WhiteAt(colour, 0, 1)) << size;
    }
    TBitmap eight;
    eight.SetPixelFormat(TPixelFormat::pf8bit);
    eight.SetSize(4, 1);
    std::copy(std::begin(levels), std::end(levels), eight.ScanLine(0));
    eight.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(eight.ScanLine(0)[0] >> 4, 0b0110);
}

// Resizing keeps the pixels that both sizes cover, up to the last bits of a
// row's last partial byte, and makes the rest white.
TEST(Bitmap, ResizingKeepsThePixelsOfPartialBytes) {
    struct Case {
        TPixelFormat format;
        int width, newWidth;
    };
    const Case cases[] = {{TPixelFormat::pf1bit, 13, 20},
                          {TPixelFormat::pf1bit, 13, 11},
                          {TPixelFormat::pf1bit, 16, 21},
                          {TPixelFormat::pf4bit, 3, 6},
                          {TPixelFormat::pf4bit, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " to " + std::to_string(c.newWidth) + ", " +
                     std::to_string(TBitmap::BitsPerPixel(c.format)) + " bits");
        TBitmap b;
        b.SetPixelFormat(c.format);
        b.SetSize(c.width, 2);
        const std::size_t bytes = (c.width * TBitmap::BitsPerPixel(c.format) + 7) / 8;
        for (int y = 0; y < 2; ++y) std::fill_n(b.ScanLine(y), bytes, 0);  // black
        b.SetSize(c.newWidth, 3);
        b.SetPixelFormat(TPixelFormat::pf1bit);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.newWidth; ++x)
                EXPECT_EQ(WhiteAt(b, y, x), y == 2 || x >= c.width) << x << "," << y;
    }
}

TEST(Bitmap, ScanLineTakesOnlyRowsOfTheBitmap) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf1bit);
    b.SetSize(8, 3);
    const TBitmap& shown = b;
    for (int row : {-1, 3}) {
        EXPECT_THROW(b.ScanLine(row), EInvalidGraphic) << row;
        EXPECT_THROW(shown.ScanLine(row), EInvalidGraphic) << row;
    }
    EXPECT_EQ(b.ScanLine(2) - b.ScanLine(0), 2 * static_cast<std::ptrdiff_t>(b.Stride()));
    EXPECT_EQ(shown.ScanLine(2), b.ScanLine(2));
}

// A PBM row is (width + 7) / 8 bytes, 1 for black, and the bits after the
// last pixel are 0 whatever the bitmap holds there.
TEST(Bitmap, PbmRowsEndWithZeroBits) {
    struct Case {
        int width;
        std::vector<std::uint8_t> rowBits, pbmRow;  // bitmap row bytes, PBM row bytes
    };
    const Case cases[] = {
        {13, {0x0F, 0x00}, {0xF0, 0xF8}},
        {8, {0xA5}, {0x5A}},
        {1, {0x00}, {0x80}},
        {17, {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        TBitmap b;
        b.SetPixelFormat(TPixelFormat::pf1bit);
        b.SetSize(c.width, 2);
        std::copy(c.rowBits.begin(), c.rowBits.end(), b.ScanLine(1));
        TMemoryStream out;
        b.SaveToStream(out);
        const std::string head = "P4\n" + std::to_string(c.width) + " 2\n";
        std::vector<std::uint8_t> expected(head.begin(), head.end());
        expected.insert(expected.end(), c.rowBits.size(), 0);
        if (c.width % 8 == 0) expected.resize(head.size() + c.pbmRow.size());
        expected.insert(expected.end(), c.pbmRow.begin(), c.pbmRow.end());
        EXPECT_EQ(out.Bytes(), expected) << c.width;
    }
    TBitmap grey;
    grey.SetPixelFormat(TPixelFormat::pf8bit);
    grey.SetSize(2, 2);
    TMemoryStream out;
    EXPECT_THROW(grey.SaveToStream(out), EInvalidGraphic);
}

// A page's store takes rows until their changes fill it exactly; a row
// past that raises EFull and leaves the rows as they were.
TEST(PageChanges, RowsFillTheStoreUpToItsRoom) {
    const std::int32_t changes[] = {1, 3, 4, 9};
    TPageChanges page;
    page.Start(16, 4, 6);
    page.AddRow(1, changes, changes + 4);
    page.AddRow(0, changes, changes + 2);
    page.AddRow(1, changes, changes);
    EXPECT_THROW(page.AddRow(1, changes, changes + 1), TPageChanges::EFull);
    ASSERT_EQ(page.Rows(), 3);
    const TPageChanges::TRow row = page.Row(1);
    EXPECT_EQ(row.first, 0);
    EXPECT_EQ(std::vector<std::int32_t>(row.begin, row.end), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(page.Row(2).begin, page.Row(2).end);
}
