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
    GTEST_SKIP() << "giflib (libgif-dev) not found: no independent decoder to check with";
#else
    std::mt19937 random(2024);
    struct Case {
        std::string what;
        int width, height;
        std::function<bool(int, int)> white;
    };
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
        auto bits = std::make_shared<std::vector<bool> >(640 * 480);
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
        ASSERT_EQ(decoded.error, "") << c.what;
        ASSERT_EQ(decoded.width, c.width) << c.what;
        ASSERT_EQ(decoded.height, c.height) << c.what;
        ASSERT_EQ(decoded.colors.size(), 2u) << c.what;
        EXPECT_EQ(decoded.colors[0].Red + decoded.colors[0].Green + decoded.colors[0].Blue, 0);
        EXPECT_EQ(decoded.colors[1].Red + decoded.colors[1].Green + decoded.colors[1].Blue, 765);
        std::size_t wrong = 0, first = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                std::size_t i = static_cast<std::size_t>(y) * c.width + x;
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
        frame->SetFrameBounds(0, 0, 300, 200);
        for (int i = 0; i < colors; ++i)
            frame->ColorMap().Add({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i / 2)});
        // Runs of random colours and lengths.
        std::uint8_t* p = frame->Data();
        for (std::size_t i = 0; i < frame->DataSize();) {
            std::size_t len = 1 + random() % 30;
            auto color = static_cast<std::uint8_t>(random() % colors);
            for (; len > 0 && i < frame->DataSize(); --len) p[i++] = color;
        }
        std::vector<std::uint8_t> pixels(p, p + frame->DataSize());
        image.AppendFrame(std::move(frame));
        TMemoryStream out;
        image.SaveToStream(out);
        Decoded decoded = giflibdecode::Decode(out.Bytes());
        ASSERT_EQ(decoded.error, "") << colors << " colours";
        EXPECT_TRUE(testsupport::SamePixels(decoded.pixels, pixels, decoded.width))
            << colors << " colours";
        ASSERT_GE(decoded.colors.size(), static_cast<std::size_t>(colors));
        EXPECT_EQ(decoded.colors[colors - 1].Green, 255 - (colors - 1));
    }
#endif
}
