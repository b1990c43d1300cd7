#pragma once
// Collects the bytes of a GIF file and hands them to the destination in
// large writes, so that a file receives a few writes instead of one per
// data sub-block.

#include <cstdint>
#include <vector>

#include "platform/Streams.h"

namespace fax2gif {

class TOutputBuffer : public TStream {
public:
    static constexpr std::size_t kCapacity = 1 << 16;

    explicit TOutputBuffer(TStream& destination) : destination_(destination) {
        bytes_.reserve(kCapacity);
    }
    TOutputBuffer(const TOutputBuffer&) = delete;
    TOutputBuffer& operator=(const TOutputBuffer&) = delete;

    // Takes every byte; a full buffer goes to the destination with its
    // write-all operation (EWriteError on a short write).
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Exception "Invalid stream operation": the buffer only writes.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    // Hands the buffered bytes to the destination.
    void Flush();

private:
    TStream& destination_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace fax2gif
