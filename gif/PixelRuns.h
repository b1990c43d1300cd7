#pragma once
// The pixels of a frame as the LZW encoder reads them: in frame order, one
// at a time or by runs of equal pixels. Index bytes count runs eight pixels
// at a time; packed 1-bit rows 64 pixels at a time, and a run may go on into
// the following rows.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Rows of 1-bit pixels, most significant bit first, one after the other.
struct TPackedRows {
    const std::uint8_t* first = nullptr;  // row 0
    std::ptrdiff_t stride = 0;            // from one row to the next
    std::size_t rowBytes = 0;             // readable bytes of a row, at least (width + 7) / 8
};

namespace pixelruns {
inline std::uint64_t LoadWord(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

constexpr std::uint64_t ByteSwap(std::uint64_t v) {
    v = (v & 0x00FF00FF00FF00FF) << 8 | (v >> 8 & 0x00FF00FF00FF00FF);
    v = (v & 0x0000FFFF0000FFFF) << 16 | (v >> 16 & 0x0000FFFF0000FFFF);
    return v << 32 | v >> 32;
}

// How many of the first `limit` bytes at p equal value. Reads whole words
// as long as `available` bytes lie at p.
inline std::size_t CountEqualBytes(const std::uint8_t* p, std::size_t limit, std::size_t available,
                                   std::uint8_t value) {
    const std::uint64_t pattern = value * std::uint64_t{0x0101010101010101};
    limit = std::min(limit, available);
    std::size_t n = 0;
    for (; n + 32 <= limit; n += 32) {
        const std::uint64_t d = (LoadWord(p + n) ^ pattern) | (LoadWord(p + n + 8) ^ pattern) |
                                (LoadWord(p + n + 16) ^ pattern) | (LoadWord(p + n + 24) ^ pattern);
        if (d != 0) break;
    }
    for (; n < limit && n + 8 <= available; n += 8) {
        if (const std::uint64_t diff = LoadWord(p + n) ^ pattern; diff != 0) {
            // The first differing byte is the lowest in memory order.
            const int bits = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                        : std::countl_zero(diff);
            return std::min(n + static_cast<std::size_t>(bits) / 8, limit);
        }
    }
    while (n < limit && p[n] == value) ++n;
    return std::min(n, limit);
}
}  // namespace pixelruns

// One index byte per pixel.
class TIndexBytes {
public:
    TIndexBytes(const std::uint8_t* pixels, std::size_t count)
        : pos_(pixels), end_(pixels + count) {}
    bool AtEnd() const { return pos_ >= end_; }
    int Peek() const { return *pos_; }
    void Skip(std::size_t n) { pos_ += n; }
    // Pixels from here that equal value, at most limit.
    std::size_t CountRun(std::size_t limit, int value) const {
        return pixelruns::CountEqualBytes(pos_, limit, static_cast<std::size_t>(end_ - pos_),
                                          static_cast<std::uint8_t>(value));
    }

private:
    const std::uint8_t* pos_;
    const std::uint8_t* end_;
};

// Packed 1-bit rows; the pixel values are the bits. Bits after the last
// pixel of a row are never taken. The next up to 64 pixels of the row are
// kept in a register, so that most runs are counted and skipped without a
// memory access.
class TPackedBits {
public:
    TPackedBits(const TPackedRows& rows, int width, int height)
        : stride_(rows.stride),
          width_(static_cast<std::size_t>(width)),
          height_(height),
          row_(rows.first),
          end_(height > 0 ? rows.first + (height - 1) * rows.stride + rows.rowBytes : rows.first) {
        if (width > 0 && height > 0) Refill();
    }
    bool AtEnd() const { return y_ >= height_; }
    int Peek() const { return static_cast<int>(window_ >> 63); }
    void Skip(std::size_t n) {
        if (n < valid_) {
            window_ <<= n;
            valid_ -= n;
            x_ += n;
            if (valid_ < kRefillBelow) Refill();
            return;
        }
        x_ += n;
        if (x_ >= width_) {
            const std::size_t rows = x_ / width_;
            x_ -= rows * width_;
            y_ += static_cast<int>(rows);
            row_ += static_cast<std::ptrdiff_t>(rows) * stride_;
        }
        if (y_ < height_) Refill();
    }
    std::size_t CountRun(std::size_t limit, int value) const {
        const std::uint64_t flip = value != 0 ? ~std::uint64_t{0} : 0;
        // After the flip a run is a run of zeros.
        const std::uint64_t window = window_ ^ flip;
        const std::size_t run =
            window == 0 ? 64 : static_cast<std::size_t>(std::countl_zero(window));
        if (run < valid_) return std::min(run, limit);
        // The run goes on past the window: count on in memory.
        std::size_t n = 0, x = x_;
        const std::uint8_t* row = row_;
        for (int y = y_; y < height_; ++y, row += stride_, x = 0) {
            const std::size_t want = std::min(width_ - x, limit - n);
            const std::size_t got = RowRun(row, x, want, flip);
            n += got;
            if (got < want || n == limit) break;
        }
        return n;
    }

private:
    static constexpr std::size_t kRefillBelow = 24;

    // The pixels from x_ on, as far as the word that holds x_ and the row go.
    void Refill() {
        const std::size_t shift = x_ & 7;
        window_ = Load(row_ + (x_ >> 3)) << shift;
        valid_ = std::min(64 - shift, width_ - x_);
    }

    // Bits equal to the flip pattern from bit x of row on, at most want.
    std::size_t RowRun(const std::uint8_t* row, std::size_t x, std::size_t want,
                       std::uint64_t flip) const {
        std::size_t n = 0;
        while (n < want) {
            const std::size_t bit = x + n;
            const std::size_t usable = 64 - (bit & 7);
            const std::uint64_t word = (Load(row + (bit >> 3)) ^ flip) << (bit & 7);
            const std::size_t run = std::min(
                word == 0 ? std::size_t{64} : static_cast<std::size_t>(std::countl_zero(word)),
                usable);
            n += run;
            if (run < usable) break;
        }
        return std::min(n, want);
    }

    // The 8 bytes from p as one number, first byte highest; zeros past the
    // end of the rows.
    std::uint64_t Load(const std::uint8_t* p) const {
        std::uint64_t word;
        if (p + 8 <= end_) {
            word = pixelruns::LoadWord(p);
        } else {
            std::uint8_t bytes[8] = {};
            std::memcpy(bytes, p, static_cast<std::size_t>(end_ - p));
            word = pixelruns::LoadWord(bytes);
        }
        return std::endian::native == std::endian::little ? pixelruns::ByteSwap(word) : word;
    }

    std::ptrdiff_t stride_;
    std::size_t width_;
    int height_;
    int y_ = 0;
    std::size_t x_ = 0;
    const std::uint8_t* row_;
    const std::uint8_t* end_;   // after the readable bytes of the last row
    std::uint64_t window_ = 0;  // the pixels from x_ on, first in the top bit
    std::size_t valid_ = 0;     // how many of them lie in the row
};
