#pragma once
// The run writer: packs runs of pixels into rows of a destination buffer and
// keeps, for two-dimensional decoding, the changing elements of the row
// before the current one.
//
// Packed rows: each row takes (width + 7) / 8 bytes and row k starts at k
// times that; the leftmost pixel is the most significant bit. A run written
// with bit value 0 sets its pixels to 1-bits; a run with bit value 1 only
// moves on, leaving the 0-bits of the cleared buffer.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class TBitmapWriter {
public:
    // Writes into buffer; rows are started only while fewer than limit bytes
    // have been written, and no byte at or past limit is ever touched.
    // whiteBit is the bit value of white pixels (0 when the decoder inverts),
    // by which the changing elements of the rows are found.
    TBitmapWriter(std::uint8_t* buffer, std::int32_t width, std::int64_t limit, int whiteBit = 1);

    // Writes a run of length pixels (nothing for a negative length) and
    // answers the pixels the row still misses. A run longer than the whole
    // row counts as the rest of the row; otherwise the count drops by the
    // length and goes negative when the row receives too many pixels. Pixels
    // past the row's end are never stored.
    std::int64_t PutRun(std::int64_t length, int zeroBits);

    // Sets what the row still misses to 1-bits and starts the next row at
    // its own offset.
    void EndRow();

    std::int64_t RowIndex() const { return rowIndex_; }
    std::int64_t Remaining() const { return remaining_; }
    bool HasRoom() const { return rowOffset_ < limit_; }
    std::int32_t Width() const { return width_; }
    std::int64_t RowSize() const { return rowSize_; }

    // The changing elements of the row before the current one, in order:
    // the pixels whose colour differs from that of the pixel before them,
    // with an imaginary white pixel before the row. So element k is a change
    // to black for even k and to white for odd k. Before the first row ends
    // the row above is the imaginary all-white row, without elements.
    std::span<const std::int32_t> PreviousChanges() const {
        return {previous_.data(), previous_.size() - kSentinels};
    }
    // The same elements followed by kSentinels entries equal to the width.
    const std::int32_t* PreviousChangesWithSentinels() const { return previous_.data(); }
    static constexpr std::size_t kSentinels = 3;

private:
    void StartRow();
    void FillOnes(std::int64_t from, std::int64_t to);

    std::uint8_t* start_;
    std::int32_t width_;    // pixels per row, 0 or more
    std::int64_t limit_;    // bytes of the buffer that may be written
    std::int64_t rowSize_;  // (width + 7) / 8
    std::int64_t rowIndex_ = 0;
    std::int64_t rowOffset_ = 0;  // rowIndex_ * rowSize_
    std::int64_t storable_ = 0;   // pixels of this row that lie below limit_
    std::int64_t x_ = 0;          // next pixel, width_ - max(remaining_, 0)
    std::int64_t remaining_;
    // Runs of a row count no lower than this, far below any real row, so
    // that the arithmetic on positions never overflows.
    static constexpr std::int64_t kLowestRemaining = -(std::int64_t{1} << 40);
    int whiteBit_;
    int lastBit_;  // bit value of the pixel before x_
    std::vector<std::int32_t> current_;
    std::vector<std::int32_t> previous_;
};

inline std::int64_t TBitmapWriter::PutRun(std::int64_t length, int zeroBits) {
    if (length < 0) return remaining_;
    const std::int64_t from = x_;
    if (length > width_)
        remaining_ = 0;
    else
        remaining_ = std::max(remaining_ - length, kLowestRemaining);
    x_ = width_ - std::max<std::int64_t>(remaining_, 0);
    if (x_ > from) {
        const int bit = zeroBits == 0 ? 1 : 0;
        if (bit != lastBit_) current_.push_back(static_cast<std::int32_t>(from));
        lastBit_ = bit;
        if (bit) FillOnes(from, std::min(x_, storable_));
    }
    return remaining_;
}

inline void TBitmapWriter::FillOnes(std::int64_t from, std::int64_t to) {
    if (from >= to) return;
    std::uint8_t* row = start_ + rowOffset_;
    const std::int64_t first = from >> 3, last = to >> 3;
    const auto head = static_cast<std::uint8_t>(0xFF >> (from & 7));
    const auto tail = static_cast<std::uint8_t>(~(0xFF >> (to & 7)));
    if (first == last) {
        row[first] |= head & tail;
        return;
    }
    row[first] |= head;
    std::memset(row + first + 1, 0xFF, static_cast<std::size_t>(last - first - 1));
    if (to & 7) row[last] |= tail;
}

// Copies the packed rows of a decoded buffer, one by one, into scanlines.
class TScanlineExtractor {
public:
    TScanlineExtractor(const std::uint8_t* buffer, std::int64_t bufferSize, std::int32_t width);

    // Copies the next row into scanline (as much of it as the buffer still
    // holds) and answers true once the buffer is used up.
    bool ExtractLine(std::uint8_t* scanline);

private:
    const std::uint8_t* source_;
    std::int64_t remaining_;
    // Runs of a row count no lower than this, far below any real row, so
    // that the arithmetic on positions never overflows.
    static constexpr std::int64_t kLowestRemaining = -(std::int64_t{1} << 40);
    std::int64_t rowSize_;
};
