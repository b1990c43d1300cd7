#include "driver/ChangesShrink.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Bits.h"
#include "platform/PageChanges.h"

namespace fax2gif {

namespace {
// For each of the sw image columns the destination column whose share
// (SourceSpan, as the canvas copy spans them) it falls in.
std::vector<std::uint32_t> ColumnMap(std::int64_t sw, std::int64_t dw) {
    std::vector<std::uint32_t> column(static_cast<std::size_t>(sw));
    for (std::int64_t i = 0; i < dw; ++i) {
        const auto [first, end] = SourceSpan(i, sw, dw);
        for (std::int64_t c = first; c < end && c < sw; ++c)
            column[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(i);
    }
    return column;
}

// For each destination pixel i of a row, the bits of its word from i on
// and those up to i, looked up rather than shifted for every run.
struct TMasks {
    explicit TMasks(std::int64_t dw) : from(static_cast<std::size_t>(dw)), upTo(from.size()) {
        for (std::size_t i = 0; i < from.size(); ++i) {
            from[i] = ~std::uint64_t{0} << (i & 63);
            upTo[i] = ~std::uint64_t{0} >> (63 - (i & 63));
        }
    }
    std::vector<std::uint64_t> from, upTo;
};

// Marks from..to, inclusive, of a row's runs from left to right, pixel i
// at bit i % 64 of word i / 64. The word the marks fall in is kept in a
// register and stored when the runs move on to another word (Flush for
// the last one), so that runs within one word do not wait on each other's
// store.
class TMarker {
public:
    TMarker(std::uint64_t* words, const TMasks& masks)
        : words_(words), from_(masks.from.data()), upTo_(masks.upTo.data()) {}

    [[gnu::always_inline]] void Mark(std::uint32_t from, std::uint32_t to) {
        // Mostly a run falls within one word: a shrunk run spans a few
        // destination pixels.
        if ((from ^ to) >= 64) [[unlikely]] {
            MarkAcross(from, to);
            return;
        }
        if ((from ^ at_) >= 64) {
            words_[at_ >> 6] |= bits_;
            at_ = from;
            bits_ = 0;
        }
        bits_ |= from_[from] & upTo_[to];
    }
    void Flush() const { words_[at_ >> 6] |= bits_; }

private:
    // A run over more than one word, straight into the words.
    void MarkAcross(std::uint32_t from, std::uint32_t to) const {
        const std::uint32_t a = from >> 6, b = to >> 6;
        words_[a] |= from_[from];
        for (std::uint32_t k = a + 1; k < b; ++k) words_[k] = ~std::uint64_t{0};
        words_[b] |= upTo_[to];
    }

    std::uint64_t* words_;
    const std::uint64_t* from_;
    const std::uint64_t* upTo_;
    std::uint32_t at_ = 0;  // a pixel of the word in the register
    std::uint64_t bits_ = 0;
};

// Marks the destination pixels that the black runs of an image row of sw
// pixels fall in: every other run, from the start of the row when it
// starts black (bit value 0), else from its first change; a run ends at
// the next change or at the width. Two changes at one position make an
// empty run, which marks nothing.
[[gnu::always_inline]] inline void MarkBlackRuns(const TPageChanges::TRow& row, std::int64_t sw,
                                                 const std::uint32_t* map, TMarker& marker) {
    const std::int32_t* c = row.begin;
    if (row.first == 0) {
        const std::int32_t stop = c != row.end ? *c++ : static_cast<std::int32_t>(sw);
        if (stop > 0) marker.Mark(map[0], map[stop - 1]);
    }
    for (; row.end - c >= 2; c += 2)
        if (c[1] > c[0]) [[likely]]
            marker.Mark(map[c[0]], map[c[1] - 1]);
    if (c != row.end) marker.Mark(map[*c], map[sw - 1]);
}

// The same for the image rows of destination row j of dh (their share,
// SourceSpan): the marks of one destination row. Out of line, called once
// a destination row (measured a little faster so).
[[gnu::noinline]] void MarkShare(const TPageChanges& page, std::int64_t j, std::int64_t dh,
                                 const std::uint32_t* map, const TMasks& masks,
                                 std::uint64_t* words) {
    const std::int64_t sw = page.Width(), sh = page.Height();
    const auto [first, end] = SourceSpan(j, sh, dh);
    TMarker marker{words, masks};
    for (std::int64_t r = first; r < end && r < sh; ++r)
        MarkBlackRuns(page.Row(r), sw, map, marker);
    marker.Flush();
}

// Destination pixels i..i+7 (i >= -7) of the marks in count words as a
// 1-bit bitmap byte: 1 (white) where no black pixel fell.
std::uint8_t WhiteByte(const std::uint64_t* words, std::int64_t count, std::int64_t i) {
    std::uint64_t bits;
    if (i < 0) {
        bits = words[0] << -i;
    } else {
        const std::int64_t w = i >> 6, shift = i & 63;
        bits = words[w] >> shift;
        if (shift > 56 && w + 1 < count) bits |= words[w + 1] << (64 - shift);
    }
    return static_cast<std::uint8_t>(~kReversedBytes[bits & 0xFF]);
}

// Writes pixels x0..x1 of a destination row whose pixel 0 is at left of
// the marks, byte by byte; of the first and last byte only the bits of
// x0..x1 change.
void StoreMarks(std::uint8_t* out, std::int64_t x0, std::int64_t x1, std::int64_t left,
                const std::uint64_t* words, std::int64_t count) {
    for (std::int64_t k = x0 >> 3; x0 < x1 && k <= (x1 - 1) >> 3; ++k) {
        const std::int64_t from = std::max(x0, k * 8), to = std::min(x1, k * 8 + 8);
        const auto keep =
            static_cast<std::uint8_t>(~((0xFF >> (from & 7)) & (0xFF << (k * 8 + 8 - to))));
        out[k] = static_cast<std::uint8_t>((out[k] & keep) |
                                           (WhiteByte(words, count, k * 8 - left) & ~keep));
    }
}
}  // namespace

bool ShrinkChangesInto(const TPageChanges& page, TBitmap& dest, const TRect& rect) {
    const std::int64_t dw = std::int64_t{rect.Right} - rect.Left;
    const std::int64_t dh = std::int64_t{rect.Bottom} - rect.Top;
    const std::int64_t sw = page.Width(), sh = page.Height();
    if (dw > sw || dh > sh || dest.PixelFormat() != TPixelFormat::pf1bit) return false;
    if (dw <= 0 || dh <= 0 || dest.Empty()) return true;
    if (page.Rows() < sh) return false;
    const std::vector<std::uint32_t> column = ColumnMap(sw, dw);
    const TMasks masks(dw);
    // The destination pixels of a row that some black image pixel falls in.
    std::vector<std::uint64_t> black(static_cast<std::size_t>((dw + 63) / 64));
    const std::int64_t x0 = std::max<std::int64_t>(rect.Left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(rect.Right, dest.Width());
    const std::int64_t y0 = std::max<std::int64_t>(rect.Top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(rect.Bottom, dest.Height());
    for (std::int64_t y = y0; y < y1; ++y) {
        std::fill(black.begin(), black.end(), 0);
        MarkShare(page, y - rect.Top, dh, column.data(), masks, black.data());
        StoreMarks(dest.ScanLine(static_cast<int>(y)), x0, x1, rect.Left, black.data(),
                   static_cast<std::int64_t>(black.size()));
    }
    return true;
}

}  // namespace fax2gif
