#pragma once
// Small builders shared by the GIF tests: bitmaps drawn from a function,
// pixel arrays encoded to bytes, and a stream that stops taking bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "gif/LZWEncoder.h"
#include "platform/Bitmap.h"
#include "platform/PageChanges.h"
#include "platform/Streams.h"

using namespace fax2gif;

namespace giffixtures {

// A 1-bit bitmap whose pixel (x, y) is white when white(x, y).
inline std::unique_ptr<TBitmap> MakeBitmap(int width, int height,
                                           const std::function<bool(int, int)>& white) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
            row[x / 8] = white(x, y) ? (row[x / 8] | mask) : (row[x / 8] & ~mask);
        }
    }
    return bitmap;
}

// The rows of a 1-bit bitmap as their changing elements. A row's first bit
// value before any change is 1 unless startBlack, in which case a row that
// starts white gets a change at 0.
inline TPageChanges RowsOf(const TBitmap& bitmap, bool startBlack = false) {
    TPageChanges rows;
    rows.Start(bitmap.Width(), bitmap.Height(), SIZE_MAX);
    std::vector<std::int32_t> changes;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        int bit = startBlack ? 0 : 1;
        changes.clear();
        for (int x = 0; x < bitmap.Width(); ++x) {
            const int pixel = (row[x >> 3] >> (7 - (x & 7))) & 1;
            if (pixel != bit) changes.push_back(x);
            bit = pixel;
        }
        rows.AddRow(startBlack ? 0 : 1, changes.data(), changes.data() + changes.size());
    }
    return rows;
}

// Writes the image data of one frame's pixels to out. The two-value run
// table reads 1-bit pixels from packed rows, as pages are encoded: a frame
// of pixels 0 and 1 in at least two colours, not interlaced, is handed to
// it so; other frames are index bytes, which every table takes.
inline void EncodePixelsInto(TStream& out, const std::vector<std::uint8_t>& pixels, int width,
                             int height, int bits, int colors, TLZWStringTable table,
                             bool interlaced = false) {
    TLZWEncoder encoder(table);
    const bool twoValues =
        std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p <= 1; });
    if (table == TLZWStringTable::BitRunTable && colors >= 2 && !interlaced && twoValues &&
        width > 0 && !pixels.empty() && pixels.size() == std::size_t{1} * width * height) {
        const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
        std::vector<std::uint8_t> packed(stride * static_cast<std::size_t>(height), 0);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::size_t x = i % static_cast<std::size_t>(width);
            if (pixels[i] != 0)
                packed[i / static_cast<std::size_t>(width) * stride + x / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        encoder.Encode(out, bits, width, height,
                       TPackedRows{packed.data(), static_cast<std::ptrdiff_t>(stride), stride},
                       colors);
        return;
    }
    encoder.Encode(out, bits, width, height, interlaced, pixels.empty() ? nullptr : pixels.data(),
                   colors);
}

// The image data one frame's pixels encode to (EncodePixelsInto).
inline std::vector<std::uint8_t> EncodePixels(const std::vector<std::uint8_t>& pixels, int width,
                                              int height, int bits, int colors,
                                              TLZWStringTable table, bool interlaced = false) {
    TMemoryStream out;
    EncodePixelsInto(out, pixels, width, height, bits, colors, table, interlaced);
    return out.Bytes();
}

// Pixels of a fax-like page: white with black runs of random lengths, some
// long white stretches and solid bars.
inline std::vector<std::uint8_t> FaxLikePixels(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 1);
    for (int y = 0; y < height; ++y) {
        if (random() % 3 == 0) continue;  // blank row
        int x = static_cast<int>(random() % 64);
        while (x < width) {
            int black = 1 + static_cast<int>(random() % (random() % 8 == 0 ? 300 : 6));
            for (int i = 0; i < black && x < width; ++i, ++x)
                pixels[static_cast<std::size_t>(y) * width + x] = 0;
            x += 1 + static_cast<int>(random() % (random() % 4 == 0 ? 900 : 12));
        }
    }
    return pixels;
}

// Takes the first `capacity` bytes written, then nothing.
class TShortStream : public TMemoryStream {
public:
    explicit TShortStream(std::int64_t capacity) : capacity_(capacity) {}
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        std::int64_t n = std::min(count, std::max<std::int64_t>(0, capacity_ - Size()));
        return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
    }

private:
    std::int64_t capacity_;
};

}  // namespace giffixtures
