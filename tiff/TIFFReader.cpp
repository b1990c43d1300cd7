#include "tiff/TIFFReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace fax2gif {

namespace {
// Bytes read from a stream at a time once its size is not known.
constexpr std::size_t kReadBlock = std::size_t{64} << 10;

// The most input taken in: TIFF offsets and strip byte counts are 32-bit,
// so nothing past 8 GiB can be part of a page, and input of more than half
// the machine's memory cannot be held beside its pages.
std::uint64_t InputLimit() {
    std::uint64_t limit = std::uint64_t{1} << 33;
    if (std::uint64_t memory = PhysicalMemorySize(); memory != 0)
        limit = std::min(limit, memory / 2);
    return std::min<std::uint64_t>(limit, std::numeric_limits<std::size_t>::max() / 2);
}

// Reads until the stream reports its end, in blocks: the first of the size
// the stream announces (the whole of a regular file), the rest of fixed size.
std::vector<std::vector<std::uint8_t>> ReadBlocks(TStream& stream, std::uint64_t sizeHint) {
    const std::uint64_t limit = InputLimit();
    std::vector<std::vector<std::uint8_t>> blocks;
    std::uint64_t total = 0;
    for (;;) {
        const std::uint64_t want =
            blocks.empty() && sizeHint > 0 ? std::min(sizeHint, limit + 1) : kReadBlock;
        std::vector<std::uint8_t> block(static_cast<std::size_t>(want));
        const std::int64_t got = stream.Read(block.data(), static_cast<std::int64_t>(want));
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
        if (total > limit) RaiseOutOfMemory();
        block.resize(static_cast<std::size_t>(got));
        blocks.push_back(std::move(block));
    }
    return blocks;
}
}  // namespace

TTIFFBytes ReadStreamImage(TStream& stream) {
    // A stream that cannot seek (a pipe) is read from where it stands; any
    // other from its start, and put back where it was.
    const std::int64_t here = stream.Position();
    const bool seekable = here >= 0 && stream.Seek(0, TSeekOrigin::Beginning) == 0;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    try {
        auto blocks = ReadBlocks(stream, seekable ? std::max<std::int64_t>(stream.Size(), 0) : 0);
        if (blocks.size() == 1) {
            *bytes = std::move(blocks.front());
        } else {
            std::size_t total = 0;
            for (const auto& block : blocks) total += block.size();
            bytes->reserve(total);
            for (auto& block : blocks) {
                bytes->insert(bytes->end(), block.begin(), block.end());
                std::vector<std::uint8_t>().swap(block);
            }
        }
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    if (seekable) stream.SetPosition(here);
    return bytes;
}

TTIFFBytes ReadFileImage(const std::string& fileName) {
    TFileStream stream(fileName, TFileStream::Mode::OpenRead);
    return ReadStreamImage(stream);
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
