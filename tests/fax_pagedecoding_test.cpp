// Page decoding: strips decoded one after the other into the page's bitmap,
// rows carried from strip to strip, and the bounds on what a strip may claim;
// the same rows decoded to their changing elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/FaxBits.h"
#include "support/TiffBuilder.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

using faxtest::B;
using faxtest::kEOLBits;
using faxtest::W;

namespace {

const std::string H = "001 ";

struct TStripData {
    std::string bits;
    std::uint32_t rows;
};

// Decodes the page to its rows' changing elements and checks that they are
// the rows of its bitmap; pages narrower than 64 pixels are left to the
// bitmap.
void ExpectRowChangesOfTheBitmap(TQORVTIFFGraphic& page) {
    TPageChanges rows;
    const bool decoded = page.DecodePageChanges(rows);
    page.DecodePage();
    const TBitmap& bitmap = page.Bitmap();
    const TTIFFPageInfo info = page.GetPageInfo();
    if (info.Width < 64 || static_cast<int>(info.Compression) > 3) {
        EXPECT_FALSE(decoded);
        return;
    }
    ASSERT_TRUE(decoded);
    ASSERT_EQ(rows.Width(), bitmap.Width());
    ASSERT_EQ(rows.Height(), bitmap.Height());
    ASSERT_EQ(rows.Rows(), bitmap.Height());
    std::vector<std::uint8_t> packed((static_cast<std::size_t>(bitmap.Width()) + 7) / 8);
    for (int y = 0; y < bitmap.Height(); ++y) {
        // Changes increase and lie within the row, as the encoder reads them.
        const TPageChanges::TRow row = rows.Row(y);
        for (const std::int32_t* c = row.begin; c != row.end; ++c) {
            ASSERT_LT(*c, bitmap.Width()) << "row " << y;
            if (c != row.begin) {
                ASSERT_LT(c[-1], *c) << "row " << y;
            }
        }
        rows.PackRow(y, packed.data());
        const std::uint8_t* line = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x)
            ASSERT_EQ((packed[x >> 3] >> (7 - (x & 7))) & 1, (line[x >> 3] >> (7 - (x & 7))) & 1)
                << "row " << y << ", pixel " << x;
    }
}

std::unique_ptr<TQORVTIFFGraphic> BuildPage(TCoding coding, int width, int height,
                                            const std::vector<TStripData>& strips,
                                            bool inverted = false) {
    auto page = std::make_unique<TQORVTIFFGraphic>();
    for (const auto& s : strips) {
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(faxtest::Pack(s.bits));
        const auto size = static_cast<std::uint32_t>(bytes->size());
        page->Strips().Add(TStripItem(bytes, 0, size, s.rows));
    }
    TTIFFPageInfo info;
    info.Compression = coding;
    info.FillOrder = 1;
    info.Width = width;
    info.Height = height;
    info.Inverted = inverted ? 1 : 0;
    page->SetPageInfo(info);
    return page;
}

// The page of the strips, checked to decode to the same rows both ways.
std::unique_ptr<TQORVTIFFGraphic> MakePage(TCoding coding, int width, int height,
                                           const std::vector<TStripData>& strips,
                                           bool inverted = false) {
    auto page = BuildPage(coding, width, height, strips, inverted);
    ExpectRowChangesOfTheBitmap(*page);
    return page;
}

// The page's rows as runs would draw them: 'W' white, 'B' black.
std::string RowText(const TBitmap& bitmap, int y) {
    std::string s;
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) s += (row[x / 8] >> (7 - x % 8)) & 1 ? 'W' : 'B';
    return s;
}

std::string Runs(int white, int black, int width) {
    std::string s(white, 'W');
    s += std::string(black, 'B');
    s += std::string(width - white - black, 'W');
    return s;
}

TEST(PageDecoding, RowsFollowOnFromStripToStrip) {
    // 2200 rows in strips of 64: strip k holds rows of k % 16 white pixels
    // and the rest black. The last strip claims 64 rows; 24 remain.
    std::vector<TStripData> strips;
    for (int k = 0; k * 64 < 2200; ++k) {
        std::string bits;
        for (int r = 0; r < 64; ++r) bits += H + W(k % 16) + B(16 - k % 16);
        strips.push_back({bits, 64});
    }
    auto page = MakePage(TCoding::T6, 16, 2200, strips);
    ASSERT_TRUE(page->IsDecoded());
    ASSERT_EQ(page->Bitmap().Height(), 2200);
    for (int y = 0; y < 2200; ++y)
        ASSERT_EQ(RowText(page->Bitmap(), y), Runs((y / 64) % 16, 16 - (y / 64) % 16, 16)) << y;
}

TEST(PageDecoding, RowsAStripDoesNotReachAreWhiteLikeRowsWithoutAStrip) {
    // Strip 0 claims 6 rows and holds two, strip 1 holds rows 6 and 7, and
    // rows 8 and 9 have no strip. Rows 2 to 5 are white as rows 8 and 9
    // are, whatever the inversion, on both routes.
    for (const bool inverted : {false, true}) {
        for (const TCoding coding : {TCoding::T4OneDim, TCoding::T6}) {
            const std::string start = coding == TCoding::T6 ? H : kEOLBits;
            auto row = [&](int white) { return start + W(white) + B(64 - white); };
            auto page =
                MakePage(coding, 64, 10, {{row(3) + row(4), 6}, {row(5) + row(6), 2}}, inverted);
            SCOPED_TRACE(std::string(coding == TCoding::T6 ? "T.6" : "T.4") +
                         (inverted ? ", inverted" : ""));
            auto decoded = [&](int white) {
                const std::string plain = Runs(white, 64 - white, 64);
                std::string shown = plain;
                if (inverted)
                    for (char& c : shown) c = c == 'W' ? 'B' : 'W';
                return shown;
            };
            const TBitmap& bitmap = page->Bitmap();
            const std::string white(64, 'W');
            const std::string expected[10] = {decoded(3), decoded(4), white,      white, white,
                                              white,      decoded(5), decoded(6), white, white};
            for (int y = 0; y < 10; ++y) EXPECT_EQ(RowText(bitmap, y), expected[y]) << y;
        }
    }
}

TEST(PageDecoding, StripRowsAreBoundedByThePage) {
    // A strip claiming 4294967294 rows decodes the page's three rows; a
    // strip of 0 rows is skipped and the next one starts at the top.
    const std::string rows = kEOLBits + W(5) + B(1723) + kEOLBits + W(1728) + kEOLBits + W(0) +
                             B(1728) + kEOLBits + W(7) + B(1721) + kEOLBits;
    auto page = MakePage(TCoding::T4OneDim, 1728, 3,
                         {{kEOLBits + W(0) + B(1728) + kEOLBits, 0}, {rows, 4294967294u}});
    const TBitmap& bitmap = page->Bitmap();
    EXPECT_EQ(RowText(bitmap, 0), Runs(5, 1723, 1728));
    EXPECT_EQ(RowText(bitmap, 1), std::string(1728, 'W'));
    EXPECT_EQ(RowText(bitmap, 2), std::string(1728, 'B'));
}

TEST(PageDecoding, OnePixelWideRowsFromOneRowStrips) {
    std::vector<TStripData> strips;
    for (int k = 0; k < 9; ++k) strips.push_back({H + W(k % 2) + B(1 - k % 2), 1});
    auto page = MakePage(TCoding::T6, 1, 9, strips);
    for (int y = 0; y < 9; ++y) EXPECT_EQ(RowText(page->Bitmap(), y), y % 2 ? "W" : "B") << y;
}

TEST(PageDecoding, DenseCodedDataGoesStraightToTheBitmap) {
    // Rows of one-pixel runs take 4.5 bits per pixel in T.4 1D. Past a
    // floor of 16 KiB of such data and half a bit a pixel the page is left
    // to the bitmap (270 rows take 19,845 bytes, 1,300 past that); a smaller
    // one still decodes to row changes.
    std::string row = kEOLBits;
    for (int x = 0; x < 128; x += 2) row += W(1) + B(1);
    std::string alternating(128, 'W');
    for (int x = 1; x < 128; x += 2) alternating[x] = 'B';
    for (const int height : {300, 270, 20}) {
        std::string bits;
        for (int y = 0; y < height; ++y) bits += row;
        auto page =
            BuildPage(TCoding::T4OneDim, 128, height, {{bits, static_cast<std::uint32_t>(height)}});
        SCOPED_TRACE(height);
        if (height > 20) {
            TPageChanges rows;
            EXPECT_FALSE(page->DecodePageChanges(rows));
            page->DecodePage();
        } else {
            ExpectRowChangesOfTheBitmap(*page);
        }
        for (int y = 0; y < height; ++y) ASSERT_EQ(RowText(page->Bitmap(), y), alternating) << y;
    }
}

TEST(PageDecoding, PagesWithMoreChangesThanTheirRoomGoToTheBitmap) {
    // Vertical stripes four pixels wide: after the first row every change
    // is one V0 bit, so the data stays below the dense floor while the rows
    // hold about twice the changes that a page has room for (an eighth of
    // its pixels and a margin). Such a page is decoded to the bitmap.
    const int width = 1024;
    std::string first = H + W(4) + B(4), below;
    for (int x = 8; x < width; x += 8) first += H + W(4) + B(4);
    below.assign(width / 4, '1');
    std::string stripes;
    for (int x = 0; x < width; x += 8) stripes += "WWWWBBBB";
    for (const int height : {600, 300}) {
        std::string bits = first;
        for (int y = 1; y < height; ++y) bits += below;
        auto page =
            BuildPage(TCoding::T6, width, height, {{bits, static_cast<std::uint32_t>(height)}});
        SCOPED_TRACE(height);
        TPageChanges rows;
        // 300 rows take 76,500 changes, within the room; 600 rows do not.
        EXPECT_EQ(page->DecodePageChanges(rows), height == 300);
        page->DecodePage();
        for (int y = 0; y < height; ++y) ASSERT_EQ(RowText(page->Bitmap(), y), stripes) << y;
    }
}

// A page is held as rows of whole 32-pixel groups, 2^28 pixels at most:
// pages up to that size decode on both routes, larger ones fail with
// EOutOfMemory before anything is made for them.
TEST(PageDecoding, PagesUpToTheLargestSizeDecode) {
    struct Case {
        int width, height;
        bool fits;
    };
    const Case cases[] = {
        {16384, 16384, true},  {16353, 16384, true},   // rows round up to 16384
        {16384, 16385, false}, {16385, 16384, false},  // rows round up to 16416
        {1, 1 << 23, true},    {1, (1 << 23) + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        auto page = BuildPage(TCoding::T6, c.width, c.height,
                              {{H + W(0) + B(c.width), static_cast<std::uint32_t>(c.height)}});
        TPageChanges rows;
        if (c.fits) {
            if (c.width >= 64) {
                EXPECT_TRUE(page->DecodePageChanges(rows));
                EXPECT_EQ(rows.Rows(), c.height);
            }
            ASSERT_NO_THROW(page->DecodePage());
            EXPECT_EQ(page->Bitmap().Width(), c.width);
            EXPECT_EQ(page->Bitmap().Height(), c.height);
            EXPECT_EQ(RowText(page->Bitmap(), 0).substr(0, 1), "B");
        } else {
            if (c.width >= 64) {
                EXPECT_THROW(page->DecodePageChanges(rows), EOutOfMemory);
            }
            EXPECT_THROW(page->DecodePage(), EOutOfMemory);
        }
    }
}

TEST(PageDecoding, NothingToDecode) {
    // Width 0: the strips are skipped.
    auto empty = MakePage(TCoding::T6, 0, 5, {{H + W(0) + B(0), 5}});
    EXPECT_TRUE(empty->IsDecoded());
    EXPECT_EQ(empty->Bitmap().Width(), 0);
    // An unknown coding gives a white 1 x 1 page.
    auto unknown = MakePage(static_cast<TCoding>(4), 16, 4, {{H + W(0) + B(16), 4}});
    EXPECT_TRUE(unknown->IsDecoded());
    EXPECT_EQ(unknown->Bitmap().Width(), 1);
    EXPECT_EQ(unknown->Bitmap().Height(), 1);
    EXPECT_EQ(RowText(unknown->Bitmap(), 0), "W");
}

TEST(PageDecoding, RowChangesAreTheRowsOfTheBitmap) {
    // Strips of any data, good and damaged, claiming any number of rows:
    // short strips, missing strips, strips beyond the page, both fill
    // orders and inversion, all four codings.
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        TQORVTIFFGraphic page;
        const int width = std::vector<int>{1, 63, 64, 65, 100, 1728}[random() % 6];
        const int height = 1 + static_cast<int>(random() % 90);
        const int strips = static_cast<int>(random() % 6);
        for (int k = 0; k < strips; ++k) {
            std::string bits;
            const int rows = static_cast<int>(random() % 20);
            for (int r = 0; r < rows; ++r) {
                bits += kEOLBits;
                if (random() % 4 == 0) bits += "1";  // a tag bit, or a V0 code
                for (int x = 0; x < width;) {
                    const int white = static_cast<int>(random() % 30),
                              black = 1 + static_cast<int>(random() % 9);
                    bits += W(std::min(white, width - x));
                    x += std::min(white, width - x);
                    if (x < width) bits += B(std::min(black, width - x));
                    x += std::min(black, width - x);
                }
                if (random() % 10 == 0) bits += "000000010";  // damage
            }
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(faxtest::Pack(bits));
            const auto claimed =
                static_cast<std::uint32_t>(random() % 8 == 0 ? 4000000000u : 1 + random() % 25);
            page.Strips().Add(
                TStripItem(bytes, 0, static_cast<std::uint32_t>(bytes->size()), claimed));
        }
        TTIFFPageInfo info;
        info.Compression = static_cast<TCoding>(random() % 4);
        info.FillOrder = random() % 2 ? 1 : 2;
        info.Inverted = random() % 4 == 0;
        info.Width = width;
        info.Height = height;
        page.SetPageInfo(info);
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectRowChangesOfTheBitmap(page);
    }
}

}  // namespace

// Tiles at every bit offset of the page's rows, against pixels placed one
// by one. Each tile row is coded as runs (modified Huffman, each row from a
// byte boundary).
class TTiledPage {
public:
    TTiledPage(int width, int height, int tileWidth, int tileLength)
        : width_(width), height_(height), tileWidth_(tileWidth), tileLength_(tileLength) {}

    // Adds a tile's coding with random pixels; answers its number.
    int AddStream(std::mt19937& random) {
        std::vector<std::vector<bool>> black(static_cast<std::size_t>(tileLength_));
        std::string bits;
        for (auto& row : black) {
            for (int x = 0; x < tileWidth_; ++x) row.push_back(random() % 3 == 0);
            bits += faxtest::MHRow(row);
        }
        streams_.push_back(faxtest::Pack(bits));
        pixels_.push_back(std::move(black));
        return static_cast<int>(streams_.size()) - 1;
    }
    // Tile i of the page (left to right, then top to bottom) takes stream s.
    void UseStream(int s) { tiles_.push_back(s); }
    // The codes' white runs become black (BlackIsZero).
    void Invert() { photometric_ = 1; }

    // The page decoded from the file these tiles make.
    std::unique_ptr<TQORVTIFFFile> Decode() const {
        using testsupport::TiffField;
        std::vector<TiffField> fields = {
            TiffField::Long(256, static_cast<std::uint32_t>(width_)),
            TiffField::Long(257, static_cast<std::uint32_t>(height_)),
            TiffField::Short(259, 2),
            TiffField::Short(262, photometric_),
            TiffField::Long(322, static_cast<std::uint32_t>(tileWidth_)),
            TiffField::Long(323, static_cast<std::uint32_t>(tileLength_))};
        std::vector<std::uint32_t> at, offsets, counts;
        std::uint32_t next = 8;  // the streams follow the header
        for (const auto& s : streams_) {
            at.push_back(next);
            next += static_cast<std::uint32_t>(s.size());
        }
        for (int s : tiles_) {
            offsets.push_back(at[static_cast<std::size_t>(s)]);
            counts.push_back(
                static_cast<std::uint32_t>(streams_[static_cast<std::size_t>(s)].size()));
        }
        fields.push_back(TiffField::Longs(324, offsets));
        fields.push_back(TiffField::Longs(325, counts));
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
            testsupport::BuildTiff({{fields, streams_}}).bytes);
        auto file = std::make_unique<TQORVTIFFFile>();
        file->LoadFromBytes(bytes);
        return file;
    }

    // Whether the page's pixel (x, y) is black, from the tile it lies in.
    bool Black(int x, int y) const {
        const int across = (width_ + tileWidth_ - 1) / tileWidth_;
        const auto tile = static_cast<std::size_t>(y / tileLength_ * across + x / tileWidth_);
        if (tile >= tiles_.size()) return false;
        const auto& rows = pixels_[static_cast<std::size_t>(tiles_[tile])];
        return rows[static_cast<std::size_t>(y % tileLength_)]
                   [static_cast<std::size_t>(x % tileWidth_)];
    }

private:
    int width_, height_, tileWidth_, tileLength_;
    std::uint16_t photometric_ = 0;
    std::vector<std::vector<std::uint8_t>> streams_;
    std::vector<std::vector<std::vector<bool>>> pixels_;
    std::vector<int> tiles_;
};

void ExpectTilePixels(const TTiledPage& tiled, TQORVTIFFFile& file, int width, int height) {
    const TBitmap& bitmap = file.Pages(0)->Bitmap();
    ASSERT_EQ(bitmap.Width(), width);
    ASSERT_EQ(bitmap.Height(), height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(((row[x >> 3] >> (7 - (x & 7))) & 1) == 0, tiled.Black(x, y))
                << "pixel " << x << ", row " << y;
    }
}

TEST(PageDecoding, TilesArePlacedAtAnyBitOffset) {
    // Tile widths below, at and past a byte, a 56-bit piece and a 64-bit
    // word; pages that cut the last tiles at the right and bottom edges.
    struct TCase {
        int width, height, tileWidth, tileLength;
    };
    const TCase cases[] = {{61, 3, 1, 3},    {100, 9, 17, 4},   {70, 5, 8, 2},    {90, 2, 24, 1},
                           {45, 7, 7, 7},    {300, 4, 57, 3},   {250, 5, 63, 2},  {260, 3, 65, 3},
                           {400, 3, 113, 2}, {1728, 6, 200, 4}, {129, 2, 128, 2}, {16, 3, 16, 3}};
    std::mt19937 random(17);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in tiles of " +
                     std::to_string(c.tileWidth) + " x " + std::to_string(c.tileLength));
        TTiledPage tiled(c.width, c.height, c.tileWidth, c.tileLength);
        const int tiles = (c.width + c.tileWidth - 1) / c.tileWidth *
                          ((c.height + c.tileLength - 1) / c.tileLength);
        for (int i = 0; i < tiles; ++i) tiled.UseStream(tiled.AddStream(random));
        ExpectTilePixels(tiled, *tiled.Decode(), c.width, c.height);
    }
}

TEST(PageDecoding, TilesSharingTheirBytesArePlacedEachAsItself) {
    // Five codings in runs of three tiles, and a page wider than the tiles
    // decoded together (1024 tiles of 1 x 16384): a run crosses that
    // boundary, and a tile missing at the end stays white.
    std::mt19937 random(5);
    for (const int width : {40, 1030}) {
        SCOPED_TRACE(width);
        const int length = width > 1000 ? 16384 : 5;
        TTiledPage tiled(width, length, 1, length);
        for (int s = 0; s < 5; ++s) tiled.AddStream(random);
        for (int i = 0; i + 1 < width; ++i) tiled.UseStream(i / 3 % 5);
        ExpectTilePixels(tiled, *tiled.Decode(), width, length);
    }
}

TEST(PageDecoding, TiledRowChangesAreTheRowsOfTheBitmap) {
    // Tiles joined into rows of changes: tile widths below, at and past a
    // byte and a word, tiles cut at the right and bottom edges (one wider
    // than the page), tiles sharing their bytes with the tile before or the
    // tile above, tiles missing at the end of a row of tiles and whole rows
    // of them, and inverted pages, whose missing tiles are white all the same.
    enum TUse { kOwn, kRunsOfThree, kOne };
    struct TCase {
        int width, height, tileWidth, tileLength;
        TUse use;
        int missing;
        bool inverted;
    };
    const TCase cases[] = {
        {70, 5, 1, 5, kOwn, 0, false},
        {70, 5, 1, 5, kRunsOfThree, 4, false},
        {100, 9, 17, 4, kOwn, 0, false},
        {100, 9, 17, 4, kRunsOfThree, 2, true},
        {96, 6, 8, 3, kOne, 0, false},
        {250, 5, 63, 2, kOwn, 7, true},
        {260, 3, 65, 3, kOne, 1, true},
        {129, 2, 128, 2, kOwn, 0, false},
        {70, 4, 100, 3, kRunsOfThree, 0, false},
        {64, 9, 64, 3, kOne, 0, true},
        {1728, 6, 200, 4, kRunsOfThree, 3, false},
        {300, 4, 57, 3, kOne, 0, true},
        {90, 2, 24, 1, kOwn, 0, true},
    };
    std::mt19937 random(23);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in tiles of " +
                     std::to_string(c.tileWidth) + " x " + std::to_string(c.tileLength) + ", use " +
                     std::to_string(c.use) + ", " + std::to_string(c.missing) + " missing" +
                     (c.inverted ? ", inverted" : ""));
        TTiledPage tiled(c.width, c.height, c.tileWidth, c.tileLength);
        if (c.inverted) tiled.Invert();
        const int tiles = (c.width + c.tileWidth - 1) / c.tileWidth *
                          ((c.height + c.tileLength - 1) / c.tileLength);
        const int streams = c.use == kOwn ? tiles : c.use == kRunsOfThree ? 2 : 1;
        for (int s = 0; s < streams; ++s) tiled.AddStream(random);
        for (int i = 0; i < tiles - c.missing; ++i)
            tiled.UseStream(c.use == kOwn ? i : c.use == kRunsOfThree ? i / 3 % 2 : 0);
        const auto file = tiled.Decode();
        ExpectRowChangesOfTheBitmap(*file->Pages(0));
        if (!c.inverted) ExpectTilePixels(tiled, *file, c.width, c.height);
    }
}
