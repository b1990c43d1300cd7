#pragma once
// The bytes of a TIFF file held in memory, and a cursor that reads numbers
// from them in the file's byte order. Loading reads the whole file once;
// directories, value arrays and strips are then taken from this image, and
// every strip refers into it instead of holding a copy.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fax2gif {

class TStream;

using TTIFFBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Byte-order marks as read little-endian from the header.
inline constexpr std::uint16_t kByteOrderII = 0x4949;
inline constexpr std::uint16_t kByteOrderMM = 0x4D4D;

// Reads the whole stream into a byte image, until the stream reports its
// end: from its start, its position left unchanged, or from where it stands
// when it cannot seek (a pipe). Never seeks a stream that cannot. EReadError
// when reading fails, EOutOfMemory when the input is larger than memory
// allows.
TTIFFBytes ReadStreamImage(TStream& stream);
// The same for the named file, pipe or device (EFOpenError when it cannot be
// opened).
TTIFFBytes ReadFileImage(const std::string& fileName);

class TTIFFReader {
public:
    explicit TTIFFReader(TTIFFBytes bytes, std::uint16_t byteOrder = kByteOrderII);

    const TTIFFBytes& Bytes() const { return bytes_; }
    std::uint64_t Size() const { return bytes_->size(); }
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
    // Work a load may do: the directories and value arrays of a well-formed
    // file are read once each, and a strip costs a few times the bytes that
    // describe it, so only a file whose structures overlap or repeat gets
    // past this.
    bool OverBudget() const { return consumed_ > 8 * Size() + (1u << 20); }

private:
    const std::uint8_t* Take(std::size_t count);

    TTIFFBytes bytes_;
    std::uint16_t byteOrder_;
    std::uint64_t position_ = 0;
    std::uint64_t consumed_ = 0;
};

}  // namespace fax2gif
