#pragma once
// Bit and byte order helpers shared by the decoders, the GIF encoder and
// the rescaling: bit reversal within bytes, and 64-bit words read and
// written most significant byte first, as 1-bit rows store their pixels.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace fax2gif {

// Entry b is b with the order of its eight bits reversed.
inline constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1u << i)) r |= 0x80u >> i;
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// Reverses the bit order inside each of the eight bytes of a word.
constexpr std::uint64_t ReverseBitsInBytes(std::uint64_t w) {
    w = ((w >> 1) & 0x5555555555555555u) | ((w & 0x5555555555555555u) << 1);
    w = ((w >> 2) & 0x3333333333333333u) | ((w & 0x3333333333333333u) << 2);
    w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((w & 0x0F0F0F0F0F0F0F0Fu) << 4);
    return w;
}

// The word with its byte order reversed.
constexpr std::uint64_t ByteSwap(std::uint64_t v) {
    return __builtin_bswap64(v);
}

// The 8 bytes at p as a word, the first byte highest.
inline std::uint64_t LoadBigEndian(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return std::endian::native == std::endian::little ? ByteSwap(w) : w;
}

// Stores w at p, its highest byte first.
inline void StoreBigEndian(std::uint8_t* p, std::uint64_t w) {
    if constexpr (std::endian::native == std::endian::little) w = ByteSwap(w);
    std::memcpy(p, &w, 8);
}

}  // namespace fax2gif
