#include "gif/PixelRuns.h"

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
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    std::size_t n = 0;
    std::uint64_t changes = changes_, start = runStart_;
    while (n < max) {
        if (changes != 0) {
            const int bit = std::countl_zero(changes);
            changes &= ~(kTop >> bit);
            const std::uint64_t end = wordStart_ + static_cast<std::uint64_t>(bit);
            lengths[n++] = end - start;
            start = end;
            continue;
        }
        if (y_ >= height_) {
            if (!done_) lengths[n++] = total_ - start;
            done_ = true;
            break;
        }
        // The next word: a change at each pixel that differs from the one
        // before it.
        const bool last = word_ + 1 == wordsPerRow_;
        const std::uint64_t bits = Load(word_);
        changes = bits ^ (bits >> 1 | previous_ << 63);
        const int valid = last ? lastBits_ : 64;
        if (valid < 64) changes &= ~std::uint64_t{0} << (64 - valid);
        previous_ = (bits >> (64 - valid)) & 1;
        wordStart_ = next_;
        next_ += static_cast<std::uint64_t>(valid);
        if (last) {
            word_ = 0;
            ++y_;
            row_ += rows_.stride;
        } else {
            ++word_;
        }
    }
    changes_ = changes;
    runStart_ = start;
    return n;
}

std::uint64_t TBitRuns::Load(std::size_t i) const {
    std::uint64_t word;
    if (8 * i + 8 <= rows_.rowBytes) {
        word = pixelruns::LoadWord(row_ + 8 * i);
    } else {
        std::uint8_t bytes[8] = {};
        std::memcpy(bytes, row_ + 8 * i, rows_.rowBytes - 8 * i);
        word = pixelruns::LoadWord(bytes);
    }
    return std::endian::native == std::endian::little ? pixelruns::ByteSwap(word) : word;
}
