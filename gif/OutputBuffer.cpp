/*
 * Write appends to bytes_ and calls Flush only when the next bytes would pass 64 KiB, so whatever
 * is left after the last Write needs a Flush from the caller.
 */
#include "gif/OutputBuffer.h"

#include "gif/GIFException.h"

namespace fax2gif {

std::int64_t TOutputBuffer::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (bytes_.size() + static_cast<std::size_t>(count) > kCapacity) {
        // Earlier bytes have to leave first, or a large block written directly would overtake
        // them.
        Flush();
        // A large block goes through directly.
        if (static_cast<std::size_t>(count) >= kCapacity) {
            destination_.WriteBuffer(bytes, count);
            return count;
        }
    }
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    return count;
}

std::int64_t TOutputBuffer::Read(void*, std::int64_t) {
    throw Exception(GIFText::InvalidStreamOperation);
}

std::int64_t TOutputBuffer::Seek(std::int64_t, TSeekOrigin) {
    throw Exception(GIFText::InvalidStreamOperation);
}

void TOutputBuffer::Flush() {
    if (bytes_.empty()) return;
    // Emptied first: after a failed write the bytes are not offered again.
    std::vector<std::uint8_t> pending;
    pending.reserve(kCapacity);
    pending.swap(bytes_);
    destination_.WriteBuffer(pending.data(), static_cast<std::int64_t>(pending.size()));
    pending.clear();
    // Hands the reserved storage back to bytes_, so later writes need not allocate again.
    pending.swap(bytes_);
}

}  // namespace fax2gif
