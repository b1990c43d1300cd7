#include "gif/PixelRuns.h"

namespace fax2gif {

TBitRuns::TBitRuns(const TPackedRows& rows, int width, int height)
    : rows_(rows),
      wordsPerRow_((static_cast<std::size_t>(std::max(width, 0)) + 63) / 64),
      lastBits_(width % 64 == 0 ? 64 : width % 64),
      height_(height),
      total_(static_cast<std::uint64_t>(std::max(width, 0)) *
             static_cast<std::uint64_t>(std::max(height, 0))),
      row_(rows.first) {
    done_ = width <= 0 || height <= 0;
    if (!done_) previous_ = rows.first[0] >> 7;
}

std::size_t TBitRuns::Fill(std::uint64_t* lengths, std::size_t max) {
    // The position is kept in locals, which the stores of the lengths
    // cannot change.
    std::size_t n = 0;
    std::uint64_t previous = previous_, next = next_, end = end_;
    std::size_t word = word_;
    int y = y_;
    const std::uint8_t* row = row_;
    // A word holds at most 64 changes.
    while (n + kMinBatch <= max && y < height_) {
        const bool last = word + 1 == wordsPerRow_;
        const std::uint64_t bits = Load(row, word);
        // A change at each pixel that differs from the one before it.
        std::uint64_t changes = bits ^ (bits >> 1 | previous << 63);
        const int valid = last ? lastBits_ : 64;
        if (valid < 64) changes &= ~std::uint64_t{0} << (64 - valid);
        previous = (bits >> (64 - valid)) & 1;
        if (changes != 0) {
            // The word's first pixel at the lowest bit: each change is then
            // the lowest bit left, found and cleared without a shift that
            // waits on the one before.
            std::uint64_t left = ByteSwap(ReverseBitsInBytes(changes));
            do {
                const std::uint64_t at = next + static_cast<std::uint64_t>(std::countr_zero(left));
                lengths[n++] = at - end;
                end = at;
                left &= left - 1;
            } while (left != 0);
        }
        next += static_cast<std::uint64_t>(valid);
        if (last) {
            word = 0;
            ++y;
            row += rows_.stride;
        } else {
            ++word;
        }
    }
    word_ = word;
    y_ = y;
    row_ = row;
    if (y_ >= height_ && !done_ && n < max) {
        lengths[n++] = total_ - end;
        end = total_;
        done_ = true;
    }
    previous_ = previous;
    next_ = next;
    end_ = end;
    return n;
}

std::uint64_t TBitRuns::Load(const std::uint8_t* row, std::size_t i) const {
    if (8 * i + 8 <= rows_.rowBytes) return LoadBigEndian(row + 8 * i);
    std::uint8_t bytes[8] = {};
    std::memcpy(bytes, row + 8 * i, rows_.rowBytes - 8 * i);
    return LoadBigEndian(bytes);
}

}  // namespace fax2gif
