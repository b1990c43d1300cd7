#include "fax/CustomDecoder.h"

#include <cstring>

void ReverseBits(std::uint8_t* data, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) data[i] = fax::kReversedBytes[data[i]];
}

void InvertBytes(std::uint8_t* data, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(~data[i]);
}

TCustomDecoder::TCustomDecoder(std::int32_t width, bool reverseBitOrder, bool invertColours)
    : width_(width), reverseBits_(reverseBitOrder), invert_(invertColours) {}

TCustomDecoder::~TCustomDecoder() = default;

void TCustomDecoder::StartInput(const std::uint8_t* data, std::int64_t dataLength) {
    reader_ = fax::TBitReader(data, dataLength, reverseBits_);
}

void TCustomDecoder::StartOutput(std::uint8_t* dest, std::int64_t destSize) {
    dest_ = dest;
    destSize_ = destSize;
    writer_ = std::make_unique<TBitmapWriter>(dest, width_, destSize, invert_ ? 0 : 1);
}

void TCustomDecoder::FinishDecode() {
    // Bytes that no row covers are 0.
    const std::int64_t stored = std::min(writer_->RowIndex() * writer_->RowSize(), destSize_);
    if (dest_ != nullptr && stored < destSize_)
        std::memset(dest_ + stored, 0, static_cast<std::size_t>(destSize_ - stored));
    writer_.reset();
}
