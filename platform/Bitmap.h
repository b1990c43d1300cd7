#pragma once
// Bitmaps and their drawing surface. The converter only needs 1-bit
// bitmaps: rows from the top, most significant bit = leftmost pixel, bit
// value = colour index, index 0 black and index 1 white. Other pixel formats
// exist so that format checks and conversions have something to work on.
//
// Pixels are shared between bitmaps after Assign and copied on the first
// write through ScanLine, as the platform's bitmap copy does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Graphic.h"

namespace fax2gif {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

// Copies up to count entries of the palette from start into entries and
// answers how many it delivered (0 for a null palette).
unsigned GetPaletteEntries(const TPalette& palette, unsigned start, unsigned count,
                           TPaletteEntry* entries);

// Rectangles: right and bottom exclusive.
struct TRect {
    int Left, Top, Right, Bottom;
};

// The source pixels [first, end) that destination pixel i takes when s
// source pixels are copied onto d (TCanvas::CopyRect, in each direction):
// [i*s/d, max(i*s/d+1, (i+1)*s/d)). Shrinking (d <= s) they partition the
// source; stretching, each takes the pixel it lies on.
inline std::pair<std::int64_t, std::int64_t> SourceSpan(std::int64_t i, std::int64_t s,
                                                        std::int64_t d) {
    const std::int64_t first = i * s / d;
    return {first, std::max(first + 1, (i + 1) * s / d)};
}

enum class TCopyMode : std::uint32_t { cmWhiteness = 0x00FF0062, cmSrcCopy = 0x00CC0020 };

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& owner) : owner_(owner) {}

    TCopyMode CopyMode = TCopyMode::cmSrcCopy;

    // Copies sourceRect of source onto dest of this canvas, stretching or
    // shrinking each direction to fit. Shrinking merges source pixels with
    // black winning (AND of the colour indices). cmWhiteness whitens dest
    // without reading the source. Pixels outside either bitmap are skipped
    // (destination) or read as white (source).
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

    TBitmap& Bitmap() { return owner_; }

private:
    TBitmap& owner_;
};

class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    const char* ClassName() const override { return "TBitmap"; }

    bool GetEmpty() const override { return width_ == 0 || height_ == 0; }
    bool Empty() const { return GetEmpty(); }
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Resizing keeps the pixels at their place from the top-left corner and
    // makes every added pixel white. EOutOfMemory when it cannot be held.
    void SetWidth(int value) override { SetSize(value, height_); }
    void SetHeight(int value) override { SetSize(width_, value); }
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return format_; }
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const { return format_ == TPixelFormat::pf1bit; }
    void SetMonochrome(bool value);

    // Row access, row 0 at the top. Each row holds at least
    // (width * bits per pixel + 7) / 8 bytes; rows are Stride() bytes apart.
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;
    std::size_t Stride() const { return stride_; }

    // The colour table: the one set by SetPalette, else the format's own.
    // 1 bit: black, white. 4 and 8 bits: a grey ramp. 24 and 32 bits: none.
    TPalette Palette() const;
    TPalette GetPalette() const override { return Palette(); }
    // Takes palette as the colour table, kept through resizing and copying;
    // a change of pixel format, emptying by Assign(nullptr), or a null
    // palette bring back the format's own table. The bits keep their
    // values: a pixel's bit is its index in whichever table is set.
    void SetPalette(const TPalette& palette) override;
    // Set by SetTransparent; kept by copying, cleared by Assign(nullptr).
    // No drawing here is transparent, and a GIF frame made of the bitmap is
    // opaque.
    bool Transparent() const { return GetTransparent(); }

    // Copies another bitmap (size, pixels, format, colour table and the
    // transparency flag); nullptr empties this one.
    void Assign(const TPersistent* source) override;

    TCanvas& Canvas() { return canvas_; }

    // Writes a 1-bit bitmap as a binary PBM (1 = black), for inspection.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    static int BitsPerPixel(TPixelFormat format);

private:
    void Reallocate(int width, int height, TPixelFormat format);
    void Detach();

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pfDevice;
    std::size_t stride_ = 0;
    std::shared_ptr<std::vector<std::uint8_t>> pixels_;
    TPalette palette_;  // set by SetPalette; null: the format's own
    TCanvas canvas_;
};

}  // namespace fax2gif
