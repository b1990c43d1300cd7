#pragma once
// A lookup of two mode codes in one step: a vertical or pass code and,
// where the same bits hold it, the vertical or pass code after it. Most
// codes of text pages are such codes of one to three bits, so that one
// lookup mostly serves two of them. Built at compile time from the mode
// code lookup, so it yields what two lookups yield.

#include <array>
#include <cstddef>
#include <cstdint>

#include "fax/CodeTables.h"

namespace fax2gif {

namespace fax {

// The first code as the mode code lookup gives it; Second is 0 unless
// the first code is a vertical or pass code and a second one follows
// within the indexed bits: then its length (1 to 7) with, from bit 3 on,
// its value less kVerticalL3.
struct TModePair {
    std::int16_t Value;
    std::uint8_t Length;
    std::uint8_t Second;
};

namespace detail {

constexpr std::array<TModePair, std::size_t{1} << kModeMaxBits> BuildModePairs() {
    static_assert(kModeLookup.kSecondBits == 0, "one level of mode codes");
    constexpr unsigned kMask = (1u << kModeMaxBits) - 1;
    std::array<TModePair, std::size_t{1} << kModeMaxBits> table{};
    for (unsigned i = 0; i < table.size(); ++i) {
        const TLookupEntry first = kModeLookup.Entries[i];
        table[i] = {first.Value, first.Length, 0};
        if (!IsVerticalOrPass(first.Value)) continue;
        // The bits after the first code, zeros past the indexed ones: a
        // code within the rest does not depend on those zeros.
        const TLookupEntry second = kModeLookup.Entries[(i << first.Length) & kMask];
        if (!IsVerticalOrPass(second.Value) || first.Length + second.Length > kModeMaxBits)
            continue;
        table[i].Second =
            static_cast<std::uint8_t>(second.Length | (second.Value - kVerticalL3) << 3);
    }
    return table;
}

}  // namespace detail

inline constexpr auto kModePairs = detail::BuildModePairs();

}  // namespace fax

}  // namespace fax2gif
