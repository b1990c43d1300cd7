#include "driver/ChangesShrink.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Bits.h"
#include "platform/PageChanges.h"

namespace fax2gif {

namespace {
// As the stretch copy spans them: destination pixel i takes image pixels
// [i*s/d, max(i*s/d+1, (i+1)*s/d)); with d <= s these partition the image.
std::int64_t FirstOfShare(std::int64_t i, std::int64_t s, std::int64_t d) {
    return i * s / d;
}
std::int64_t EndOfShare(std::int64_t i, std::int64_t s, std::int64_t d) {
    return std::max(FirstOfShare(i, s, d) + 1, FirstOfShare(i + 1, s, d));
}

// For each of the sw image columns the destination column it falls in.
std::vector<std::uint32_t> ColumnMap(std::int64_t sw, std::int64_t dw) {
    std::vector<std::uint32_t> column(static_cast<std::size_t>(sw));
    for (std::int64_t i = 0; i < dw; ++i) {
        const std::int64_t hi = EndOfShare(i, sw, dw);
        for (std::int64_t c = FirstOfShare(i, sw, dw); c < hi && c < sw; ++c)
            column[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(i);
    }
    return column;
}

// Marks from..to, inclusive, of a row's runs from left to right, pixel i
// at bit i % 64 of word i / 64. The word the marks fall in is kept in a
// register and stored when the runs move on to another word (Flush for
// the last one), so that runs within one word do not wait on each other's
// store.
class TMarker {
public:
    explicit TMarker(std::uint64_t* words) : words_(words) {}

    [[gnu::always_inline]] void Mark(std::uint32_t from, std::uint32_t to) {
        const std::uint64_t head = ~std::uint64_t{0} << (from & 63);
        const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (to & 63));
        const std::uint32_t a = from >> 6, b = to >> 6;
        if (a != at_) {
            words_[at_] |= bits_;
            at_ = a;
            bits_ = 0;
        }
        // Mostly a run falls within one word: a shrunk run spans a few
        // destination pixels.
        if (a == b) [[likely]] {
            bits_ |= head & tail;
            return;
        }
        words_[a] |= bits_ | head;
        for (std::uint32_t k = a + 1; k < b; ++k) words_[k] = ~std::uint64_t{0};
        at_ = b;
        bits_ = tail;
    }
    void Flush() const { words_[at_] |= bits_; }

private:
    std::uint64_t* words_;
    std::uint32_t at_ = 0;
    std::uint64_t bits_ = 0;
};

// Marks the destination pixels that the black runs of an image row of sw
// pixels fall in: every other run, from the start of the row when it
// starts black, else from its first change; a run ends at the next change
// or at the width.
[[gnu::always_inline]] inline void MarkBlackRuns(const TPageChanges::TRow& row, std::int64_t sw,
                                                 const std::uint32_t* map, std::uint64_t* words) {
    TMarker marker{words};
    const std::int32_t* c = row.begin;
    std::int64_t start = 0;
    if (row.first != 0) {
        if (c == row.end) return;
        start = *c++;
    }
    for (;;) {
        const std::int64_t end = c != row.end ? *c++ : sw;
        if (end > start) marker.Mark(map[start], map[end - 1]);
        if (c == row.end) break;
        start = *c++;
    }
    marker.Flush();
}

// The same for image rows lo..hi of a page: the marks of one destination
// row. Out of line, called once a destination row (measured a little
// faster so).
[[gnu::noinline]] void MarkShare(const TPageChanges& page, std::int64_t lo, std::int64_t hi,
                                 const std::uint32_t* map, std::uint64_t* words) {
    const std::int64_t sw = page.Width(), sh = page.Height();
    for (std::int64_t r = lo; r < hi && r < sh; ++r) MarkBlackRuns(page.Row(r), sw, map, words);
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
    // The destination pixels of a row that some black image pixel falls in.
    std::vector<std::uint64_t> black(static_cast<std::size_t>((dw + 63) / 64));
    const std::int64_t x0 = std::max<std::int64_t>(rect.Left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(rect.Right, dest.Width());
    const std::int64_t y0 = std::max<std::int64_t>(rect.Top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(rect.Bottom, dest.Height());
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::int64_t j = y - rect.Top;
        const std::int64_t hi = EndOfShare(j, sh, dh);
        std::fill(black.begin(), black.end(), 0);
        MarkShare(page, FirstOfShare(j, sh, dh), hi, column.data(), black.data());
        StoreMarks(dest.ScanLine(static_cast<int>(y)), x0, x1, rect.Left, black.data(),
                   static_cast<std::int64_t>(black.size()));
    }
    return true;
}

}  // namespace fax2gif
