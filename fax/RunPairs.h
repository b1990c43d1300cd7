#pragma once
// A lookup of a white and the black run after it in one step: the
// one-dimensional rows and horizontal mode code runs in such pairs, and most
// pairs of text take a dozen bits or fewer. Built at compile time from the
// run code trees, so it yields what two lookups of the run tables yield.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fax/CodeTables.h"

namespace fax2gif {

namespace fax {

// Two terminating codes, a white run then a black one, within the bits
// that index the table; Bits is 0 where the bits start no such pair (a
// make-up code, a long code, an EOL or an invalid code).
struct TRunPair {
    std::uint8_t White;  // pixels of the white run, 0 to 63
    std::uint8_t Black;  // pixels of the black run, 0 to 63
    std::uint8_t WhiteBits;
    std::uint8_t Bits;  // both codes
};

inline constexpr int kRunPairBits = 12;
// A white and a black run of no pixels take 8 and 10 bits: that pair, which
// changes nothing, is never in the table.
static_assert(kRunPairBits < 18);

namespace detail {

// The terminating run that `bits` bits of `index` start with, from bit
// `from` (counted from the most significant of the bits): its pixels and
// code length, or a length of 0.
template <std::size_t NodeCount>
constexpr void TerminatingRun(const TCodeTree<NodeCount>& tree, unsigned index, int bits, int from,
                              int& pixels, int& length) {
    int entry = 0;
    length = 0;
    for (int i = bits - 1 - from; i >= 0; --i) {
        entry = tree.Nodes[static_cast<std::size_t>(entry)][(index >> i) & 1];
        if (IsNode(entry)) continue;
        if (entry <= 0 && entry > -64) {
            pixels = -entry;
            length = bits - i - from;
        }
        return;
    }
}

constexpr std::array<TRunPair, std::size_t{1} << kRunPairBits> BuildRunPairs() {
    std::array<TRunPair, std::size_t{1} << kRunPairBits> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        int white = 0, whiteBits = 0, black = 0, blackBits = 0;
        TerminatingRun(kWhiteTree, i, kRunPairBits, 0, white, whiteBits);
        if (whiteBits == 0) continue;
        TerminatingRun(kBlackTree, i, kRunPairBits, whiteBits, black, blackBits);
        if (blackBits == 0) continue;
        table[i] = {static_cast<std::uint8_t>(white), static_cast<std::uint8_t>(black),
                    static_cast<std::uint8_t>(whiteBits),
                    static_cast<std::uint8_t>(whiteBits + blackBits)};
    }
    return table;
}

}  // namespace detail

inline constexpr auto kWhiteBlackPairs = detail::BuildRunPairs();

}  // namespace fax

}  // namespace fax2gif
