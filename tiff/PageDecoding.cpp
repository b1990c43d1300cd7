#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "fax/TIFFDECODER2.h"
#include "platform/Bits.h"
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

// The decoder of the page's coding, bit order and colours for rows of width
// pixels.
std::unique_ptr<TCustomDecoder> NewDecoder(const TTIFFPageInfo& info, std::int64_t width) {
    return NewDecoder(info.Compression, static_cast<std::int32_t>(width), info.FillOrder == 2,
                      info.Inverted == 1);
}

// Room for the changing elements of a page's rows: an eighth of its pixels,
// and some besides for pages of a few rows.
std::size_t ChangesRoom(std::int64_t width, std::int64_t height) {
    return static_cast<std::size_t>(width * height / 8 + 65536);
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

// The tiles across a page of width x height, and how many of its tiles
// are decoded: those the list holds, up to the page's last row of tiles
// (missing ones stay white). EOutOfMemory for rows of tiles too large.
struct TTileGrid {
    std::int64_t across, tiles;
};
TTileGrid TileGrid(std::int64_t width, std::int64_t height, std::int64_t tileWidth,
                   std::int64_t tileLength, int listed) {
    if (TileRowsTooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                         static_cast<std::uint64_t>(tileWidth)))
        RaiseOutOfMemory();
    const std::int64_t across = (width + tileWidth - 1) / tileWidth;
    return {across,
            std::min<std::int64_t>(listed, across * ((height + tileLength - 1) / tileLength))};
}

// Writes bits into a row of a 1-bit bitmap one after the other from a bit
// position on, the most significant bit of a byte first, and leaves the
// row's other bits as they are. Bits gather in a word that is stored when
// full: each piece of a row costs a shift and an OR, wherever it falls.
class TRowBits {
public:
    TRowBits(std::uint8_t* row, std::int64_t at)
        : out_(row + at / 8), count_(static_cast<int>(at % 8)) {
        // The bits before `at` in its byte are stored again as they are.
        if (count_ != 0) bits_ = std::uint64_t{out_[0]} >> (8 - count_) << (64 - count_);
    }

    // Appends count bits from the start of src; src has 8 bytes to spare.
    void Append(const std::uint8_t* src, std::int64_t count) {
        for (; count > 56; count -= 56, src += 7) Put(LoadBigEndian(src) >> 8 << 8, 56);
        if (count > 0)
            Put(LoadBigEndian(src) >> (64 - count) << (64 - count), static_cast<int>(count));
    }

    // Stores the bits still gathered; of the last byte only they change.
    void Finish() {
        int k = 0;
        for (; 8 * (k + 1) <= count_; ++k)
            out_[k] = static_cast<std::uint8_t>(bits_ >> (56 - 8 * k));
        if (const int rest = count_ % 8; rest != 0) {
            const auto keep = static_cast<std::uint8_t>(0xFF >> rest);
            out_[k] = static_cast<std::uint8_t>(
                (out_[k] & keep) | (static_cast<std::uint8_t>(bits_ >> (56 - 8 * k)) & ~keep));
        }
    }

private:
    // Appends the count (at most 56) highest bits of v; its other bits are 0.
    void Put(std::uint64_t v, int count) {
        bits_ |= v >> count_;
        count_ += count;
        if (count_ < 64) return;
        StoreBigEndian(out_, bits_);
        out_ += 8;
        count_ -= 64;
        bits_ = v << (count - count_);
    }

    std::uint8_t* out_;       // where the gathered bits go
    std::uint64_t bits_ = 0;  // the gathered bits, highest first
    int count_;               // how many
};

// The buffer of the tiles decoded together holds up to this many bytes,
// or one tile: as many tiles across as fit.
constexpr std::int64_t kTileGroupBytes = std::int64_t{16} << 20;

// What a slot of the tile buffer holds: the bytes it was decoded from, and
// its rows.
struct THeldTile {
    const std::uint8_t* data = nullptr;
    std::uint32_t bytes = 0;
    std::int64_t rows = -1;
    bool operator==(const THeldTile&) const = default;
};

// The decoded rows of a group of tiles side by side, each tile row in
// tilePitch bytes, count tiles a buffer row; what each slot holds; and for
// each tile of the group the slot it is placed from. Tiles of the same
// bytes and rows share one slot: a tile is decoded only when neither the
// slot of the tile before it nor its own slot holds it already. A tile
// takes a slot at or before its own, so decoding into its own slot never
// overwrites one in use.
struct TTileBuffer {
    TTileBuffer(std::int64_t tilePitch_, std::int64_t count_, std::int64_t rows)
        : tilePitch(tilePitch_),
          count(count_),
          bytes(static_cast<std::size_t>(tilePitch * count * rows + 8)),  // 8 to spare for TRowBits
          held(static_cast<std::size_t>(count)),
          source(static_cast<std::size_t>(count)) {}

    std::int64_t Pitch() const { return tilePitch * count; }
    std::uint8_t* Slot(std::int64_t g) { return bytes.data() + g * tilePitch; }

    // Gives tile g of the group a slot that holds `tile`; false when the
    // tile must first be decoded into Slot(g), which it then holds.
    bool Assign(std::int64_t g, const THeldTile& tile) {
        const auto at = static_cast<std::size_t>(g);
        if (g > 0 && held[source[at - 1]] == tile) {
            source[at] = source[at - 1];
            return true;
        }
        source[at] = at;
        const bool holds = held[at] == tile;
        held[at] = tile;
        return holds;
    }
    void Forget(std::int64_t g) { held[static_cast<std::size_t>(g)] = THeldTile{}; }

    // Copies rows rows of the first n tiles into the page from (x, y) on,
    // each tileWidth wide and cut at the page's right edge.
    void Place(std::int64_t n, std::int64_t rows, TBitmap& page, std::int64_t x, std::int64_t y,
               std::int64_t tileWidth) const {
        if (n <= 0) return;
        const std::int64_t last = std::min(tileWidth, page.Width() - x - (n - 1) * tileWidth);
        for (std::int64_t r = 0; r < rows; ++r) {
            TRowBits row(page.ScanLine(static_cast<int>(y + r)), x);
            const std::uint8_t* from = bytes.data() + r * Pitch();
            for (std::size_t g = 0; g < static_cast<std::size_t>(n); ++g)
                row.Append(from + static_cast<std::int64_t>(source[g]) * tilePitch,
                           g + 1 < static_cast<std::size_t>(n) ? tileWidth : last);
            row.Finish();
        }
    }

    std::int64_t tilePitch;
    std::int64_t count;
    std::vector<std::uint8_t> bytes;
    std::vector<THeldTile> held;
    std::vector<std::size_t> source;
};

// The rows of a row of tiles as changing elements: each tile's rows, at
// the tiles' width, from its first row on in a store of them. Tiles of the
// same bytes and rows as the tile before them, or as the tile above them,
// share its rows; the others are decoded one after the other into the store.
class TTileRowChanges {
public:
    // Forgets the tiles and starts the store for n tiles of rows rows,
    // room for at most maxChanges changing elements.
    void Start(std::int64_t n, std::int64_t rows, std::int64_t tileWidth, std::size_t maxChanges) {
        tiles_.clear();
        const auto most = static_cast<std::uint64_t>(tileWidth) * static_cast<std::uint64_t>(rows) *
                          static_cast<std::uint64_t>(n);
        store_.Start(static_cast<int>(tileWidth), static_cast<int>(rows * n),
                     static_cast<std::size_t>(std::min<std::uint64_t>(maxChanges, most)));
    }

    // Gives the next tile the rows of `tile`, decoded by decode(tile, store)
    // unless shared; false, with no rows kept, when decoding fails.
    // TPageChanges::EFull when the store cannot hold them.
    template <typename Decode>
    bool Take(const THeldTile& tile, const TTileRowChanges& above, Decode&& decode) {
        const std::size_t g = tiles_.size();
        if (g > 0 && tiles_.back().held == tile) {
            tiles_.push_back(tiles_.back());
        } else if (g < above.tiles_.size() && above.tiles_[g].held == tile) {
            tiles_.push_back(above.tiles_[g]);
        } else {
            const std::int64_t first = store_.Rows();
            try {
                decode(tile, store_);
            } catch (const TPageChanges::EFull&) {
                throw;
            } catch (const std::exception&) {
                store_.KeepRows(first);
                return false;
            }
            tiles_.push_back({tile, store_, first});
        }
        return true;
    }

    // Appends rows rows to page, width wide: the tiles taken placed side
    // by side, each tileWidth wide and cut at the page's right edge, and
    // white where no tile was taken. Tiles of the same bytes side by side
    // are taken together: where a row of theirs is all of the bit value
    // before them, they add no change.
    void Join(TPageChanges& page, std::int64_t rows, std::int64_t width, std::int64_t tileWidth) {
        runs_.clear();
        for (std::size_t g = 0; g < tiles_.size(); ++g)
            if (g == 0 || !(tiles_[g].held == tiles_[g - 1].held)) runs_.push_back(g);
        runs_.push_back(tiles_.size());
        for (std::int64_t r = 0; r < rows; ++r) {
            row_.clear();
            int first = tiles_.empty() ? 1 : tiles_[0].rows.Row(tiles_[0].first + r).first;
            int bit = first;  // the row's bit value at x
            std::int64_t x = 0;
            for (std::size_t k = 0; k + 1 < runs_.size(); ++k) {
                const TTile& tile = tiles_[runs_[k]];
                const TPageChanges::TRow part = tile.rows.Row(tile.first + r);
                const auto count = static_cast<std::int64_t>(runs_[k + 1] - runs_[k]);
                if (part.begin == part.end && part.first == bit) {
                    x += count * tileWidth;
                    continue;
                }
                for (std::int64_t t = 0; t < count; ++t, x += tileWidth) {
                    if (part.first != bit) Flip(x);
                    bit = part.first;
                    const std::int64_t cut = std::min(tileWidth, width - x);
                    for (const std::int32_t* c = part.begin; c != part.end && *c < cut; ++c) {
                        Flip(x + *c);
                        bit ^= 1;
                    }
                }
            }
            if (bit != 1 && x < width) Flip(x);
            page.AddRow(first, row_.data(), row_.data() + row_.size());
        }
    }

private:
    struct TTile {
        THeldTile held;
        TPageChanges rows;  // shares the store it was decoded into
        std::int64_t first;
    };

    // A change at x; two at one position flip nothing.
    void Flip(std::int64_t x) {
        if (!row_.empty() && row_.back() == x)
            row_.pop_back();
        else
            row_.push_back(static_cast<std::int32_t>(x));
    }

    TPageChanges store_;
    std::vector<TTile> tiles_;
    std::vector<std::size_t> runs_;  // where each run of tiles of the same bytes starts
    std::vector<std::int32_t> row_;  // the page row being joined
};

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
                    auto decoder = NewDecoder(info, width);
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

// Decodes the tiles, left to right and then top to bottom, and copies
// their part within the page's edges into the bitmap. Rows of a tile that
// its data does not reach are white, as in a strip. A failure ends the
// loop; the tile that failed stays white, as does the rest of the page.
//
// The tiles of a row of tiles are decoded side by side into one buffer,
// as many as it holds, and placed row by row: each row of the page is then
// written in one pass along it, not once for every narrow tile.
void TQORVTIFFGraphic::DecodeTiles() {
    const TTIFFPageInfo info = FPageInfo;
    const std::int64_t height = FBitmap.Height();
    const std::int64_t tileWidth = FTileWidth;
    const std::int64_t tileLength = FTileLength;
    const auto [across, tiles] =
        TileGrid(FBitmap.Width(), height, tileWidth, tileLength, Strips().Count());
    const std::int64_t tilePitch = (tileWidth + 7) / 8;
    const std::int64_t tileRows = std::min(tileLength, height);
    const std::int64_t group = std::clamp<std::int64_t>(
        kTileGroupBytes / std::max<std::int64_t>(tilePitch * tileRows, 1), 1, across);
    try {
        TTileBuffer buffer(tilePitch, group, tileRows);
        // Decodes tiles i .. i + n - 1 of rows rows into the buffer;
        // answers how many were decoded before one failed.
        const auto decode = [&](std::int64_t i, std::int64_t n, std::int64_t rows) {
            for (std::int64_t g = 0; g < n; ++g) {
                const TStripItem& tile = *Strips().Items(static_cast<int>(i + g));
                const THeldTile held{tile.Data(), CodedBytes(tile), rows};
                if (buffer.Assign(g, held)) continue;
                try {
                    NewDecoder(info, tileWidth)
                        ->DecodeRows(held.data, held.bytes, buffer.Slot(g), buffer.Pitch(), rows);
                } catch (const std::exception&) {
                    buffer.Forget(g);
                    return g;
                }
            }
            return n;
        };
        for (std::int64_t i = 0; i < tiles;) {
            const std::int64_t n = std::min({group, across - i % across, tiles - i});
            const std::int64_t y = i / across * tileLength;
            const std::int64_t rows = std::min(tileLength, height - y);
            const std::int64_t decoded = decode(i, n, rows);
            buffer.Place(decoded, rows, FBitmap, i % across * tileWidth, y, tileWidth);
            if (decoded < n) break;
            i += n;
        }
    } catch (const std::exception&) {
        // Decoding failures are not reported: the page keeps what it has.
    }
}

// The same decoding into the changing elements of the page's rows, the
// page's bitmap and decoded state left alone. Pages narrower than a machine
// word, of an unknown coding, with dense coded data or with more changes
// than an eighth of their pixels are left to DecodePage: false.
bool TQORVTIFFGraphic::DecodePageChanges(TPageChanges& page) {
    const TTIFFPageInfo info = FPageInfo;
    if (!KnownCoding(info.Compression) || info.Width < 64) return false;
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
    page.Start(info.Width, info.Height, ChangesRoom(width, height));
    if (Tiled()) return DecodeTileChanges(page);
    try {
        for (int i = 0; i < strips.Count() && page.Rows() < height; ++i) {
            const TStripItem& strip = *strips.Items(i);
            if (strip.Rows() == 0) continue;
            const std::int64_t row = page.Rows();
            const std::int64_t rows = std::min<std::int64_t>(strip.Rows(), height - row);
            try {
                auto decoder = NewDecoder(info, width);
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

// Decodes the tiles as DecodeTiles does, a row of tiles at a time: each
// tile's rows to their changing elements, then joined into the page's rows.
// A tile that fails leaves the rest of its row of tiles white, and ends the
// page there.
bool TQORVTIFFGraphic::DecodeTileChanges(TPageChanges& page) {
    const TTIFFPageInfo info = FPageInfo;
    const std::int64_t width = info.Width;
    const std::int64_t height = std::max(info.Height, 0);
    const std::int64_t tileWidth = FTileWidth;
    const std::int64_t tileLength = FTileLength;
    const auto [across, tiles] = TileGrid(width, height, tileWidth, tileLength, Strips().Count());
    const std::size_t room = ChangesRoom(width, height);
    const auto decode = [&](const THeldTile& tile, TPageChanges& store) {
        NewDecoder(info, tileWidth)->DecodeChanges(tile.data, tile.bytes, store, tile.rows);
    };
    // The row of tiles being joined and the one above it, whose tiles it
    // may share.
    TTileRowChanges rowsOfTiles[2];
    try {
        for (std::int64_t i = 0; i < tiles; i += across) {
            TTileRowChanges& current = rowsOfTiles[i / across % 2];
            const TTileRowChanges& above = rowsOfTiles[(i / across + 1) % 2];
            const std::int64_t n = std::min(across, tiles - i);
            const std::int64_t rows = std::min(tileLength, height - i / across * tileLength);
            current.Start(n, rows, tileWidth, room);
            bool failed = false;
            for (std::int64_t g = 0; g < n && !failed; ++g) {
                const TStripItem& tile = *Strips().Items(static_cast<int>(i + g));
                failed = !current.Take({tile.Data(), CodedBytes(tile), rows}, above, decode);
            }
            current.Join(page, rows, width, tileWidth);
            if (failed) break;
        }
    } catch (const TPageChanges::EFull&) {
        return false;
    } catch (const std::exception&) {
        // Decoding failures are not reported: the page keeps what it has.
    }
    // Rows without a tile are white.
    page.AddRows(1, height - page.Rows());
    return true;
}

}  // namespace fax2gif
