#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "fax/TIFFDECODER2.h"
#include "platform/Exceptions.h"
#include "tiff/TIFFImage.h"

namespace fax2gif {

namespace {

// The largest page converted: 2^28 pixels, 16384 x 16384, with every row
// counted as at least one 32-bit word as the bitmap stores it. Its bitmap
// takes 32 MiB and its row changes up to four times that, so a larger page
// would cost gigabytes and seconds for a few bytes of file; such pages fail
// before anything is sized for them.
constexpr std::uint64_t kMaxPagePixels = std::uint64_t{1} << 28;

// Bytes of coded data below which a page is never taken as dense.
constexpr std::uint64_t kDenseFloor = 16384;

bool PageTooLarge(std::int32_t width, std::int32_t height) {
    const std::uint64_t rowPixels = (static_cast<std::uint64_t>(std::max(width, 0)) + 31) / 32 * 32;
    return rowPixels * static_cast<std::uint64_t>(std::max(height, 0)) > kMaxPagePixels;
}

std::unique_ptr<TCustomDecoder> NewDecoder(TCoding coding, std::int32_t width, bool reverse,
                                           bool invert) {
    switch (coding) {
        case TCoding::T4OneDim:
            return std::make_unique<TT4Decoder>(width, reverse, invert);
        case TCoding::T4TwoDim:
            return std::make_unique<T2DT4Decoder>(width, reverse, invert);
        case TCoding::T6:
            return std::make_unique<TT6Decoder>(width, reverse, invert);
        case TCoding::ModifiedHuffman:
            return std::make_unique<TT4Decoder>(width, reverse, invert, true);
    }
    return nullptr;
}

// The tiles' rows within a page of width x height are decoded at the
// tiles' width: that area is held to the size of the largest page, so a
// tile wider than any page needs fails, while rows of tiles below the page
// are never decoded.
bool TileRowsTooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t tileWidth) {
    const std::uint64_t across = (width + tileWidth - 1) / tileWidth;
    if (across * height == 0) return false;
    return tileWidth > kMaxPagePixels || across > kMaxPagePixels / tileWidth ||
           (across * tileWidth + 31) / 32 * 32 * height > kMaxPagePixels;
}

// Copies count bits from the start of src into dst from bit `at` on, the
// most significant bit of a byte first; the other bits of dst stay.
void PutBits(const std::uint8_t* src, std::uint8_t* dst, std::int64_t at, std::int64_t count) {
    if (at % 8 == 0) {
        dst += at / 8;
        std::memcpy(dst, src, static_cast<std::size_t>(count / 8));
        if (const auto rest = static_cast<int>(count % 8); rest != 0) {
            const auto keep = static_cast<std::uint8_t>(0xFF >> rest);
            dst[count / 8] =
                static_cast<std::uint8_t>((dst[count / 8] & keep) | (src[count / 8] & ~keep));
        }
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t to = at + i;
        const auto mask = static_cast<std::uint8_t>(0x80 >> (to % 8));
        if ((src[i / 8] >> (7 - i % 8)) & 1) {
            dst[to / 8] |= mask;
        } else {
            dst[to / 8] &= static_cast<std::uint8_t>(~mask);
        }
    }
}

bool KnownCoding(TCoding coding) {
    return coding == TCoding::T4OneDim || coding == TCoding::T4TwoDim || coding == TCoding::T6 ||
           coding == TCoding::ModifiedHuffman;
}

}  // namespace

// Decodes strip after strip into the bitmap, from the top down. Each strip is
// decoded straight into the bitmap rows that it can still fill (the lesser of
// its Rows and the rows left on the page), as if into a buffer of exactly
// those rows copied out row by row: the decoders stop when the rows are
// full, rows a strip claims beyond the page are never decoded, and rows of
// the strip that its data does not reach are white. A failure inside the
// strip loop ends it; the rows of earlier strips stay and the rest of the
// page stays white.
void TQORVTIFFGraphic::DecodePage() {
    ResetBitmap();
    const TTIFFPageInfo info = FPageInfo;
    if (KnownCoding(info.Compression)) {
        if (PageTooLarge(info.Width, info.Height)) RaiseOutOfMemory();
        // One step: sizing width and height apart would first allocate a
        // whole row of Width pixels even for a page of no rows.
        FBitmap.SetSize(info.Width, info.Height);
        if (Tiled()) {
            DecodeTiles();
            FDecoded = true;
            return;
        }
        try {
            const std::int64_t width = FBitmap.Width();
            const std::int64_t height = FBitmap.Height();
            const auto pitch = static_cast<std::int64_t>(FBitmap.Stride());
            const TStripList& strips = Strips();
            std::int64_t row = 0;
            for (int i = 0; i < strips.Count() && row < height; ++i) {
                const TStripItem& strip = *strips.Items(i);
                if (strip.Rows() == 0 || width == 0) continue;
                const std::int64_t rows = std::min<std::int64_t>(strip.Rows(), height - row);
                std::uint8_t* first = FBitmap.ScanLine(static_cast<int>(row));
                try {
                    auto decoder = NewDecoder(info.Compression, static_cast<std::int32_t>(width),
                                              info.FillOrder == 2, info.Inverted == 1);
                    decoder->DecodeRows(strip.Data(), CodedBytes(strip), first, pitch, rows);
                } catch (...) {
                    // A strip that fails leaves no row: its rows are white
                    // again, as the bitmap was made.
                    std::memset(first, 0xFF, static_cast<std::size_t>(rows * pitch));
                    throw;
                }
                row += rows;
            }
        } catch (const std::exception&) {
            // Decoding failures are not reported: the page keeps what it has.
        }
    }
    FDecoded = true;
}

// Decodes tile after tile, left to right and then top to bottom, each
// into a buffer of its rows that reach the page, and copies their part
// within the page's edges into the bitmap. Rows of a tile that its data
// does not reach are white, as in a strip. A failure ends the loop; the
// tile that failed stays white, as does the rest of the page.
void TQORVTIFFGraphic::DecodeTiles() {
    const TTIFFPageInfo info = FPageInfo;
    const std::int64_t width = FBitmap.Width();
    const std::int64_t height = FBitmap.Height();
    const std::int64_t tileWidth = FTileWidth;
    const std::int64_t tileLength = FTileLength;
    if (TileRowsTooLarge(width, height, FTileWidth)) RaiseOutOfMemory();
    const std::int64_t across = (width + tileWidth - 1) / tileWidth;
    const std::int64_t tiles =
        std::min<std::int64_t>(Strips().Count(), across * ((height + tileLength - 1) / tileLength));
    const std::int64_t pitch = (tileWidth + 7) / 8;
    try {
        std::vector<std::uint8_t> buffer(
            static_cast<std::size_t>(pitch * std::min(tileLength, height)));
        for (std::int64_t i = 0; i < tiles; ++i) {
            const TStripItem& tile = *Strips().Items(static_cast<int>(i));
            const std::int64_t x = i % across * tileWidth;
            const std::int64_t y = i / across * tileLength;
            const std::int64_t rows = std::min(tileLength, height - y);
            auto decoder = NewDecoder(info.Compression, static_cast<std::int32_t>(tileWidth),
                                      info.FillOrder == 2, info.Inverted == 1);
            decoder->DecodeRows(tile.Data(), CodedBytes(tile), buffer.data(), pitch, rows);
            const std::int64_t columns = std::min(tileWidth, width - x);
            for (std::int64_t r = 0; r < rows; ++r)
                PutBits(buffer.data() + r * pitch, FBitmap.ScanLine(static_cast<int>(y + r)), x,
                        columns);
        }
    } catch (const std::exception&) {
        // Decoding failures are not reported: the page keeps what it has.
    }
}

// The same decoding into the changing elements of the page's rows, the
// page's bitmap and decoded state left alone. Pages narrower than a machine
// word, of an unknown coding, stored in tiles, with dense coded data or with
// more changes than an eighth of their pixels are left to DecodePage: false.
bool TQORVTIFFGraphic::DecodePageChanges(TPageChanges& page) {
    const TTIFFPageInfo info = FPageInfo;
    if (!KnownCoding(info.Compression) || info.Width < 64 || Tiled()) return false;
    if (PageTooLarge(info.Width, info.Height)) RaiseOutOfMemory();
    const std::int64_t width = info.Width;
    const std::int64_t height = std::max(info.Height, 0);
    // Coded data of more than half a bit per pixel, and more than a small
    // page's, is a dense page (a halftone, noise) whose changes would most
    // likely overflow the room below and have the page decoded twice: it
    // goes to DecodePage at once.
    const TStripList& strips = Strips();
    std::uint64_t coded = 0;
    for (int i = 0; i < strips.Count(); ++i) coded += CodedBytes(*strips.Items(i));
    if (coded > static_cast<std::uint64_t>(width * height / 16) + kDenseFloor) return false;
    page.Start(info.Width, info.Height, static_cast<std::size_t>(width * height / 8 + 65536));
    try {
        for (int i = 0; i < strips.Count() && page.Rows() < height; ++i) {
            const TStripItem& strip = *strips.Items(i);
            if (strip.Rows() == 0) continue;
            const std::int64_t row = page.Rows();
            const std::int64_t rows = std::min<std::int64_t>(strip.Rows(), height - row);
            try {
                auto decoder = NewDecoder(info.Compression, static_cast<std::int32_t>(width),
                                          info.FillOrder == 2, info.Inverted == 1);
                decoder->DecodeChanges(strip.Data(), CodedBytes(strip), page, rows);
            } catch (const TPageChanges::EFull&) {
                throw;
            } catch (...) {
                // A strip that fails leaves no row.
                page.KeepRows(row);
                throw;
            }
        }
    } catch (const TPageChanges::EFull&) {
        return false;
    } catch (const std::exception&) {
        // Decoding failures are not reported: the page keeps what it has.
    }
    // Rows without a strip are white.
    page.AddRows(1, height - page.Rows());
    return true;
}

}  // namespace fax2gif
