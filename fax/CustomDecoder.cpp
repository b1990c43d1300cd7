#include "fax/CustomDecoder.h"

#include <algorithm>
#include <cstring>

namespace fax2gif {

void ReverseBits(std::uint8_t* data, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) data[i] = kReversedBytes[data[i]];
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

void TCustomDecoder::DecodeRows(const std::uint8_t* data, std::int64_t dataLength,
                                std::uint8_t* dest, std::int64_t pitch, std::int64_t rows) {
    const std::int64_t rowSize = (std::int64_t{std::max(width_, 0)} + 7) / 8;
    pitch_ = std::max(pitch, rowSize);
    struct Reset {
        std::int64_t& pitch;
        ~Reset() { pitch = 0; }
    } reset{pitch_};
    Decode(data, dest, dataLength, std::max<std::int64_t>(rows, 0) * pitch_);
}

void TCustomDecoder::DecodeChanges(const std::uint8_t* data, std::int64_t dataLength,
                                   TPageChanges& page, std::int64_t rows) {
    changes_ = &page;
    struct Reset {
        TPageChanges*& runs;
        ~Reset() { runs = nullptr; }
    } reset{changes_};
    const std::int64_t rowSize = (std::int64_t{std::max(width_, 0)} + 7) / 8;
    Decode(data, nullptr, dataLength, std::max<std::int64_t>(rows, 0) * rowSize);
}

void TCustomDecoder::StartOutput(std::uint8_t* dest, std::int64_t destSize) {
    dest_ = dest;
    destSize_ = destSize;
    const int whiteBit = invert_ ? 0 : 1;
    if (changes_ != nullptr) {
        const std::int64_t rowSize = (std::int64_t{std::max(width_, 0)} + 7) / 8;
        changeRows_ = rowSize > 0 ? destSize / rowSize : 0;
        writer_ = std::make_unique<TBitmapWriter>(*changes_, width_, changeRows_, whiteBit);
    } else {
        writer_ = std::make_unique<TBitmapWriter>(dest, width_, destSize, whiteBit, pitch_);
    }
}

void TCustomDecoder::FinishDecode() {
    // Rows that the data did not reach are white, as rows are where a page
    // has no strip at all: a strip cut short shows only what it holds.
    const std::int64_t rowSize = writer_->RowSize();
    if (changes_ != nullptr) {
        changes_->AddRows(1, changeRows_ - writer_->RowIndex());
    } else if (dest_ != nullptr && rowSize > 0) {
        const std::int64_t pitch = pitch_ > 0 ? pitch_ : rowSize;
        for (std::int64_t row = writer_->RowIndex(); row * pitch < destSize_; ++row)
            WhiteRow(dest_ + row * pitch, std::min(rowSize, destSize_ - row * pitch));
    }
    writer_.reset();
}

void TCustomDecoder::WhiteRow(std::uint8_t* row, std::int64_t bytes) const {
    // 1-bits for white whatever the inversion; the bits after the last
    // pixel are 0.
    std::memset(row, 0xFF, static_cast<std::size_t>(bytes));
    const int tail = width_ % 8;
    if (tail != 0 && bytes == writer_->RowSize())
        row[bytes - 1] = static_cast<std::uint8_t>(0xFF00 >> tail);
}

}  // namespace fax2gif
