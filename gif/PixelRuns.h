#pragma once
// The pixels of a 1-bit frame as the LZW encoder reads them, in frame order:
// the lengths of their runs, a run going on into the following rows, from
// packed 1-bit rows (found 64 pixels at a time) or from the rows' changing
// elements.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/Bits.h"
#include "platform/PageChanges.h"

namespace fax2gif {

// Rows of 1-bit pixels, most significant bit first, one after the other.
struct TPackedRows {
    const std::uint8_t* first = nullptr;  // row 0
    std::ptrdiff_t stride = 0;            // from one row to the next
    std::size_t rowBytes = 0;             // readable bytes of a row, at least (width + 7) / 8
};

// The runs of equal pixels in packed 1-bit rows read as one stream, row
// after row: their lengths, found from the changes of value a machine word
// at a time. Bits after the last pixel of a row are never taken. Runs
// alternate between the two values, beginning with the value of the first
// pixel, and none is empty.
class TBitRuns {
public:
    // Fill writes whole words' worth of runs, at most 64 a word: it needs
    // room for this many at least.
    static constexpr std::size_t kMinBatch = 64;

    TBitRuns(const TPackedRows& rows, int width, int height);

    // The value of the first pixel, before the first Fill.
    int First() const { return static_cast<int>(previous_); }

    // Writes the lengths of the next runs into lengths, at most max of
    // them, and answers how many; 0 once every run has been given. Their
    // sum is width x height. max is kMinBatch or more.
    std::size_t Fill(std::uint64_t* lengths, std::size_t max);

private:
    // Word i of a row, first pixel highest; zeros past the row's readable
    // bytes.
    std::uint64_t Load(const std::uint8_t* row, std::size_t i) const;

    TPackedRows rows_;
    std::size_t wordsPerRow_;
    int lastBits_;  // pixels in the last word of a row, 1..64
    int height_;
    std::uint64_t total_;
    const std::uint8_t* row_;
    int y_ = 0;
    std::size_t word_ = 0;        // next word to load in the row
    std::uint64_t previous_ = 0;  // value of the pixel before that word
    std::uint64_t next_ = 0;      // position of that word's first pixel
    std::uint64_t end_ = 0;       // where the last run given ends
    bool done_ = false;
};

// The same run lengths from rows held as their changing elements
// (TPageChanges): a row's changes are ends of runs, and so is its first pixel
// when it differs from the last pixel of the row above.
class TRowRuns {
public:
    // A row's change at its start and one more run: with room for a
    // single run, a row whose only change is at its start would give none.
    static constexpr std::size_t kMinBatch = 2;

    explicit TRowRuns(const TPageChanges& page)
        : page_(page),
          width_(static_cast<std::uint64_t>(page.Width())),
          total_(width_ * static_cast<std::uint64_t>(page.Height())) {
        done_ = page.Empty();
        if (!done_) {
            const TPageChanges::TRow row = page.Row(0);
            previous_ =
                static_cast<std::uint64_t>(row.first ^ (row.begin != row.end && *row.begin == 0));
        }
    }

    // The value of the first pixel, before the first Fill.
    int First() const { return static_cast<int>(previous_); }

    std::size_t Fill(std::uint64_t* lengths, std::size_t max) {
        // The position is kept in locals, which the stores of the lengths
        // cannot change.
        std::size_t n = 0;
        std::uint64_t end = end_, previous = previous_;
        std::int64_t y = y_;
        const std::int64_t height = page_.Height();
        for (; y < height; ++y) {
            const TPageChanges::TRow row = page_.Row(y);
            const auto count = static_cast<std::size_t>(row.end - row.begin);
            // The row's changes and a change at its start, at most.
            if (n + count + 1 > max) {
                end_ = end;
                previous_ = previous;
                y_ = y;
                if (n > 0) return n;
                return FillRowPart(lengths, max);
            }
            const std::uint64_t base = width_ * static_cast<std::uint64_t>(y);
            const std::int32_t* c = row.begin;
            const bool atStart = c != row.end && *c == 0;
            if (static_cast<std::uint64_t>(row.first ^ (atStart ? 1 : 0)) != previous) {
                lengths[n++] = base - end;
                end = base;
            }
            c += atStart ? 1 : 0;
            if (c != row.end) {
                // Within the row a run is the distance between two changes.
                lengths[n++] = base + static_cast<std::uint64_t>(*c) - end;
                const auto rest = static_cast<std::size_t>(row.end - c) - 1;
                for (std::size_t i = 0; i < rest; ++i)
                    lengths[n + i] = static_cast<std::uint32_t>(c[i + 1] - c[i]);
                n += rest;
                end = base + static_cast<std::uint64_t>(row.end[-1]);
            }
            previous = static_cast<std::uint64_t>(row.first ^ (count & 1));
        }
        y_ = y;
        previous_ = previous;
        if (!done_ && n < max) {
            lengths[n++] = total_ - end;
            end = total_;
            done_ = true;
        }
        end_ = end;
        return n;
    }

private:
    // A row with more changes than a batch holds, in pieces.
    std::size_t FillRowPart(std::uint64_t* lengths, std::size_t max) {
        const TPageChanges::TRow row = page_.Row(y_);
        const std::uint64_t base = width_ * static_cast<std::uint64_t>(y_);
        std::size_t n = 0;
        const std::int32_t* c = row.begin + part_;
        if (part_ == 0) {
            const int startBit = row.first ^ (c != row.end && *c == 0 ? 1 : 0);
            if (c != row.end && *c == 0) {
                ++c;
                ++part_;
            }
            if (static_cast<std::uint64_t>(startBit) != previous_) {
                lengths[n++] = base - end_;
                end_ = base;
            }
        }
        for (; c != row.end && n < max; ++c, ++part_) {
            const std::uint64_t change = base + static_cast<std::uint64_t>(*c);
            lengths[n++] = change - end_;
            end_ = change;
        }
        if (c == row.end) {
            previous_ = static_cast<std::uint64_t>(row.first ^ ((row.end - row.begin) & 1));
            part_ = 0;
            ++y_;
        }
        return n;
    }

    const TPageChanges& page_;
    std::uint64_t width_;
    std::uint64_t total_;
    std::int64_t y_ = 0;
    std::size_t part_ = 0;        // changes of row y_ already given
    std::uint64_t previous_ = 0;  // value of the last pixel given
    std::uint64_t end_ = 0;       // where the last run given ends
    bool done_ = false;
};

}  // namespace fax2gif
