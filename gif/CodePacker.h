#pragma once
// Packs LZW codes of 3 to 12 bits into bytes, least significant bit first:
// each code's bits follow the previous code's bits without a gap. The bits
// go to the sub-block writer four whole bytes at a time.

#include <cstdint>

#include "gif/SubBlockWriter.h"

class TCodePacker {
public:
    explicit TCodePacker(TGIFWriter& out) : out_(out) {}

    // code is below 2^width.
    void Put(std::uint32_t code, int width) {
        buffer_ |= std::uint64_t{code} << bitCount_;
        bitCount_ += width;
        if (bitCount_ >= 32) {
            out_.PutWord(static_cast<std::uint32_t>(buffer_));
            buffer_ >>= 32;
            bitCount_ -= 32;
        }
    }

    // Hands over the bytes that are complete.
    void FlushWholeBytes() {
        for (; bitCount_ >= 8; bitCount_ -= 8, buffer_ >>= 8)
            out_.PutByte(static_cast<std::uint8_t>(buffer_));
    }

    // Writes every bit held; the unused high bits of the last byte are 0.
    void Flush() {
        FlushWholeBytes();
        if (bitCount_ > 0) out_.PutByte(static_cast<std::uint8_t>(buffer_));
        buffer_ = 0;
        bitCount_ = 0;
    }

private:
    TGIFWriter& out_;
    std::uint64_t buffer_ = 0;  // code bits not yet written, lowest first
    int bitCount_ = 0;          // valid bits in buffer_, 0..31 between codes
};
