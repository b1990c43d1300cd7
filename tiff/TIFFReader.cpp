#include "tiff/TIFFReader.h"

#include <cstring>
#include <limits>
#include <new>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace fax2gif {

TTIFFBytes ReadStreamImage(TStream& stream) {
    const std::int64_t here = stream.Position();
    const std::int64_t size = stream.Size();
    if (size < 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max() / 2)
        RaiseOutOfMemory();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    try {
        bytes->resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    stream.SetPosition(0);
    // A stream that delivers less than its size is taken as far as it goes.
    std::int64_t got = size > 0 ? stream.Read(bytes->data(), size) : 0;
    bytes->resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    stream.SetPosition(here);
    return bytes;
}

TTIFFReader::TTIFFReader(TTIFFBytes bytes, std::uint16_t byteOrder)
    : bytes_(bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>()),
      byteOrder_(byteOrder) {}

const std::uint8_t* TTIFFReader::Take(std::size_t count) {
    if (Remaining() < count) throw EReadError(PlatformText::ReadError);
    const std::uint8_t* at = bytes_->data() + position_;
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
