#pragma once
// The bytes of a TIFF input as loading needs them: from a regular file only
// the ranges that its header and directories reference, each read once and
// kept; from a pipe or device everything up to the end of the data; or a
// whole file already in memory. Every load of the same input sees the same
// bytes, however the file changes on disk.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fax2gif {

class TStream;

using TTIFFBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Classic TIFF offsets are 32-bit: no byte from 4 GiB on can belong to a
// page, so an input is taken as at most its first 4 GiB.
inline constexpr std::uint64_t kTIFFInputLimit = std::uint64_t{1} << 32;

// A block of bytes that grows in place where the system allows (realloc),
// so that data read into it is held once.
class TByteBuffer {
public:
    std::uint8_t* Data() { return data_.get(); }
    const std::uint8_t* Data() const { return data_.get(); }
    std::size_t Size() const { return size_; }
    // Grows or shrinks to size bytes; the bytes kept stay. A new buffer takes
    // size bytes; room for more grows by an eighth at a time, so that growing
    // byte by byte stays linear, but not beyond most bytes. EOutOfMemory when
    // memory runs out.
    void Resize(std::size_t size, std::size_t most = SIZE_MAX);
    // Gives back the room beyond Size().
    void Trim();

private:
    struct TFree {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    void Reallocate(std::size_t capacity);

    std::unique_ptr<std::uint8_t, TFree> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class TTIFFInput {
public:
    // A whole file in memory (an empty one for nullptr).
    explicit TTIFFInput(TTIFFBytes bytes);
    ~TTIFFInput();
    TTIFFInput(const TTIFFInput&) = delete;
    TTIFFInput& operator=(const TTIFFInput&) = delete;

    // Opens the named file, pipe or device and reads its 8 header bytes
    // first: EFOpenError when it cannot be opened, EReadError when it holds
    // fewer, EQORVTIFFException 15008 when they are no TIFF header; then
    // nothing more is read. A regular file is read later, range by range as
    // loading asks for it; anything else is read now to its end, of which
    // the first limit bytes are kept and the rest dropped.
    static std::shared_ptr<TTIFFInput> Open(const std::string& fileName,
                                            std::uint64_t limit = kTIFFInputLimit);
    // A stream read to its end: from its start, its position left unchanged,
    // or from where it stands when it cannot seek. EReadError when reading
    // fails.
    static std::shared_ptr<TTIFFInput> FromStream(TStream& stream);

    // The input's size, at most the limit it was opened with.
    std::uint64_t Size() const { return size_; }
    // Bytes held in memory.
    std::uint64_t HeldBytes() const { return held_; }
    // Bytes copied from one held range into another where ranges were
    // joined: work that overlapping structures cause.
    std::uint64_t MovedBytes() const { return moved_; }

    // The count bytes from offset, which must lie within Size(): read from
    // the file when not held yet, and held from then on. The answer stays
    // valid until the next Fetch. EReadError when the file cannot give them
    // (it shrank, or the input was closed before they were read).
    const std::uint8_t* Fetch(std::uint64_t offset, std::size_t count);
    // The held bytes from offset for count bytes, or nullptr when they are
    // not all held in one range.
    const std::uint8_t* Held(std::uint64_t offset, std::size_t count) const;
    // Closes the file: what is held stays, nothing more is read.
    void Close();

private:
    std::int64_t ReadSome(std::uint8_t* to, std::size_t count);
    void ReadStream(std::uint64_t until, bool toEnd);
    void ReadFromFile(std::uint8_t* to, std::uint64_t offset, std::size_t count);
    void Join(std::uint64_t offset, std::uint64_t end);

    TTIFFBytes whole_;
    // Ranges read from a file, by their offset; never overlapping.
    std::map<std::uint64_t, TByteBuffer> ranges_;
    int handle_ = -1;
    TStream* stream_ = nullptr;  // read from while opening only
    std::uint64_t size_ = 0;
    std::uint64_t held_ = 0;
    std::uint64_t moved_ = 0;
};

using TTIFFInputPtr = std::shared_ptr<TTIFFInput>;

}  // namespace fax2gif
