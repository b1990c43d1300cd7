/*
 * Packs bytes into block_ from index 1, leaving index 0 for the length; a full block goes out at
 * once, and Close sends the rest.
 */
#include "gif/SubBlockWriter.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFException.h"

namespace fax2gif {

std::int64_t TGIFStream::Read(void*, std::int64_t) {
    throw Exception(GIFText::InvalidStreamOperation);
}

std::int64_t TGIFStream::Write(const void*, std::int64_t) {
    throw Exception(GIFText::InvalidStreamOperation);
}

std::int64_t TGIFStream::Seek(std::int64_t, TSeekOrigin) {
    throw Exception(GIFText::InvalidStreamOperation);
}

TGIFWriter::~TGIFWriter() {
    try {
        Close();
    } catch (...) {
    }
}

std::int64_t TGIFWriter::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) {
        emptyWrite_ = true;
        return count;
    }
    auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::int64_t left = count;
    while (left > 0) {
        // With fill_ at 250, ten bytes split: six complete this block, four start the next.
        int n = static_cast<int>(std::min<std::int64_t>(kBlockSize - fill_, left));
        std::memcpy(block_.data() + fill_, bytes, static_cast<std::size_t>(n));
        fill_ += n;
        bytes += n;
        left -= n;
        if (fill_ == kBlockSize) EmitBlock();
    }
    return count;
}

void TGIFWriter::EmitBlock() {
    int size = fill_;
    // A full 256 gives 255, an unused buffer 0.
    block_[0] = static_cast<std::uint8_t>(size - 1);
    // Reset before the write, so a Close after a failure does not send the block again.
    fill_ = 1;
    emptyWrite_ = false;
    target_.WriteBuffer(block_.data(), size);
}

void TGIFWriter::Close() {
    if (fill_ > 1 || emptyWrite_) EmitBlock();
}

}  // namespace fax2gif
