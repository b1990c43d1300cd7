#pragma once
// Data sub-blocks: compressed image data goes to the file as blocks of a
// length byte (1 to 255) and that many bytes. The writer gathers bytes and
// emits a block as soon as 255 are complete, the rest when it is closed. The
// zero-length block that ends the chain is the encoder's business; the
// encoder never hands the writer an empty write, which would end up as such
// a block.

#include <array>
#include <cstdint>

#include "platform/Streams.h"

namespace fax2gif {

// A stream in front of a destination (not owned). It accepts no operation
// itself; the writer below adds writing.
class TGIFStream : public TStream {
public:
    explicit TGIFStream(TStream& target) : target_(target) {}
    TGIFStream(const TGIFStream&) = delete;
    TGIFStream& operator=(const TGIFStream&) = delete;

    // Each raises Exception "Invalid stream operation".
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

protected:
    static constexpr int kBlockSize = 256;  // length byte and 255 data bytes

    TStream& target_;
    std::array<std::uint8_t, kBlockSize> block_{};
    int fill_ = 1;  // bytes of block_ in use, the length byte included: 1..256
};

class TGIFWriter : public TGIFStream {
public:
    using TGIFStream::TGIFStream;
    // Emits a pending block; a write failure here is dropped, since the
    // writer is only left unclosed when a failure is already on its way.
    ~TGIFWriter() override;

    // Takes every byte; answers count. A write marks the buffer as pending
    // even when it holds no byte: closing then emits the buffer as it is,
    // a block of length 0 if it is empty.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void PutByte(std::uint8_t byte) {
        block_[fill_++] = byte;
        if (fill_ == kBlockSize) EmitBlock();
    }
    // Writes what the buffer holds as one sub-block (EWriteError on a short
    // write; the bytes are then lost).
    void EmitBlock();
    // Emits the pending block, if any: the bytes that arrived after the
    // last block was emitted, or an empty block after an empty write.
    void Close();

private:
    // An empty write since the last block was emitted; a pending block
    // with bytes shows in fill_ alone, which keeps PutByte to its store.
    bool emptyWrite_ = false;
};

}  // namespace fax2gif
