#include "platform/PageChanges.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/Bitmap.h"
#include "platform/Bits.h"

namespace fax2gif {

void TPageChanges::Start(int width, int height, std::size_t maxChanges) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Storage no copy shares is used again, so that the pages of a file
    // reuse one block of memory.
    if (!data_ || data_.use_count() > 1) data_ = std::make_shared<TData>();
    data_->rows.clear();
    data_->changes.clear();
    data_->maxChanges = std::min<std::size_t>(maxChanges, kFirst - 1);
    data_->rows.reserve(static_cast<std::size_t>(height_));
    // Room for as many changes as a dense page has, so that a page's changes
    // are not copied as they grow; only what is written takes memory.
    data_->changes.reserve(std::min<std::size_t>(data_->maxChanges, std::size_t{1} << 22));
}

void TPageChanges::AddRow(int first, const std::int32_t* begin, const std::int32_t* end) {
    TData& data = *data_;
    const auto count = static_cast<std::size_t>(end - begin);
    if (count > data.maxChanges - data.changes.size()) throw EFull();
    data.changes.insert(data.changes.end(), begin, end);
    data.rows.push_back(static_cast<std::uint32_t>(data.changes.size()) |
                        (first != 0 ? kFirst : 0));
}

void TPageChanges::AddRows(int bit, std::int64_t count) {
    TData& data = *data_;
    const std::uint32_t row =
        static_cast<std::uint32_t>(data.changes.size()) | (bit != 0 ? kFirst : 0);
    data.rows.insert(data.rows.end(), static_cast<std::size_t>(std::max<std::int64_t>(count, 0)),
                     row);
}

void TPageChanges::KeepRows(std::int64_t rows) {
    TData& data = *data_;
    if (rows >= Rows()) return;
    const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(rows, 0));
    data.changes.resize(kept > 0 ? data.rows[kept - 1] & ~kFirst : 0);
    data.rows.resize(kept);
}

TPalette TPageChanges::Palette() const {
    TBitmap monochrome;
    monochrome.SetPixelFormat(TPixelFormat::pf1bit);
    return monochrome.Palette();
}

void TPageChanges::PackRow(std::int64_t y, std::uint8_t* out) const {
    const TRow row = Row(y);
    std::vector<std::uint64_t> words;
    PackChanges(row.first, row.begin, row.end, width_, out, words);
}

void PackChanges(int first, const std::int32_t* begin, const std::int32_t* end, std::int64_t pixels,
                 std::uint8_t* out, std::vector<std::uint64_t>& words) {
    if (pixels <= 0) return;
    const std::size_t count = static_cast<std::size_t>((pixels + 63) / 64);
    const std::size_t bytes = static_cast<std::size_t>((pixels + 7) / 8);
    if (begin == end || *begin >= pixels) {
        // One colour: whole bytes, and the bits after the last pixel 0.
        std::memset(out, first ? 0xFF : 0, bytes);
        if (pixels & 7) out[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (pixels & 7));
        return;
    }
    // Each changing element flips its pixel and every pixel after it in its
    // word; the value at the end of a word carries into the next one.
    // Changes of a dense row lie many in a word: they go in turn into four
    // copies of the words, so that each flip waits on the one four before
    // it, not on the one just before.
    if (words.size() < 4 * count) words.resize(4 * count);
    std::uint64_t* copies = words.data();
    std::fill_n(copies, 4 * count, 0);
    while (end[-1] >= pixels) --end;  // the first element lies below pixels
    const std::int32_t* c = begin;
    for (; end - c >= 4; c += 4)
        for (std::size_t k = 0; k < 4; ++k)
            copies[k * count + static_cast<std::size_t>(c[k] >> 6)] ^=
                ~std::uint64_t{0} >> (c[k] & 63);
    for (; c != end; ++c) copies[*c >> 6] ^= ~std::uint64_t{0} >> (*c & 63);
    std::uint64_t value = first ? ~std::uint64_t{0} : 0;  // before pixel 0
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t x =
            copies[i] ^ copies[count + i] ^ copies[2 * count + i] ^ copies[3 * count + i] ^ value;
        value = std::uint64_t{0} - (x & 1);
        copies[i] = x;
    }
    // Bits after the last pixel of the row are 0.
    if (pixels & 63) copies[count - 1] &= ~std::uint64_t{0} << (64 - (pixels & 63));
    const std::size_t whole = bytes / 8;
    for (std::size_t i = 0; i < whole; ++i) StoreBigEndian(out + 8 * i, copies[i]);
    for (std::size_t i = whole * 8; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(copies[i / 8] >> (56 - 8 * (i % 8)));
}

void TPageChanges::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TPageChanges*>(source)) {
        width_ = other->width_;
        height_ = other->height_;
        data_ = other->data_;
        return;
    }
    TPersistent::Assign(source);
}

}  // namespace fax2gif
