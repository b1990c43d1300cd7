/*
 * Fills a frame's colour table from a bitmap and, for the deeper formats, writes one index byte
 * per pixel. The reader first puts the bitmap into the pixel format wanted; the matching routine
 * then sets the table and walks the rows from the top. Palette formats copy the palette and take
 * their indices straight from the row bits, while 24-bit rows build the table as new colours turn
 * up. One-bit frames get no index bytes here, only the palette and the same progress reports.
 */
#include "gif/BitmapImport.h"

#include <array>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFSubImage.h"

namespace fax2gif {

namespace {
// The eight index bytes of each bitmap byte, leftmost pixel first.
constexpr auto kBitExpansion = [] {
    // Byte 0xA0, for example, expands to 1, 0, 1, 0, 0, 0, 0, 0.
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i) table[b][i] = static_cast<std::uint8_t>((b >> (7 - i)) & 1);
    return table;
}();

// The running progress report at a row: percent done, rounded.
void ReportRowProgress(TGIFSubImage& frame, int row) {
    // Adding half the divisor before dividing rounds to nearest: row 32 of 2200 gives (6400 +
    // 2200) / 4400 = 1. The product is taken in 64 bits because row * 200 could overflow an int.
    // Height is never 0 here, as the callers' loops do not run then.
    const int height = frame.Height();
    const int percent = static_cast<int>((std::int64_t{row} * 200 + height) / (2 * height));
    frame.ReportProgress(TProgressStage::Running, percent, GIFText::Converting);
}

// Runs `unpack(rowBytes, out)` for every row, with the running progress
// report every 32 rows.
template <typename Unpack>
void ForEachRow(TGIFSubImage& frame, const TDIBReader& reader, std::uint8_t* pixels,
                Unpack unpack) {
    const int width = frame.Width(), height = frame.Height();
    for (int row = 0; row < height; ++row) {
        if (row % 32 == 0) ReportRowProgress(frame, row);
        unpack(reader.RowPointer(row), pixels + static_cast<std::size_t>(row) * width);
    }
}
}  // namespace

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {
    // This changes the caller's own bitmap, and must come before any row is read: the unpackers
    // rely on the row layout of their format.
    bitmap.SetPixelFormat(format);
}

const std::uint8_t* TDIBReader::RowPointer(int row) const {
    // The const row access keeps pixels shared with the source bitmap.
    return static_cast<const TBitmap&>(Bitmap()).ScanLine(row);
}

void UnpackBitRow(const std::uint8_t* row, int width, std::uint8_t* out) {
    // A row of 10 pixels copies 8 from its first byte and 2 from its second. The remainder is
    // tested so that a width divisible by 8 does not read a byte past its pixels.
    const int whole = width / 8;
    for (int i = 0; i < whole; ++i) std::memcpy(out + 8 * i, kBitExpansion[row[i]].data(), 8);
    if (width % 8 != 0) std::memcpy(out + 8 * whole, kBitExpansion[row[whole]].data(), width % 8);
}

void LoadBitRows(TGIFSubImage& frame, const TDIBReader& reader) {
    LoadOneBitRows(frame, reader.Bitmap().Palette());
}

void LoadOneBitRows(TGIFSubImage& frame, const TPalette& palette) {
    frame.ColorMap().LoadFromPalette(palette);
    // Steps through the rows at which ForEachRow would report, so progress looks alike for every
    // format.
    for (int row = 0; row < frame.Height(); row += 32) ReportRowProgress(frame, row);
}

void UnpackNibbleRows(TGIFSubImage& frame, const TDIBReader& reader, std::uint8_t* pixels) {
    frame.ColorMap().LoadFromPalette(reader.Bitmap().Palette());
    const int width = frame.Width();
    ForEachRow(frame, reader, pixels, [width](const std::uint8_t* row, std::uint8_t* out) {
        // Byte 0x3A gives 3, then 10. With an odd width the low nibble of the last byte is left
        // unread.
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    });
}

void CopyByteRows(TGIFSubImage& frame, const TDIBReader& reader, std::uint8_t* pixels) {
    frame.ColorMap().LoadFromPalette(reader.Bitmap().Palette());
    const int width = frame.Width();
    ForEachRow(frame, reader, pixels, [width](const std::uint8_t* row, std::uint8_t* out) {
        std::memcpy(out, row, static_cast<std::size_t>(width));
    });
}

// Indices are handed out while the rows are read, and the frame's table is filled only afterwards,
// so it is still empty if the colour limit throws.
void GatherColorRows(TGIFSubImage& frame, const TDIBReader& reader, std::uint8_t* pixels) {
    TGIFColorMap& table = frame.ColorMap();
    table.RemoveAllColors();
    // Colours as blue | green << 8 | red << 16, in order of first appearance.
    std::array<std::uint32_t, TGIFColorMap::kMaxColors> colors{};
    int count = 0;
    // The last eight colours looked up, so that most pixels need no search.
    std::array<std::uint32_t, 8> recentColor{};
    std::array<std::uint8_t, 8> recentIndex{};
    int recentCount = 0, recentNext = 0;

    // Looks among the recent colours first, then through all found so far, and adds the colour if
    // both fail.
    auto indexOf = [&](std::uint32_t color) -> std::uint8_t {
        for (int i = 0; i < recentCount; ++i)
            if (recentColor[i] == color) return recentIndex[i];
        int index = 0;
        while (index < count && colors[index] != color) ++index;
        if (index == count) {
            if (count == TGIFColorMap::kMaxColors) throw GIFException(GIFText::ColorTableOverflow);
            colors[count++] = color;
        }
        // Only colours missed above enter this ring, so it holds no duplicates; once full, the
        // oldest entry is overwritten.
        recentColor[recentNext] = color;
        recentIndex[recentNext] = static_cast<std::uint8_t>(index);
        recentNext = (recentNext + 1) % 8;
        if (recentCount < 8) ++recentCount;
        return static_cast<std::uint8_t>(index);
    };

    const int width = frame.Width();
    ForEachRow(frame, reader, pixels, [&](const std::uint8_t* row, std::uint8_t* out) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* bgr = row + 3 * x;
            out[x] = indexOf(bgr[0] | std::uint32_t{bgr[1]} << 8 | std::uint32_t{bgr[2]} << 16);
        }
    });
    // Undoes the packing: bytes 10, 20, 30 in a row are blue, green, red, and enter the table as
    // red 30, green 20, blue 10.
    for (int i = 0; i < count; ++i)
        table.Add({static_cast<std::uint8_t>(colors[i] >> 16),
                   static_cast<std::uint8_t>(colors[i] >> 8),
                   static_cast<std::uint8_t>(colors[i])});
    if (count > 0) table.TableChanged();
}

}  // namespace fax2gif
