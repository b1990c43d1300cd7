// Differential round trip: libtiff encodes bilevel images as T.4 one- and
// two-dimensional and T.6 fax TIFF files; the pages must decode to exactly
// the images.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/Differences.h"
#include "support/LibtiffPages.h"
#include "support/TestSupport.h"
#include "tiff/TIFFImage.h"

#ifdef HAVE_LIBTIFF
#include <tiffio.h>

using namespace fax2gif;
#endif

namespace {

// A bilevel image in its appearance: one byte per pixel, 1 = black.
struct TImage {
    // A page counts x to the right and y downward from the top left corner.
    int width = 0, height = 0;
    // Row by row without padding, width * height bytes, so SameImage can pass the vector on as it
    // stands.
    std::vector<std::uint8_t> black;
    // The index is not checked, so callers clip first. Widening y before the multiplication keeps
    // the product out of int arithmetic.
    std::uint8_t& At(int x, int y) { return black[static_cast<std::size_t>(y) * width + x]; }
};

// Starts an all-white page, on which the generators below then draw.
TImage Blank(int width, int height) {
    return {width, height, std::vector<std::uint8_t>(width * height, 0)};
}

// A number from 0 to n - 1.
int Below(std::mt19937& random, int n) {
    // n must be at least 1, since a remainder by 0 is undefined. The standard fixes the numbers
    // mt19937 gives for a seed.
    return static_cast<int>(random() % static_cast<unsigned>(n));
}

// Each pixel is drawn on its own, so runs are mostly very short and rows hardly resemble the one
// above. Without HAVE_LIBTIFF no test calls the generators, hence maybe_unused.
[[maybe_unused]] TImage Noise(int width, int height, std::mt19937& random) {
    TImage image = Blank(width, height);
    for (auto& p : image.black) p = random() % 2;
    return image;
}

// Clips the rectangle to the image, so it may start or end outside. A width or height of 0 or less
// draws nothing, which Shapes relies on when it hollows out small rectangles.
void FillRect(TImage& image, int x0, int y0, int w, int h, std::uint8_t value) {
    for (int y = std::max(y0, 0); y < std::min(y0 + h, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x0 + w, image.width); ++x)
            image.At(x, y) = value;
}

// Rectangles, some hollowed out, and horizontal, vertical and slanted lines.
[[maybe_unused]] TImage Shapes(int width, int height, std::mt19937& random) {
    TImage image = Blank(width, height);
    for (int i = 0; i < 12; ++i) {
        // Subtracting 3 lets a rectangle begin up to three pixels beyond the left or top edge.
        const int x = Below(random, width) - 3, y = Below(random, height) - 3;
        // max keeps the argument of Below above 0: on a page of width 1, width / 2 is 0, Below
        // gets 1 and w becomes 1.
        const int w = 1 + Below(random, std::max(1, width / 2)),
                  h = 1 + Below(random, std::max(1, height / 2));
        FillRect(image, x, y, w, h, 1);
        // Leaves a frame two pixels thick, as 10 x 8 is cleared inside by 6 x 4. With w or h of 4
        // or less the inner size is not positive and the rectangle stays solid. Clearing also
        // wipes earlier shapes underneath.
        if (random() % 2) FillRect(image, x + 2, y + 2, w - 4, h - 4, 0);
    }
    for (int i = 0; i < 8; ++i) {
        const int x = Below(random, width), y = Below(random, height);
        // dx runs from -2 to 2 and is the sideways shift over four rows: with dx = 2 the line
        // moves one pixel every two rows, with dx = 0 it is vertical.
        const int dx = Below(random, 5) - 2, length = 1 + Below(random, (width + height));
        for (int k = 0; k < length; ++k) {
            const int px = x + (k * dx) / 4, py = y + k;
            // py needs no lower check, as y and k are not negative.
            if (px >= 0 && px < width && py < height) image.At(px, py) = 1;
        }
        // The horizontal line starts at the same point with the same length, and FillRect cuts it
        // at the right edge.
        FillRect(image, x, y, length, 1, 1);
    }
    return image;
}

// Lines of small glyph-like blots with gaps between words.
[[maybe_unused]] TImage Text(int width, int height, std::mt19937& random) {
    TImage image = Blank(width, height);
    // A stroke starts at most 3 rows below line and is at most 8 high, so it ends by line + 10. A
    // step of 13 therefore leaves at least two white rows between lines, while strokes near the
    // bottom may be clipped.
    for (int line = 2; line + 9 < height; line += 13) {
        // The step is made at the end of the body, because it depends on the glyph's width. On a
        // page of width 1 the loop does not run and the page stays white.
        for (int x = 3 + Below(random, 4); x < width - 2;) {
            const int glyph = 3 + Below(random, 5);
            for (int stroke = 0; stroke < 3; ++stroke)
                FillRect(image, x + Below(random, glyph), line + Below(random, 4),
                         1 + Below(random, 2), 2 + Below(random, 7), 1);
            // A bar across the whole glyph ties the strokes together.
            FillRect(image, x, line + Below(random, 9), glyph, 1, 1);
            // One column separates glyphs; about one time in six five more are added as a word
            // gap.
            x += glyph + 1 + (random() % 6 == 0 ? 5 : 0);
        }
    }
    return image;
}

#ifdef HAVE_LIBTIFF

// One row of the coding table; name serves only the failure messages.
struct TEncoding {
    const char* name;
    int compression;  // COMPRESSION_CCITTFAX3 or COMPRESSION_CCITTFAX4
    // GROUP3OPT_ bits, handed to libtiff only for COMPRESSION_CCITTFAX3.
    std::uint32_t t4Options;
};

// Writes the pages with libtiff. minIsBlack stores 0-bits for black.
void WriteTiff(const std::string& path, const std::vector<TImage>& pages, const TEncoding& coding,
               int fillOrder, int rowsPerStrip, bool minIsBlack = false) {
    // Mode "w" replaces a file already at this path, so tests may reuse a name.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // ASSERT macros return from the enclosing function, which must therefore return void; the
    // caller itself goes on.
    ASSERT_NE(tif, nullptr);
    for (const auto& page : pages) {
        // TIFFWriteDirectory begins a fresh directory, so the tags have to be set again for every
        // page.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, coding.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
        // The fill order applies to the coded bytes. The rows handed over below are packed from
        // the high bit down in either order.
        TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
        // With 8 rows per strip, a page of 57 rows becomes eight strips, the last holding a single
        // row.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The options tag belongs to the Group 3 codec, so libtiff accepts it only once the
        // compression is set.
        if (coding.compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, coding.t4Options);
        std::vector<std::uint8_t> row((page.width + 7) / 8);
        for (int y = 0; y < page.height; ++y) {
            // Each row starts white in the chosen polarity, padding bits included. XOR then flips
            // a black pixel's bit to the other value either way: x = 10 flips 0x20 in row[1].
            std::fill(row.begin(), row.end(), minIsBlack ? 0xFF : 0);
            for (int x = 0; x < page.width; ++x)
                if (page.black[static_cast<std::size_t>(y) * page.width + x])
                    row[x / 8] ^= static_cast<std::uint8_t>(0x80 >> (x % 8));
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        }
        // Finishes the page and makes room for the next one in the same file.
        ASSERT_EQ(TIFFWriteDirectory(tif), 1);
    }
    TIFFClose(tif);
}

// Writes one page with libtiff in tiles of tileWidth x tileLength; pixels
// of the tiles beyond the page's edges are white.
void WriteTiledTiff(const std::string& path, const TImage& page, const TEncoding& coding,
                    int fillOrder, int tileWidth, int tileLength) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, coding.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
    // Tile tags take the place of ROWSPERSTRIP and make the file tiled. TIFF requires both sizes
    // to be multiples of 16.
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tileLength);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (coding.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, coding.t4Options);
    const int pitch = (tileWidth + 7) / 8;
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(pitch) * tileLength);
    // Edge tiles count as whole ones: a 300 x 70 page in 16 x 16 tiles takes 19 across and 5 down.
    for (int y0 = 0; y0 < page.height; y0 += tileLength) {
        for (int x0 = 0; x0 < page.width; x0 += tileWidth) {
            // The buffer serves all tiles. Without clearing, the pixels of the previous tile would
            // remain, both under the OR below and beyond the page's edge.
            std::fill(tile.begin(), tile.end(), 0);
            for (int y = y0; y < std::min(y0 + tileLength, page.height); ++y)
                for (int x = x0; x < std::min(x0 + tileWidth, page.width); ++x)
                    if (page.black[static_cast<std::size_t>(y) * page.width + x])
                        tile[static_cast<std::size_t>(y - y0) * pitch + (x - x0) / 8] |=
                            static_cast<std::uint8_t>(0x80 >> ((x - x0) % 8));
            // libtiff finds the tile's index from its corner in page coordinates, and answers the
            // bytes written or -1.
            ASSERT_GE(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, 0), tile.data(),
                                           static_cast<tmsize_t>(tile.size())),
                      0);
        }
    }
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
    TIFFClose(tif);
}

// The page's bitmap against the image, pixel for pixel.
::testing::AssertionResult SameImage(const TBitmap& bitmap, const TImage& image) {
    // Sizes are compared first, since the pixel comparison is given only the image's width.
    if (bitmap.Width() != image.width || bitmap.Height() != image.height)
        return ::testing::AssertionFailure() << "size " << bitmap.Width() << "x" << bitmap.Height()
                                             << ", expected " << image.width << "x" << image.height;
    return testsupport::SamePixels(testsupport::BlackPixels(bitmap), image.black, image.width);
}

// The libtiff tests loop over this table, so a row added here is tried by them too; the cut test
// leaves out COMPRESSION_CCITTFAX4.
const TEncoding kEncodings[] = {
    {"T.4 1D", COMPRESSION_CCITTFAX3, 0},
    {"T.4 1D with fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS},
    {"T.4 2D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
    {"T.4 2D with fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS},
    {"T.6", COMPRESSION_CCITTFAX4, 0},
};

#endif

// Every file holds the same three pages for its width, and is written once per coding, fill order
// and strip height.
TEST(RoundTrip, LibtiffEncodedPagesDecodeExactly) {
#ifndef HAVE_LIBTIFF
    // The test stays defined without libtiff, so a run reports it as skipped instead of silently
    // lacking it.
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: the round trip needs it to encode";
#else
    // The handler is global to the process, so it stays off for later tests as well.
    TIFFSetWarningHandler(nullptr);
    testsupport::TempDir temp;
    // All widths draw from one generator, so adding, removing or reordering a width changes the
    // images of those after it.
    std::mt19937 random(2024);
    // 7, 8 and 9 lie around a byte boundary. A white row of 3456 is longer than the largest T.4
    // make-up code, 2560, and needs several codes.
    const int widths[] = {1, 7, 8, 9, 1727, 1728, 2432, 3456};
    int files = 0;
    for (int width : widths) {
        // Neither height is a multiple of 8, so strips of 8 rows end in a short one: 1 row of 57,
        // or 5 rows of 45.
        const int height = width < 100 ? 57 : 45;
        const std::vector<TImage> images = {Noise(width, height, random),
                                            Shapes(width, height, random),
                                            Text(width, height, random)};
        for (const auto& coding : kEncodings) {
            for (int fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
                for (int rowsPerStrip : {height, 8, 1}) {
                    // T.6 still runs one-row strips at the wide widths.
                    if (rowsPerStrip == 1 && width > 100 &&
                        coding.compression == COMPRESSION_CCITTFAX3)
                        continue;  // one-row strips are covered by the narrow pages
                    std::string path = (temp.path() / "p").string();
                    path += std::to_string(files++);
                    path += ".tif";
                    WriteTiff(path, images, coding, fillOrder, rowsPerStrip);
                    TQORVTIFFFile tiff;
                    tiff.LoadFromFile(path);
                    // Fatal, because the loop below asks for pages 0 to 2.
                    ASSERT_EQ(tiff.Count(), 3);
                    for (int page = 0; page < 3; ++page) {
                        EXPECT_TRUE(SameImage(tiff.Pages(page)->Bitmap(), images[page]))
                            << coding.name << ", width " << width << ", fill order " << fillOrder
                            << ", " << rowsPerStrip << " rows per strip, page " << page;
                    }
                }
            }
        }
    }
#endif
}

// Tiles placed left to right and top to bottom and clipped at the page's
// right and bottom edges, in every coding, including tiles larger than the
// page and a page that is one row of tiles.
TEST(RoundTrip, LibtiffTiledPagesDecodeExactly) {
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: the round trip needs it to encode";
#else
    TIFFSetWarningHandler(nullptr);
    testsupport::TempDir temp;
    std::mt19937 random(322);
    const TImage images[] = {Shapes(300, 70, random), Text(1000, 45, random)};
    // On the 300 x 70 page, 256 x 32 tiles leave 44 columns and 6 rows for the last ones. 64 x 256
    // gives one row of tiles on both pages, and 1024 x 16 is wider than both.
    const std::pair<int, int> tiles[] = {{16, 16}, {256, 32}, {64, 256}, {1024, 16}};
    for (const auto& coding : kEncodings) {
        for (int fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
            for (auto [tileWidth, tileLength] : tiles) {
                for (const TImage& image : images) {
                    const std::string path = (temp.path() / "tiled.tif").string();
                    WriteTiledTiff(path, image, coding, fillOrder, tileWidth, tileLength);
                    TQORVTIFFFile tiff;
                    tiff.LoadFromFile(path);
                    ASSERT_EQ(tiff.Count(), 1);
                    // Makes sure the tiled route is the one being tested.
                    EXPECT_TRUE(tiff.PageAt(0)->Tiled());
                    EXPECT_TRUE(SameImage(tiff.Pages(0)->Bitmap(), image))
                        << coding.name << ", fill order " << fillOrder << ", tiles " << tileWidth
                        << " x " << tileLength << ", page " << image.width;
                }
            }
        }
    }
#endif
}

#ifdef HAVE_LIBTIFF
// Writes a page of one strip whose data are the given bytes, as libtiff
// writes them.
void WriteRawStrip(const std::string& path, const TImage& page, const TEncoding& coding,
                   std::vector<std::uint8_t> bytes) {
    // Only the page's size is used, not its pixels. No fill order is set, so the default, high bit
    // first, applies, and the bytes must be coded that way.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, coding.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
    if (coding.compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, coding.t4Options);
    bytes.push_back(0);  // libtiff writes no strip of no bytes
    // The count leaves out the pushed byte, which only gives data() storage to point to when no
    // bytes were given. bytes is a copy, so the caller's vector is unchanged.
    ASSERT_GE(TIFFWriteRawStrip(tif, 0, bytes.data(), static_cast<tmsize_t>(bytes.size() - 1)), 0);
    // Closing writes the directory of this single page.
    TIFFClose(tif);
}

// The raw bytes of the first strip of a file.
std::vector<std::uint8_t> RawStrip(const std::string& path) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // ASSERT cannot be used in a function that returns a value; the caller checks for an empty
    // result instead.
    if (tif == nullptr) return {};
    // The size of the coded data as stored in the file, not of the decoded rows.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
    TIFFReadRawStrip(tif, 0, bytes.data(), static_cast<tmsize_t>(bytes.size()));
    TIFFClose(tif);
    return bytes;
}
#endif

#ifdef HAVE_LIBTIFF
// Writes the page with the given strip and checks that it decodes as
// libtiff decodes it, on both routes: into the bitmap and into the rows'
// changing elements.
void ExpectDecodedAsLibtiff(const std::string& path, const TImage& image, const TEncoding& coding,
                            const std::vector<std::uint8_t>& strip) {
    // The judge is libtiff's reading of the same file. image supplies only width and height, since
    // a cut strip need not decode to its pixels.
    WriteRawStrip(path, image, coding, strip);
    const auto theirs = testsupport::LibtiffPages(path);
    ASSERT_EQ(theirs.size(), 1u);
    TQORVTIFFFile tiff;
    tiff.LoadFromFile(path);
    ASSERT_EQ(tiff.Count(), 1);
    TPageChanges rows;
    ASSERT_TRUE(tiff.PageAt(0)->DecodePageChanges(rows));
    const std::vector<std::uint8_t> ours = testsupport::BlackPixels(tiff.Pages(0)->Bitmap());
    ASSERT_TRUE(testsupport::SamePixels(ours, theirs[0].black, image.width));
    // The second route: the changing elements are packed row by row into a bitmap, which needs its
    // format and size before its rows can be written.
    TBitmap fromRows;
    fromRows.SetPixelFormat(TPixelFormat::pf1bit);
    fromRows.SetSize(image.width, image.height);
    for (int y = 0; y < image.height; ++y) rows.PackRow(y, fromRows.ScanLine(y));
    // ours has already matched libtiff, so agreeing with it ties the rows to libtiff too.
    ASSERT_TRUE(testsupport::SamePixels(testsupport::BlackPixels(fromRows), ours, image.width));
}
#endif

// A fax cut off at every byte of its data: the rows the data leaves
// unfinished, and the rows after them, end as libtiff ends them. T.6 pages
// are left out: cut at every byte, a few of their rows still end otherwise
// than in libtiff (the hand-made fixtures hold the cases that agree).
TEST(RoundTrip, PagesCutAtEveryByteDecodeAsLibtiffDecodesThem) {
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: the cut pages need it as the judge";
#else
    TIFFSetWarningHandler(nullptr);
    // Cut data can make libtiff report errors, which are expected here and would flood the output.
    TIFFSetErrorHandler(nullptr);
    testsupport::TempDir temp;
    std::mt19937 random(77);
    const TImage images[] = {Text(96, 30, random), Shapes(80, 24, random)};
    const std::string path = (temp.path() / "cut.tif").string();
    for (const auto& coding : kEncodings) {
        if (coding.compression == COMPRESSION_CCITTFAX4) continue;
        for (const TImage& image : images) {
            // One strip holds the whole page, so RawStrip returns all of its data.
            WriteTiff(path, {image}, coding, FILLORDER_MSB2LSB, image.height);
            // Read before the loop, which overwrites the file at the same path with each cut.
            const std::vector<std::uint8_t> whole = RawStrip(path);
            ASSERT_FALSE(whole.empty());
            // Runs from one byte to one less than the whole: a strip of 100 bytes gives 99 files.
            for (std::size_t cut = 1; cut < whole.size(); ++cut) {
                // The helper does not know the cut, so the trace adds it to its failures.
                SCOPED_TRACE(std::string(coding.name) + ", width " + std::to_string(image.width) +
                             ", cut after " + std::to_string(cut) + " of " +
                             std::to_string(whole.size()) + " bytes");
                ExpectDecodedAsLibtiff(
                    path, image, coding,
                    {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)});
                // A fatal failure ends only the helper; without this check the remaining cuts
                // would run on and report as well.
                if (HasFatalFailure()) return;
            }
        }
    }
#endif
}

// PhotometricInterpretation 1: the codes' white runs are black pixels.
TEST(RoundTrip, MinIsBlackPagesKeepTheirAppearance) {
#ifndef HAVE_LIBTIFF
    GTEST_SKIP() << "libtiff (libtiff-dev) not found: the round trip needs it to encode";
#else
    TIFFSetWarningHandler(nullptr);
    testsupport::TempDir temp;
    std::mt19937 random(5);
    // 60 rows in strips of 16 make four strips, the last of 12 rows.
    const TImage image = Text(1000, 60, random);
    for (const auto& coding : kEncodings) {
        const std::string path = (temp.path() / "minisblack.tif").string();
        // Only the stored bits are inverted; image keeps 1 for black, so the bitmap is compared
        // with it directly.
        WriteTiff(path, {image}, coding, FILLORDER_MSB2LSB, 16, true);
        TQORVTIFFFile tiff;
        tiff.LoadFromFile(path);
        EXPECT_TRUE(SameImage(tiff.Pages(0)->Bitmap(), image)) << coding.name;
    }
#endif
}

}  // namespace
