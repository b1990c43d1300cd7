#pragma once
// Small builders shared by the GIF tests: bitmaps drawn from a function,
// pixel arrays encoded to bytes, and a stream that stops taking bytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "gif/LZWEncoder.h"
#include "platform/Bitmap.h"
#include "platform/PageRuns.h"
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
inline TPageRuns RowsOf(const TBitmap& bitmap, bool startBlack = false) {
    TPageRuns rows;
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

// The image data one frame's pixels encode to.
inline std::vector<std::uint8_t> EncodePixels(const std::vector<std::uint8_t>& pixels, int width,
                                              int height, int bits, int colors,
                                              TLZWStringTable table, bool interlaced = false) {
    TMemoryStream out;
    TLZWEncoder encoder(table);
    encoder.Encode(out, bits, width, height, interlaced, pixels.empty() ? nullptr : pixels.data(),
                   colors);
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
