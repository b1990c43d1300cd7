/*
 * Runs one decoding pass for the CCITT decoders. The public entry points differ only in the
 * TBitmapWriter they build; Run then starts the reader, has the derived class decode the rows and
 * whitens the rest. Each pass replaces the shared reader_, so one decoder takes strips in turn,
 * not concurrently.
 */
#include "fax/CustomDecoder.h"

#include <algorithm>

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

void TCustomDecoder::Run(const std::uint8_t* data, std::int64_t dataLength, TBitmapWriter& out) {
    // Must come first: the row loops work on a copy of reader_ taken as they begin.
    StartInput(data, dataLength);
    DecodeStrip(out);
    out.WhitenRest();
}

void TCustomDecoder::Decode(const std::uint8_t* data, std::uint8_t* dest, std::int64_t dataLength,
                            std::int64_t destSize) {
    TBitmapWriter out(dest, width_, destSize, WhiteBit());
    Run(data, dataLength, out);
}

void TCustomDecoder::DecodeRows(const std::uint8_t* data, std::int64_t dataLength,
                                std::uint8_t* dest, std::int64_t pitch, std::int64_t rows) {
    // Rounds up to whole bytes: 1728 pixels take 216, 1729 take 217. Widening before the addition
    // keeps widths near the 32-bit limit from overflowing.
    const std::int64_t rowSize = (std::int64_t{std::max(width_, 0)} + 7) / 8;
    // A smaller pitch would make neighbouring rows overlap.
    pitch = std::max(pitch, rowSize);
    TBitmapWriter out(dest, width_, std::max<std::int64_t>(rows, 0) * pitch, WhiteBit(), pitch);
    Run(data, dataLength, out);
}

void TCustomDecoder::DecodeChanges(const std::uint8_t* data, std::int64_t dataLength,
                                   TPageChanges& page, std::int64_t rows) {
    TBitmapWriter out(page, width_, rows, WhiteBit());
    Run(data, dataLength, out);
}

}  // namespace fax2gif
