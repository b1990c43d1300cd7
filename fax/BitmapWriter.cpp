#include "fax/BitmapWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

TBitmapWriter::TBitmapWriter(std::uint8_t* buffer, std::int32_t width, std::int64_t limit,
                             int whiteBit)
    : whiteRow_(kSentinels, std::max<std::int32_t>(width, 0)) {
    TCursor& c = cursor_;
    c.Owner = this;
    c.Start = buffer;
    c.Width = std::max<std::int32_t>(width, 0);
    c.Limit = buffer != nullptr ? std::max<std::int64_t>(limit, 0) : 0;
    c.RowSize = (c.Width + 7) / 8;
    c.WhiteBit = whiteBit != 0 ? 1 : 0;
    c.Previous = whiteRow_.data();
    c.PreviousCount = 0;
    for (auto& list : storage_) list.resize(64);
    // Rows are stored only as far as they lie below the limit.
    const std::int64_t stored = std::min(c.Width, c.Limit * 8);
    words_.resize(static_cast<std::size_t>((stored + 63) / 64));
    const TList list = List(0);
    c.Changes = c.ChangesEnd = list.Begin;
    c.ChangesCapacity = list.End;
    c.StartRow();
}

TBitmapWriter::TList TBitmapWriter::List(int storage) {
    std::vector<std::int32_t>& list = storage_[storage];
    return {list.data(), list.data() + list.size()};
}

TBitmapWriter::TList TBitmapWriter::Grow(int storage) {
    storage_[storage].resize(storage_[storage].size() * 2);
    return List(storage);
}

void TBitmapWriter::StoreRow(const std::int32_t* begin, const std::int32_t* end,
                             std::int64_t offset, std::int64_t pixels) {
    // A 1 at each changing element, then each word's prefix XOR (from its
    // most significant bit down) continues the value of the pixel before it.
    const std::size_t count = static_cast<std::size_t>((pixels + 63) / 64);
    std::uint8_t* row = cursor_.Start + offset;
    const std::size_t bytes = static_cast<std::size_t>((pixels + 7) / 8);
    if (begin == end || *begin >= pixels) {
        // One colour: whole bytes, and the bits after the last pixel 0.
        std::memset(row, cursor_.WhiteBit ? 0xFF : 0, bytes);
        if (pixels & 7) row[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (pixels & 7));
        return;
    }
    std::uint64_t* words = words_.data();
    std::fill_n(words, count, 0);
    for (const std::int32_t* c = begin; c != end && *c < pixels; ++c)
        words[*c >> 6] ^= std::uint64_t{1} << (63 - (*c & 63));
    std::uint64_t value = cursor_.WhiteBit ? ~std::uint64_t{0} : 0;  // before pixel 0
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t x = words[i];
        x ^= x >> 1;
        x ^= x >> 2;
        x ^= x >> 4;
        x ^= x >> 8;
        x ^= x >> 16;
        x ^= x >> 32;
        x ^= value;
        value = (x & 1) ? ~std::uint64_t{0} : 0;
        words[i] = x;
    }
    // Bits after the last pixel of the row are 0.
    if (pixels & 63) words[count - 1] &= ~std::uint64_t{0} << (64 - (pixels & 63));
    const std::size_t whole = bytes / 8;
    for (std::size_t i = 0; i < whole; ++i) {
        std::uint64_t w = words[i];
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        std::memcpy(row + 8 * i, &w, 8);
    }
    for (std::size_t i = whole * 8; i < bytes; ++i)
        row[i] = static_cast<std::uint8_t>(words[i / 8] >> (56 - 8 * (i % 8)));
}

TScanlineExtractor::TScanlineExtractor(const std::uint8_t* buffer, std::int64_t bufferSize,
                                       std::int32_t width)
    : source_(buffer),
      remaining_(std::max<std::int64_t>(bufferSize, 0)),
      rowSize_((std::int64_t{std::max<std::int32_t>(width, 0)} + 7) / 8) {}

bool TScanlineExtractor::ExtractLine(std::uint8_t* scanline) {
    const std::int64_t n = std::clamp<std::int64_t>(remaining_, 0, rowSize_);
    if (n > 0) {
        std::memcpy(scanline, source_, static_cast<std::size_t>(n));
        source_ += n;
    }
    remaining_ -= rowSize_;
    return remaining_ <= 0;
}
