#pragma once
// A cursor that reads numbers from the bytes of a TIFF input in the file's
// byte order, and the budget of work that loading may spend on them.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tiff/TIFFInput.h"

namespace fax2gif {

class TStream;

// Byte-order marks as read little-endian from the header.
inline constexpr std::uint16_t kByteOrderII = 0x4949;
inline constexpr std::uint16_t kByteOrderMM = 0x4D4D;

class TTIFFReader {
public:
    explicit TTIFFReader(TTIFFInputPtr input, std::uint16_t byteOrder = kByteOrderII);
    // The bytes of a whole file in memory.
    explicit TTIFFReader(TTIFFBytes bytes, std::uint16_t byteOrder = kByteOrderII);

    const TTIFFInputPtr& Input() const { return input_; }
    std::uint64_t Size() const { return input_->Size(); }
    bool BigEndian() const { return byteOrder_ == kByteOrderMM; }
    void SetByteOrder(std::uint16_t byteOrder) { byteOrder_ = byteOrder; }

    // Positions may lie past the end; reads from there fail.
    std::uint64_t Position() const { return position_; }
    void Seek(std::uint64_t position) { position_ = position; }
    // Bytes between the position and the end (0 past the end).
    std::uint64_t Remaining() const { return position_ < Size() ? Size() - position_ : 0; }

    // Fixed-size reads: EReadError when fewer than count bytes remain, and
    // the position does not move then.
    void ReadBuffer(void* buffer, std::size_t count);
    std::uint8_t ReadU8();
    // Numbers in the reader's byte order.
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    // Numbers read little-endian whatever the byte order.
    std::uint16_t ReadU16LE();
    std::uint32_t ReadU32LE();

    // Work done through this reader: every byte read, plus what callers
    // charge for objects they build from it (the memory they take). Bounds
    // the work and memory that a file whose structures overlap or repeat
    // can cause.
    std::uint64_t Consumed() const { return consumed_; }
    void Charge(std::uint64_t amount) { consumed_ += amount; }
    // Work a load may do, in proportion to the bytes the input holds: the
    // directories and value arrays of a well-formed file are read once each,
    // a strip costs a few times the bytes that describe it, and a page what
    // it takes in memory, so only a file whose structures overlap or repeat
    // gets past this. Bytes the input copied while joining overlapping
    // ranges count as read.
    bool OverBudget() const;

private:
    const std::uint8_t* Take(std::size_t count);

    TTIFFInputPtr input_;
    std::uint16_t byteOrder_;
    std::uint64_t movedBefore_;
    std::uint64_t position_ = 0;
    std::uint64_t consumed_ = 0;
};

}  // namespace fax2gif
