// An independent decoder (giflib) reads our GIF files of random and
// structured bitmaps back to exactly their pixels.

#include <gtest/gtest.h>

#include <random>

#include "gif/GIFImage.h"
#include "support/Differences.h"
#include "support/GIFFixtures.h"
#include "support/GiflibDecode.h"

using namespace fax2gif;

#ifdef HAVE_GIFLIB
using giflibdecode::Decoded;
#endif

TEST(GiflibDecodesOurFiles, BitmapsComeBackPixelForPixel) {
#ifndef HAVE_GIFLIB
    // The skip ends the test here and is reported as such, so a build without the decoder does not
    // look like a pass. The rest needs the decoder's types and is left out by the preprocessor.
    GTEST_SKIP() << "giflib (libgif-dev) not found: no independent decoder to check with";
#else
    // The seed is fixed, so each run sees the same noise and a failure can be repeated.
    std::mt19937 random(2024);
    struct Case {
        std::string what;
        int width, height;
        // The same function paints the bitmap and later says what each decoded pixel must be: true
        // is white, table index 1.
        std::function<bool(int, int)> white;
    };
    // The shapes pull in different directions: blank pages are one long run, the checkerboard has
    // no runs along a row, and 65535 is the widest row a GIF can describe. Width 13 ends in the
    // middle of a byte.
    std::vector<Case> cases = {
        {"1x1 black", 1, 1, [](int, int) { return false; }},
        {"1x1 white", 1, 1, [](int, int) { return true; }},
        {"4x1", 4, 1, [](int x, int) { return x == 3; }},
        {"odd width stripes", 13, 11, [](int x, int) { return x % 2 == 0; }},
        {"checkerboard", 256, 256, [](int x, int y) { return (x + y) % 2 == 0; }},
        {"blank fax page", 1728, 2200, [](int, int) { return true; }},
        {"black page", 1728, 300, [](int, int) { return false; }},
        {"wide row", 65535, 2, [](int x, int y) { return (x / 1000 + y) % 3 != 0; }},
        {"tall column", 1, 30000, [](int, int y) { return y % 97 < 50; }},
    };
    // Random noise of several densities.
    for (int density : {2, 10, 50}) {
        // The bits are shared with the function stored in the case, which outlives this loop body.
        // Copying a case then copies a pointer and not 307200 values.
        auto bits = std::make_shared<std::vector<bool> >(640 * 480);
        // A pixel is black when the remainder is 0, so density 2 makes about half of them black
        // and density 50 about one in fifty.
        for (std::size_t i = 0; i < bits->size(); ++i) (*bits)[i] = random() % density != 0;
        cases.push_back({"noise 1/" + std::to_string(density), 640, 480,
                         [bits](int x, int y) { return (*bits)[y * 640 + x]; }});
    }
    {
        auto pixels =
            std::make_shared<std::vector<std::uint8_t> >(giffixtures::FaxLikePixels(1728, 2300, 9));
        cases.push_back({"fax-like page", 1728, 2300,
                         [pixels](int x, int y) { return (*pixels)[y * 1728 + x] != 0; }});
    }
    for (const Case& c : cases) {
        auto bitmap = giffixtures::MakeBitmap(c.width, c.height, c.white);
        TGIFImage image;
        image.Assign(bitmap.get());
        TMemoryStream out;
        image.SaveToStream(out);
        Decoded decoded = giflibdecode::Decode(out.Bytes());
        // These checks must stop the test, because the lines after them index the colours and
        // pixels of the decoded image.
        ASSERT_EQ(decoded.error, "") << c.what;
        ASSERT_EQ(decoded.width, c.width) << c.what;
        ASSERT_EQ(decoded.height, c.height) << c.what;
        ASSERT_EQ(decoded.colors.size(), 2u) << c.what;
        // Channel sums are enough here: 0 is reached only by black, and 765 = 3 * 255 only by
        // white.
        EXPECT_EQ(decoded.colors[0].Red + decoded.colors[0].Green + decoded.colors[0].Blue, 0);
        EXPECT_EQ(decoded.colors[1].Red + decoded.colors[1].Green + decoded.colors[1].Blue, 765);
        std::size_t wrong = 0, first = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Pixels lie row by row without padding, so in the 13 wide image column 2 of row 1
                // is at 15.
                std::size_t i = static_cast<std::size_t>(y) * c.width + x;
                // The counter is reached only for a pixel that differs, and it is still 0 only at
                // the first one, whose position is kept. A broken page thus gives one message
                // instead of thousands.
                if (decoded.pixels[i] != (c.white(x, y) ? 1 : 0) && wrong++ == 0) first = i;
            }
        EXPECT_EQ(wrong, 0u) << c.what << ": first wrong pixel at " << first;
    }
#endif
}

TEST(GiflibDecodesOurFiles, ManyColoursComeBack) {
#ifndef HAVE_GIFLIB
    GTEST_SKIP() << "giflib (libgif-dev) not found: no independent decoder to check with";
#else
    std::mt19937 random(5);
    for (int colors : {3, 5, 16, 200, 256}) {
        TGIFImage image;
        auto frame = std::make_unique<TGIFSubImage>(&image);
        // Setting the bounds allocates the 300 * 200 pixels, so it must come before the pointer to
        // them is taken below.
        frame->SetFrameBounds(0, 0, 300, 200);
        // Green differs for each entry while blue repeats in pairs, so green is what identifies a
        // colour in the last check.
        for (int i = 0; i < colors; ++i)
            frame->ColorMap().Add({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i / 2)});
        // Runs of random colours and lengths.
        std::uint8_t* p = frame->Data();
        // The loop has no step of its own because the inner loop advances i. Its second condition
        // cuts the last run at the end of the frame: a run of 30 starting at 59990 writes only 10
        // pixels.
        for (std::size_t i = 0; i < frame->DataSize();) {
            std::size_t len = 1 + random() % 30;
            auto color = static_cast<std::uint8_t>(random() % colors);
            for (; len > 0 && i < frame->DataSize(); --len) p[i++] = color;
        }
        // The pixels are copied before the frame is handed to the image, so the comparison does
        // not depend on what saving does to the frame.
        std::vector<std::uint8_t> pixels(p, p + frame->DataSize());
        image.AppendFrame(std::move(frame));
        TMemoryStream out;
        image.SaveToStream(out);
        Decoded decoded = giflibdecode::Decode(out.Bytes());
        ASSERT_EQ(decoded.error, "") << colors << " colours";
        EXPECT_TRUE(testsupport::SamePixels(decoded.pixels, pixels, decoded.width))
            << colors << " colours";
        // The table is padded to a power of two in the file, so 5 colours come back as 8 and 200
        // as 256. Only a lower bound can be asked for, and it also guards the index below.
        ASSERT_GE(decoded.colors.size(), static_cast<std::size_t>(colors));
        // The last colour added must sit at its own index: with 200 colours, entry 199 has green
        // 56.
        EXPECT_EQ(decoded.colors[colors - 1].Green, 255 - (colors - 1));
    }
#endif
}

// Bitmaps of 4 and 8 bits with their palettes, and of 24 bits whose colours
// make the table in order of first appearance, come back with the colour of
// every pixel.
TEST(GiflibDecodesOurFiles, BitmapsOfMoreBitsComeBackInTheirColours) {
#ifndef HAVE_GIFLIB
    GTEST_SKIP() << "giflib (libgif-dev) not found: no independent decoder to check with";
#else
    std::mt19937 random(11);
    struct Case {
        TPixelFormat format;
        int colors;
        int width, height;
    };
    // Width 37 at 4 bits leaves the last byte of a row half used, and 1 x 1 has nothing but such a
    // byte. The 24-bit case stays at 200 colours, so its table fits into 256 entries.
    for (const Case& c :
         {Case{TPixelFormat::pf4bit, 16, 37, 23}, Case{TPixelFormat::pf8bit, 256, 301, 7},
          Case{TPixelFormat::pf24bit, 200, 64, 50}, Case{TPixelFormat::pf4bit, 16, 1, 1}}) {
        SCOPED_TRACE("format " + std::to_string(static_cast<int>(c.format)) + ", " +
                     std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<TPaletteEntry> palette(static_cast<std::size_t>(c.colors));
        // Green runs down from 255 without repeating, so no two entries are the same colour and a
        // wrong index always shows as a wrong colour. Red and blue wrap around at 256.
        for (int i = 0; i < c.colors; ++i)
            palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 7),
                                                    static_cast<std::uint8_t>(255 - i),
                                                    static_cast<std::uint8_t>(i * 13 % 256), 0};
        TBitmap bitmap;
        bitmap.SetPixelFormat(c.format);
        bitmap.SetSize(c.width, c.height);
        // Pixels of 24 bits carry their colours themselves, so only the other two formats need the
        // palette.
        if (c.format != TPixelFormat::pf24bit)
            bitmap.SetPalette(std::make_shared<const std::vector<TPaletteEntry> >(palette));
        // The colour of each pixel, as an index into palette.
        std::vector<int> index(static_cast<std::size_t>(c.width) * c.height);
        for (int y = 0; y < c.height; ++y) {
            std::uint8_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < c.width; ++x) {
                const int i = static_cast<int>(random() % static_cast<unsigned>(c.colors));
                index[static_cast<std::size_t>(y) * c.width + x] = i;
                const auto v = static_cast<std::uint8_t>(i);
                // The left pixel of a pair is in the high four bits, and the mask keeps its
                // neighbour. Index 5 followed by 9 makes the byte 0x59.
                if (c.format == TPixelFormat::pf4bit)
                    row[x / 2] = static_cast<std::uint8_t>(x % 2 == 0 ? (row[x / 2] & 0x0F) | v << 4
                                                                      : (row[x / 2] & 0xF0) | v);
                else if (c.format == TPixelFormat::pf8bit)
                    row[x] = v;
                else
                    for (int k = 0; k < 3; ++k)  // blue, green, red
                        row[3 * x + k] = std::array{palette[i].peBlue, palette[i].peGreen,
                                                    palette[i].peRed}[static_cast<std::size_t>(k)];
            }
        }
        TGIFImage image;
        image.Assign(&bitmap);
        TMemoryStream out;
        image.SaveToStream(out);
        Decoded decoded = giflibdecode::Decode(out.Bytes());
        ASSERT_EQ(decoded.error, "");
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        std::size_t wrong = 0, first = 0;
        for (std::size_t p = 0; p < index.size(); ++p) {
            // An index outside the decoded table would make the lookup below read past its end, so
            // it stops the test.
            ASSERT_LT(decoded.pixels[p], decoded.colors.size());
            // Colours are compared and not indices: for 24 bits the table follows first
            // appearance, so entry 0 is the colour of the top left pixel and need not be palette
            // entry 0.
            const GifColorType got = decoded.colors[decoded.pixels[p]];
            const TPaletteEntry& want = palette[static_cast<std::size_t>(index[p])];
            if ((got.Red != want.peRed || got.Green != want.peGreen || got.Blue != want.peBlue) &&
                wrong++ == 0)
                first = p;
        }
        // The position is turned back into row and column: with width 37, position 80 is row 2,
        // column 6.
        EXPECT_EQ(wrong, 0u) << "first wrong pixel at row " << first / c.width << ", column "
                             << first % c.width;
    }
#endif
}
