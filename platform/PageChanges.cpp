#include "platform/PageChanges.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/Bitmap.h"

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

TPageChanges::TRow TPageChanges::Row(std::int64_t y) const {
    const TData& data = *data_;
    const auto row = static_cast<std::size_t>(y);
    const std::size_t from = row > 0 ? data.rows[row - 1] & ~kFirst : 0;
    const std::uint32_t entry = data.rows[row];
    return {(entry & kFirst) != 0 ? 1 : 0, data.changes.data() + from,
            data.changes.data() + (entry & ~kFirst)};
}

TPalette TPageChanges::Palette() const {
    TBitmap monochrome;
    monochrome.SetPixelFormat(TPixelFormat::pf1bit);
    return monochrome.Palette();
}

void TPageChanges::PackRow(std::int64_t y, std::uint8_t* out) const {
    const TRow row = Row(y);
    const std::size_t bytes = (static_cast<std::size_t>(width_) + 7) / 8;
    std::memset(out, 0, bytes);
    int bit = row.first;
    const std::int32_t* change = row.begin;
    for (int x = 0; x < width_; ++x) {
        while (change != row.end && *change == x) {
            bit ^= 1;
            ++change;
        }
        if (bit) out[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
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
