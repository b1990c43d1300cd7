#pragma once
// Packs LZW codes of 3 to 12 bits into bytes, least significant bit first:
// each code's bits follow the previous code's bits without a gap. Whole
// bytes go to the sub-block writer at once.

#include <cstdint>

#include "gif/SubBlockWriter.h"

class TCodePacker {
public:
    explicit TCodePacker(TGIFWriter& out) : out_(out) {}

    void Put(std::uint32_t code, int width) {
        buffer_ = bitCount_ > 0 ? (code << bitCount_) | (buffer_ & ((1u << bitCount_) - 1)) : code;
        bitCount_ += width;
        while (bitCount_ >= 8) {
            out_.PutByte(static_cast<std::uint8_t>(buffer_));
            buffer_ >>= 8;
            bitCount_ -= 8;
        }
    }

    // Writes the last, partly filled byte; its unused high bits are 0.
    void Flush() {
        if (bitCount_ > 0) out_.PutByte(static_cast<std::uint8_t>(buffer_));
        buffer_ = 0;
        bitCount_ = 0;
    }

private:
    TGIFWriter& out_;
    std::uint32_t buffer_ = 0;  // code bits not yet written, lowest first
    int bitCount_ = 0;          // valid bits in buffer_, 0..7 between codes
};
