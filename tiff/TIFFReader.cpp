/*
 * Reads bytes and integers through Take, which checks the bounds, fetches from the shared input,
 * then advances the position and the work count together. Byte order is tested on each call, so
 * SetByteOrder affects later reads. Going over budget throws nothing here; callers must ask
 * OverBudget.
 */
#include "tiff/TIFFReader.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"

namespace fax2gif {

// A null input becomes an empty one, so input_ can be dereferenced; movedBefore_ excludes bytes
// moved before this reader existed.
TTIFFReader::TTIFFReader(TTIFFInputPtr input, std::uint16_t byteOrder)
    : input_(input ? std::move(input) : std::make_shared<TTIFFInput>(nullptr)),
      byteOrder_(byteOrder),
      movedBefore_(input_->MovedBytes()) {}

TTIFFReader::TTIFFReader(TTIFFBytes bytes, std::uint16_t byteOrder)
    : TTIFFReader(std::make_shared<TTIFFInput>(std::move(bytes)), byteOrder) {}

namespace {
// Work any load may do besides: enough for the strip or tile lists of a few
// dozen large tiled pages that share their data, a few MiB of memory at most.
constexpr std::uint64_t kBudgetBase = std::uint64_t{8} << 20;
}  // namespace

bool TTIFFReader::OverBudget() const {
    const std::uint64_t work = consumed_ + (input_->MovedBytes() - movedBefore_);
    // With 1 MiB held the limit is 16 MiB, and exactly 16 MiB still passes.
    return work > 8 * input_->HeldBytes() + kBudgetBase;
}

const std::uint8_t* TTIFFReader::Take(std::size_t count) {
    // Comparing with Remaining avoids overflow in position_ + count.
    if (Remaining() < count) throw EReadError(PlatformText::ReadError);
    const std::uint8_t* at = input_->Fetch(position_, count);
    position_ += count;
    consumed_ += count;
    return at;
}

void TTIFFReader::ReadBuffer(void* buffer, std::size_t count) {
    if (count != 0) std::memcpy(buffer, Take(count), count);
}

std::uint8_t TTIFFReader::ReadU8() {
    return *Take(1);
}

std::uint16_t TTIFFReader::ReadU16LE() {
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t TTIFFReader::ReadU32LE() {
    const std::uint8_t* p = Take(4);
    // Widening first keeps a top byte of 0x80 or more from overflowing a signed int.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint16_t TTIFFReader::ReadU16() {
    if (!BigEndian()) return ReadU16LE();
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t TTIFFReader::ReadU32() {
    if (!BigEndian()) return ReadU32LE();
    const std::uint8_t* p = Take(4);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace fax2gif
