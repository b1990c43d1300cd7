#include "fax/BitmapWriter.h"

#include <algorithm>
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
