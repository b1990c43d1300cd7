#pragma once
// Packs LZW codes of 3 to 12 bits into bytes, least significant bit first:
// each code's bits follow the previous code's bits without a gap. Whole
// bytes gather in a buffer and go to the sub-block writer a chunk at a time.

#include <cstddef>
#include <cstdint>

#include "gif/SubBlockWriter.h"

namespace fax2gif {

class TCodePacker {
public:
    explicit TCodePacker(TGIFWriter& out) : out_(out) {}
    TCodePacker(const TCodePacker&) = delete;
    TCodePacker& operator=(const TCodePacker&) = delete;

    // What Put changes, for a loop that keeps it in locals: the byte stores
    // of Put may alias any memory, so that the packer's own members would
    // be read again after each of them.
    struct TState {
        std::uint64_t bits;  // bits of the partly filled byte, lowest first
        int bitCount;        // 0..7 between codes
        std::size_t used;    // whole bytes in the buffer
    };
    TState State() const { return {bits_, bitCount_, used_}; }
    // Takes the state back; Put on it must have been the packer's only use.
    void SetState(const TState& state) {
        bits_ = state.bits;
        bitCount_ = state.bitCount;
        used_ = state.used;
    }

    // code is below 2^width.
    void Put(std::uint32_t code, int width) {
        TState state = State();
        Put(state, code, width);
        SetState(state);
    }
    // The same on a state taken by State.
    void Put(TState& state, std::uint32_t code, int width) {
        state.bits |= std::uint64_t{code} << state.bitCount;
        state.bitCount += width;
        // Stores all the bits held and keeps the ones of whole bytes.
        for (int i = 0; i < 8; ++i)
            bytes_[state.used + i] = static_cast<std::uint8_t>(state.bits >> 8 * i);
        const int whole = state.bitCount >> 3;
        state.used += static_cast<std::size_t>(whole);
        state.bits >>= 8 * whole;
        state.bitCount &= 7;
        if (state.used >= kChunk) [[unlikely]] {
            used_ = state.used;
            Drain();
            state.used = used_;
        }
    }

    // Hands the whole bytes held to the writer; the bits of a partly
    // filled byte stay. Nothing held, nothing written: an empty write would
    // make the writer emit an empty block.
    void Drain() {
        if (used_ == 0) return;
        out_.Write(bytes_, static_cast<std::int64_t>(used_));
        used_ = 0;
    }

    // Writes every byte held, the last one partly filled; its unused high
    // bits are 0.
    void Flush() {
        if (bitCount_ > 0) bytes_[used_++] = static_cast<std::uint8_t>(bits_);
        Drain();
        bits_ = 0;
        bitCount_ = 0;
    }

private:
    static constexpr std::size_t kChunk = 1024;

    TGIFWriter& out_;
    std::uint64_t bits_ = 0;  // bits of the partly filled byte, lowest first
    int bitCount_ = 0;        // 0..7 between codes
    std::size_t used_ = 0;    // whole bytes in bytes_
    std::uint8_t bytes_[kChunk + 8];
};

}  // namespace fax2gif
