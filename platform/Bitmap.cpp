#include "platform/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "platform/Bits.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace fax2gif {

namespace {
// Largest pixel block a bitmap may hold.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 31;

TPalette MakePalette(int entries) {
    auto list = std::make_shared<std::vector<TPaletteEntry>>();
    for (int i = 0; i < entries; ++i) {
        auto level = static_cast<std::uint8_t>(i * 255 / (entries - 1));
        list->push_back({level, level, level, 0});
    }
    return list;
}

const TPalette& PaletteFor(TPixelFormat format) {
    static const TPalette none;
    static const TPalette mono = MakePalette(2);
    static const TPalette grey16 = MakePalette(16);
    static const TPalette grey256 = MakePalette(256);
    switch (format) {
        case TPixelFormat::pf1bit:
            return mono;
        case TPixelFormat::pf4bit:
            return grey16;
        case TPixelFormat::pf8bit:
            return grey256;
        default:
            return none;
    }
}

// Bytes between rows: whole 64-bit words, so that rows can be combined a
// word at a time.
std::uint64_t StrideFor(std::uint64_t width, int bits) {
    return (width * static_cast<std::uint64_t>(bits) + 63) / 64 * 8;
}

// Grey level 0..255 of pixel x of a row.
int GreyOf(const std::uint8_t* row, int x, TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit:
            return (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        case TPixelFormat::pf4bit:
            return ((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) * 17;
        case TPixelFormat::pf8bit:
            return row[x];
        case TPixelFormat::pfDevice:  // held as true colour
        case TPixelFormat::pf24bit: {
            const std::uint8_t* p = row + 3 * x;
            return (p[0] + p[1] + p[2]) / 3;
        }
        case TPixelFormat::pf32bit: {
            const std::uint8_t* p = row + 4 * x;
            return (p[0] + p[1] + p[2]) / 3;
        }
        default:
            return 255;
    }
}

void SetGrey(std::uint8_t* row, int x, TPixelFormat format, int grey) {
    switch (format) {
        case TPixelFormat::pf1bit: {
            std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = grey >= 128 ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
            break;
        }
        case TPixelFormat::pf4bit: {
            int shift = (x & 1) ? 0 : 4;
            row[x >> 1] =
                static_cast<std::uint8_t>((row[x >> 1] & ~(15 << shift)) | ((grey / 17) << shift));
            break;
        }
        case TPixelFormat::pf8bit:
            row[x] = static_cast<std::uint8_t>(grey);
            break;
        case TPixelFormat::pfDevice:
        case TPixelFormat::pf24bit:
            std::memset(row + 3 * x, grey, 3);
            break;
        case TPixelFormat::pf32bit:
            std::memset(row + 4 * x, grey, 4);
            break;
        default:
            break;
    }
}

bool BitOf(const std::uint8_t* row, std::int64_t x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// True when every bit of [lo, hi) of a row of `width` pixels is 1; bits
// outside the row count as white.
bool AllWhite(const std::uint8_t* row, std::int64_t lo, std::int64_t hi, std::int64_t width) {
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min(hi, width);
    for (std::int64_t x = lo; x < hi;) {
        if ((x & 7) == 0 && hi - x >= 8) {
            if (row[x >> 3] != 0xFF) return false;
            x += 8;
        } else {
            if (!BitOf(row, x)) return false;
            ++x;
        }
    }
    return true;
}

void PutBit(std::uint8_t* row, std::int64_t x, bool white) {
    auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = white ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
}

// Sets pixels x0..x1 of a row to 1 (white): a partial head byte, whole
// bytes, a partial tail byte.
void WhitenRow(std::uint8_t* row, std::int64_t x0, std::int64_t x1) {
    std::int64_t x = x0;
    for (; x < x1 && (x & 7) != 0; ++x) PutBit(row, x, true);
    const std::int64_t whole = (x1 - x) / 8;
    if (whole > 0) std::memset(row + (x >> 3), 0xFF, static_cast<std::size_t>(whole));
    for (x += 8 * std::max<std::int64_t>(whole, 0); x < x1; ++x) PutBit(row, x, true);
}

// The source columns of a destination column, within the bitmap (pixels
// outside it read as white).
struct TColumns {
    std::int64_t first;  // first source column
    std::int64_t count;  // source columns inside the bitmap, 0 for none
};

// The source columns of destination columns x0..x1, worked out once for
// all rows: the destination's columns from destLeft on span dw of them,
// the source's from sourceLeft on sw, sourceWidth of which lie in the
// bitmap.
std::vector<TColumns> SourceColumns(std::int64_t x0, std::int64_t x1, std::int64_t destLeft,
                                    std::int64_t dw, std::int64_t sourceLeft, std::int64_t sw,
                                    std::int64_t sourceWidth) {
    std::vector<TColumns> columns(static_cast<std::size_t>(std::max<std::int64_t>(x1 - x0, 0)));
    for (std::int64_t x = x0; x < x1; ++x) {
        auto [clo, chi] = SourceSpan(x - destLeft, sw, dw);
        const std::int64_t lo = std::max<std::int64_t>(sourceLeft + clo, 0);
        const std::int64_t hi = std::min<std::int64_t>(sourceLeft + chi, sourceWidth);
        columns[static_cast<std::size_t>(x - x0)] = {lo, std::max<std::int64_t>(hi - lo, 0)};
    }
    return columns;
}

// ANDs the source rows lo..hi that lie in the bitmap into merged, a word
// at a time: words words of each row. Called once a destination row.
[[gnu::noinline]] void MergeRows(const TBitmap& from, std::int64_t lo, std::int64_t hi,
                                 std::uint64_t* merged, std::size_t words) {
    for (std::int64_t r = lo; r < hi; ++r) {
        if (r < 0 || r >= from.Height()) continue;
        const std::uint8_t* src = from.ScanLine(static_cast<int>(r));
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t v;
            std::memcpy(&v, src + 8 * w, 8);
            merged[w] &= v;
        }
    }
}

// True when the columns of the merged row are all white; 8 bytes can be
// read from any byte of the row.
bool ColumnsWhite(const std::uint8_t* bits, const TColumns& c, std::int64_t sourceWidth) {
    bool white = true;
    if (c.count > 0 && c.count <= 57) {
        // The 8 bytes from the first column's byte, first pixel highest:
        // its columns are the top bits after the shift.
        std::uint64_t window = LoadBigEndian(bits + (c.first >> 3));
        window <<= c.first & 7;
        white = (~window >> (64 - c.count)) == 0;
    } else if (c.count > 0) {
        white = AllWhite(bits, c.first, c.first + c.count, sourceWidth);
    }
    return white;
}

// Writes destination pixels x0..x1 of a row from the merged source row:
// white where all of a pixel's columns are. Out of line, as MergeRows: the
// loops of a row keep their own code, whatever CopyRect around them
// becomes (measured faster so).
[[gnu::noinline]] void StoreColumns(std::uint8_t* row, std::int64_t x0, std::int64_t x1,
                                    const TColumns* columns, const std::uint8_t* bits,
                                    std::int64_t sourceWidth) {
    for (std::int64_t x = x0; x < x1; ++x)
        PutBit(row, x, ColumnsWhite(bits, columns[x - x0], sourceWidth));
}
}  // namespace

unsigned GetPaletteEntries(const TPalette& palette, unsigned start, unsigned count,
                           TPaletteEntry* entries) {
    if (!palette || start >= palette->size()) return 0;
    unsigned n = std::min<unsigned>(count, static_cast<unsigned>(palette->size()) - start);
    std::copy_n(palette->begin() + start, n, entries);
    return n;
}

TBitmap::TBitmap() : canvas_(*this) {}
TBitmap::~TBitmap() = default;

int TBitmap::BitsPerPixel(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit:
            return 1;
        case TPixelFormat::pf4bit:
            return 4;
        case TPixelFormat::pf8bit:
            return 8;
        case TPixelFormat::pf32bit:
            return 32;
        default:
            return 24;  // device format: true colour
    }
}

void TBitmap::Reallocate(int width, int height, TPixelFormat format) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::uint64_t stride = StrideFor(static_cast<std::uint64_t>(width), BitsPerPixel(format));
    std::uint64_t bytes = stride * static_cast<std::uint64_t>(height);
    if (bytes > kMaxBitmapBytes) RaiseOutOfMemory();

    std::shared_ptr<std::vector<std::uint8_t>> fresh;
    try {
        if (bytes > 0) fresh = std::make_shared<std::vector<std::uint8_t>>(bytes, 0xFF);
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }

    // Keep the pixels that both sizes cover; everything else stays white.
    int keepW = std::min(width, width_), keepH = std::min(height, height_);
    if (fresh && pixels_ && keepW > 0 && keepH > 0) {
        if (format == format_) {
            std::uint64_t bits = static_cast<std::uint64_t>(keepW) * BitsPerPixel(format);
            std::size_t whole = static_cast<std::size_t>(bits / 8);
            unsigned partial = bits % 8;
            for (int y = 0; y < keepH; ++y) {
                const std::uint8_t* from = pixels_->data() + y * stride_;
                std::uint8_t* to = fresh->data() + y * stride;
                std::memcpy(to, from, whole);
                if (partial != 0) {
                    auto high = static_cast<std::uint8_t>(0xFF00 >> partial);
                    to[whole] = static_cast<std::uint8_t>((from[whole] & high) | ~high);
                }
            }
        } else {
            for (int y = 0; y < keepH; ++y)
                for (int x = 0; x < keepW; ++x)
                    SetGrey(fresh->data() + y * stride, x, format,
                            GreyOf(pixels_->data() + y * stride_, x, format_));
        }
    }
    pixels_ = std::move(fresh);
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = static_cast<std::size_t>(stride);
}

void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_) return;
    Reallocate(width, height, format_);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_) return;
    Reallocate(width_, height_, format);
    palette_.reset();
    Changed();
}

void TBitmap::SetMonochrome(bool value) {
    if (value)
        SetPixelFormat(TPixelFormat::pf1bit);
    else if (format_ == TPixelFormat::pf1bit)
        SetPixelFormat(TPixelFormat::pfDevice);
}

void TBitmap::Detach() {
    if (pixels_ && pixels_.use_count() > 1) {
        try {
            pixels_ = std::make_shared<std::vector<std::uint8_t>>(*pixels_);
        } catch (const std::bad_alloc&) {
            RaiseOutOfMemory();
        }
    }
}

std::uint8_t* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= height_) throw EInvalidGraphic("Bereichsüberschreitung bei Zeilenindex");
    Detach();
    return pixels_->data() + static_cast<std::size_t>(row) * stride_;
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= height_) throw EInvalidGraphic("Bereichsüberschreitung bei Zeilenindex");
    return pixels_->data() + static_cast<std::size_t>(row) * stride_;
}

TPalette TBitmap::Palette() const {
    return palette_ ? palette_ : PaletteFor(format_);
}

void TBitmap::SetPalette(const TPalette& palette) {
    if (palette == palette_) return;
    palette_ = palette;
    Changed();
}

void TBitmap::Assign(const TPersistent* source) {
    if (source == nullptr) {
        pixels_.reset();
        width_ = height_ = 0;
        stride_ = 0;
        palette_.reset();
        StoreTransparent(false);
        Changed();
        return;
    }
    if (auto* other = dynamic_cast<const TBitmap*>(source)) {
        if (other == this) return;
        pixels_ = other->pixels_;
        width_ = other->width_;
        height_ = other->height_;
        format_ = other->format_;
        stride_ = other->stride_;
        palette_ = other->palette_;
        StoreTransparent(other->GetTransparent());
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::SaveToStream(TStream& stream) {
    if (format_ != TPixelFormat::pf1bit) throw EInvalidGraphic("Bitmap is not 1 bit per pixel");
    std::string head = "P4\n" + std::to_string(width_) + " " + std::to_string(height_) + "\n";
    stream.WriteBuffer(head.data(), static_cast<std::int64_t>(head.size()));
    std::size_t rowBytes = (static_cast<std::size_t>(width_) + 7) / 8;
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* from = ScanLine(y);
        for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(~from[i]);
        if (width_ % 8) row[rowBytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width_ % 8));
        stream.WriteBuffer(row.data(), static_cast<std::int64_t>(rowBytes));
    }
}

void TBitmap::LoadFromStream(TStream&) {
    throw EInvalidGraphic("Bitmap reading is not supported");
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    TBitmap& to = owner_;
    const std::int64_t dw = std::int64_t{dest.Right} - dest.Left;
    const std::int64_t dh = std::int64_t{dest.Bottom} - dest.Top;
    if (dw <= 0 || dh <= 0 || to.Empty()) return;
    if (to.PixelFormat() != TPixelFormat::pf1bit)
        throw EInvalidGraphic("CopyRect needs 1-bit bitmaps");

    const std::int64_t x0 = std::max<std::int64_t>(dest.Left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(dest.Right, to.Width());
    const std::int64_t y0 = std::max<std::int64_t>(dest.Top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(dest.Bottom, to.Height());

    if (CopyMode == TCopyMode::cmWhiteness) {
        for (std::int64_t y = y0; y < y1; ++y) WhitenRow(to.ScanLine(static_cast<int>(y)), x0, x1);
        return;
    }

    const TBitmap& from = source.Bitmap();
    const std::int64_t sw = std::int64_t{sourceRect.Right} - sourceRect.Left;
    const std::int64_t sh = std::int64_t{sourceRect.Bottom} - sourceRect.Top;
    if (sw <= 0 || sh <= 0) return;
    if (!from.Empty() && from.PixelFormat() != TPixelFormat::pf1bit)
        throw EInvalidGraphic("CopyRect needs 1-bit bitmaps");

    const std::int64_t sourceWidth = from.Empty() ? 0 : from.Width();
    const std::vector<TColumns> columns =
        SourceColumns(x0, x1, dest.Left, dw, sourceRect.Left, sw, sourceWidth);
    // The source rows of one destination row, ANDed; one word more than a
    // row, so that 8 bytes can be read from any byte of it.
    const std::size_t words = from.Empty() ? 0 : from.Stride() / 8;
    std::vector<std::uint64_t> merged(words + 1, ~std::uint64_t{0});
    const auto* bits = reinterpret_cast<const std::uint8_t*>(merged.data());
    for (std::int64_t y = y0; y < y1; ++y) {
        auto [rlo, rhi] = SourceSpan(y - dest.Top, sh, dh);
        std::fill(merged.begin(), merged.end(), ~std::uint64_t{0});
        MergeRows(from, sourceRect.Top + rlo, sourceRect.Top + rhi, merged.data(), words);
        StoreColumns(to.ScanLine(static_cast<int>(y)), x0, x1, columns.data(), bits, sourceWidth);
    }
}

}  // namespace fax2gif
