#include "fax/BitmapWriter.h"

#include <algorithm>
#include <cstring>

TBitmapWriter::TBitmapWriter(std::uint8_t* buffer, std::int32_t width, std::int64_t limit,
                             int whiteBit)
    : start_(buffer),
      width_(std::max<std::int32_t>(width, 0)),
      limit_(buffer != nullptr ? std::max<std::int64_t>(limit, 0) : 0),
      rowSize_((std::int64_t{width_} + 7) / 8),
      remaining_(width_),
      whiteBit_(whiteBit != 0 ? 1 : 0),
      previous_(kSentinels, width_) {
    StartRow();
}

void TBitmapWriter::StartRow() {
    x_ = 0;
    remaining_ = width_;
    current_.clear();
    lastBit_ = whiteBit_;
    const std::int64_t room = limit_ - rowOffset_;
    if (room >= rowSize_)
        storable_ = width_;
    else
        storable_ = room > 0 ? room * 8 : 0;
}

void TBitmapWriter::EndRow() {
    if (remaining_ > 0) PutRun(remaining_, 0);
    current_.insert(current_.end(), kSentinels, width_);
    std::swap(previous_, current_);
    ++rowIndex_;
    rowOffset_ += rowSize_;
    StartRow();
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
