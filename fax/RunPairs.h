#pragma once
// Lookups of a run and the run of the other colour after it in one step:
// the one-dimensional rows and horizontal mode code runs in such pairs, and
// most pairs of text take a dozen bits or fewer. Built at compile time from
// the run code trees, so they yield what two lookups of the run tables
// yield.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fax/CodeTables.h"

namespace fax2gif {

namespace fax {

// Two terminating codes, a run of the table's first colour then one of the
// other, within the bits that index the table; Bits is 0 where the bits
// start no such pair (a make-up code, a long code, an EOL or an invalid
// code).
struct TRunPair {
    std::uint8_t First;  // pixels of the first run, 0 to 63
    std::uint8_t Second;
    std::uint8_t FirstBits;
    std::uint8_t Bits;  // both codes
};

inline constexpr int kRunPairBits = 12;
// A white and a black run of no pixels take 8 and 10 bits: that pair, which
// changes nothing, is never in the tables.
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

template <std::size_t NodeCount>
constexpr std::array<TRunPair, std::size_t{1} << kRunPairBits> BuildRunPairs(
    const TCodeTree<NodeCount>& first, const TCodeTree<NodeCount>& second) {
    std::array<TRunPair, std::size_t{1} << kRunPairBits> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        int pixels = 0, bits = 0, secondPixels = 0, secondBits = 0;
        TerminatingRun(first, i, kRunPairBits, 0, pixels, bits);
        if (bits == 0) continue;
        TerminatingRun(second, i, kRunPairBits, bits, secondPixels, secondBits);
        if (secondBits == 0) continue;
        table[i] = {static_cast<std::uint8_t>(pixels), static_cast<std::uint8_t>(secondPixels),
                    static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits + secondBits)};
    }
    return table;
}

}  // namespace detail

inline constexpr auto kWhiteBlackPairs = detail::BuildRunPairs(kWhiteTree, kBlackTree);
inline constexpr auto kBlackWhitePairs = detail::BuildRunPairs(kBlackTree, kWhiteTree);

}  // namespace fax

}  // namespace fax2gif
