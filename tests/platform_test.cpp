// Platform routines: MulDiv's rounding, the bitmap canvas's stretch copy,
// and the bitmap's colour table and transparency.

#include <gtest/gtest.h>

#include <random>

#include "platform/Bitmap.h"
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
