#pragma once
// Turning a bitmap into a frame's local colour table and pixel indices. A
// reader gives the bitmap's rows in the pixel format asked for; one routine
// per format fills the table and unpacks every row into index bytes.

#include <cstdint>

#include "platform/Bitmap.h"

namespace fax2gif {

class TGIFSubImage;

// A bitmap (not owned) and the pixel format it is worked on in.
class TDIB {
public:
    TDIB(TBitmap& bitmap, TPixelFormat format) : bitmap_(bitmap), format_(format) {}
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;
    virtual ~TDIB() = default;

    TBitmap& Bitmap() const { return bitmap_; }
    TPixelFormat Format() const { return format_; }

private:
    TBitmap& bitmap_;
    TPixelFormat format_;
};

// Converts the bitmap to the format (no change when it has it already) and
// hands out its rows without copying them.
class TDIBReader : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat format);
    // Row `row` counted from the top.
    virtual const std::uint8_t* RowPointer(int row) const;
};

// Fill the frame's local table and its pixels (width x height bytes at
// `pixels`) from the reader's bitmap, reporting progress every 32 rows.
// 1 bit: the palette. The bits already are the index values, 8 pixels a
// byte, most significant bit first: they stay in the frame's bitmap copy
// (see TGIFSubImage::Data), so only the progress is reported.
void LoadBitRows(TGIFSubImage& frame, const TDIBReader& reader);
// The same for 1-bit pixels with the given palette, wherever they are.
void LoadOneBitRows(TGIFSubImage& frame, const TPalette& palette);
// 4 bits: the palette; 2 pixels a byte, high nibble first.
void UnpackNibbleRows(TGIFSubImage& frame, const TDIBReader& reader, std::uint8_t* pixels);
// 8 bits: the palette; the bytes are the indices.
void CopyByteRows(TGIFSubImage& frame, const TDIBReader& reader, std::uint8_t* pixels);
// 24 bits (blue, green, red): a table of the colours in order of first
// appearance; GIFException "Color table overflow" at the 257th colour.
void GatherColorRows(TGIFSubImage& frame, const TDIBReader& reader, std::uint8_t* pixels);

// One row of a 1-bit bitmap as `width` index bytes (0 or 1).
void UnpackBitRow(const std::uint8_t* row, int width, std::uint8_t* out);

}  // namespace fax2gif
