#pragma once
// The ITU-T T.4 / T.6 code tables, the code trees built from them and the
// lookup tables that the decoders index with a peeked group of bits.
//
// The tables below are the standard's, one {value, code length, code} line
// per code. At compile time they are turned into binary code trees (checked
// to be prefix-free and complete) and from the trees into two-level lookup
// tables, so the tables here are the one source of truth.

#include <array>
#include <cstddef>
#include <cstdint>

namespace fax2gif {

namespace fax {

// Leaf values besides run lengths. A run tree leaf of 0 or below is a run of
// minus that many pixels.
inline constexpr int kInvalidCode = 3000;
inline constexpr int kEOL = 3001;  // only the leading zeros of the EOL are consumed
inline constexpr int kHorizontal = 3003;
inline constexpr int kVerticalL3 = 3004;
inline constexpr int kVerticalL2 = 3005;
inline constexpr int kVerticalL1 = 3006;
inline constexpr int kVertical0 = 3007;  // vertical mode: a1 lies at b1 + (value - kVertical0)
inline constexpr int kVerticalR1 = 3008;
inline constexpr int kVerticalR2 = 3009;
inline constexpr int kVerticalR3 = 3010;
inline constexpr int kPass = 3011;
inline constexpr int kUncompressed = 3012;  // entry into uncompressed mode

static_assert(kPass == kVerticalR3 + 1);
// A vertical or a pass code: the codes from kVerticalL3 to kPass, in one
// unsigned comparison.
constexpr bool IsVerticalOrPass(int code) {
    return static_cast<unsigned>(code - kVerticalL3) <= static_cast<unsigned>(kPass - kVerticalL3);
}

// A code word: the run length or leaf value it stands for, its length in
// bits and its bits, the first bit sent being the most significant.
struct TFaxCode {
    std::int16_t Value;
    std::uint8_t Length;
    std::uint16_t Bits;
};

// Terminating codes (T.4 table 2), white run lengths.
inline constexpr TFaxCode kWhiteTerminating[] = {
    {0, 8, 0b00110101},  {1, 6, 0b000111},    {2, 4, 0b0111},      {3, 4, 0b1000},
    {4, 4, 0b1011},      {5, 4, 0b1100},      {6, 4, 0b1110},      {7, 4, 0b1111},
    {8, 5, 0b10011},     {9, 5, 0b10100},     {10, 5, 0b00111},    {11, 5, 0b01000},
    {12, 6, 0b001000},   {13, 6, 0b000011},   {14, 6, 0b110100},   {15, 6, 0b110101},
    {16, 6, 0b101010},   {17, 6, 0b101011},   {18, 7, 0b0100111},  {19, 7, 0b0001100},
    {20, 7, 0b0001000},  {21, 7, 0b0010111},  {22, 7, 0b0000011},  {23, 7, 0b0000100},
    {24, 7, 0b0101000},  {25, 7, 0b0101011},  {26, 7, 0b0010011},  {27, 7, 0b0100100},
    {28, 7, 0b0011000},  {29, 8, 0b00000010}, {30, 8, 0b00000011}, {31, 8, 0b00011010},
    {32, 8, 0b00011011}, {33, 8, 0b00010010}, {34, 8, 0b00010011}, {35, 8, 0b00010100},
    {36, 8, 0b00010101}, {37, 8, 0b00010110}, {38, 8, 0b00010111}, {39, 8, 0b00101000},
    {40, 8, 0b00101001}, {41, 8, 0b00101010}, {42, 8, 0b00101011}, {43, 8, 0b00101100},
    {44, 8, 0b00101101}, {45, 8, 0b00000100}, {46, 8, 0b00000101}, {47, 8, 0b00001010},
    {48, 8, 0b00001011}, {49, 8, 0b01010010}, {50, 8, 0b01010011}, {51, 8, 0b01010100},
    {52, 8, 0b01010101}, {53, 8, 0b00100100}, {54, 8, 0b00100101}, {55, 8, 0b01011000},
    {56, 8, 0b01011001}, {57, 8, 0b01011010}, {58, 8, 0b01011011}, {59, 8, 0b01001010},
    {60, 8, 0b01001011}, {61, 8, 0b00110010}, {62, 8, 0b00110011}, {63, 8, 0b00110100},
};

// Make-up codes (T.4 table 3), white run lengths.
inline constexpr TFaxCode kWhiteMakeUp[] = {
    {64, 5, 0b11011},       {128, 5, 0b10010},      {192, 6, 0b010111},     {256, 7, 0b0110111},
    {320, 8, 0b00110110},   {384, 8, 0b00110111},   {448, 8, 0b01100100},   {512, 8, 0b01100101},
    {576, 8, 0b01101000},   {640, 8, 0b01100111},   {704, 9, 0b011001100},  {768, 9, 0b011001101},
    {832, 9, 0b011010010},  {896, 9, 0b011010011},  {960, 9, 0b011010100},  {1024, 9, 0b011010101},
    {1088, 9, 0b011010110}, {1152, 9, 0b011010111}, {1216, 9, 0b011011000}, {1280, 9, 0b011011001},
    {1344, 9, 0b011011010}, {1408, 9, 0b011011011}, {1472, 9, 0b010011000}, {1536, 9, 0b010011001},
    {1600, 9, 0b010011010}, {1664, 6, 0b011000},    {1728, 9, 0b010011011},
};

// Terminating codes (T.4 table 2), black run lengths.
inline constexpr TFaxCode kBlackTerminating[] = {
    {0, 10, 0b0000110111},
    {1, 3, 0b010},
    {2, 2, 0b11},
    {3, 2, 0b10},
    {4, 3, 0b011},
    {5, 4, 0b0011},
    {6, 4, 0b0010},
    {7, 5, 0b00011},
    {8, 6, 0b000101},
    {9, 6, 0b000100},
    {10, 7, 0b0000100},
    {11, 7, 0b0000101},
    {12, 7, 0b0000111},
    {13, 8, 0b00000100},
    {14, 8, 0b00000111},
    {15, 9, 0b000011000},
    {16, 10, 0b0000010111},
    {17, 10, 0b0000011000},
    {18, 10, 0b0000001000},
    {19, 11, 0b00001100111},
    {20, 11, 0b00001101000},
    {21, 11, 0b00001101100},
    {22, 11, 0b00000110111},
    {23, 11, 0b00000101000},
    {24, 11, 0b00000010111},
    {25, 11, 0b00000011000},
    {26, 12, 0b000011001010},
    {27, 12, 0b000011001011},
    {28, 12, 0b000011001100},
    {29, 12, 0b000011001101},
    {30, 12, 0b000001101000},
    {31, 12, 0b000001101001},
    {32, 12, 0b000001101010},
    {33, 12, 0b000001101011},
    {34, 12, 0b000011010010},
    {35, 12, 0b000011010011},
    {36, 12, 0b000011010100},
    {37, 12, 0b000011010101},
    {38, 12, 0b000011010110},
    {39, 12, 0b000011010111},
    {40, 12, 0b000001101100},
    {41, 12, 0b000001101101},
    {42, 12, 0b000011011010},
    {43, 12, 0b000011011011},
    {44, 12, 0b000001010100},
    {45, 12, 0b000001010101},
    {46, 12, 0b000001010110},
    {47, 12, 0b000001010111},
    {48, 12, 0b000001100100},
    {49, 12, 0b000001100101},
    {50, 12, 0b000001010010},
    {51, 12, 0b000001010011},
    {52, 12, 0b000000100100},
    {53, 12, 0b000000110111},
    {54, 12, 0b000000111000},
    {55, 12, 0b000000100111},
    {56, 12, 0b000000101000},
    {57, 12, 0b000001011000},
    {58, 12, 0b000001011001},
    {59, 12, 0b000000101011},
    {60, 12, 0b000000101100},
    {61, 12, 0b000001011010},
    {62, 12, 0b000001100110},
    {63, 12, 0b000001100111},
};

// Make-up codes (T.4 table 3), black run lengths.
inline constexpr TFaxCode kBlackMakeUp[] = {
    {64, 10, 0b0000001111},      {128, 12, 0b000011001000},   {192, 12, 0b000011001001},
    {256, 12, 0b000001011011},   {320, 12, 0b000000110011},   {384, 12, 0b000000110100},
    {448, 12, 0b000000110101},   {512, 13, 0b0000001101100},  {576, 13, 0b0000001101101},
    {640, 13, 0b0000001001010},  {704, 13, 0b0000001001011},  {768, 13, 0b0000001001100},
    {832, 13, 0b0000001001101},  {896, 13, 0b0000001110010},  {960, 13, 0b0000001110011},
    {1024, 13, 0b0000001110100}, {1088, 13, 0b0000001110101}, {1152, 13, 0b0000001110110},
    {1216, 13, 0b0000001110111}, {1280, 13, 0b0000001010010}, {1344, 13, 0b0000001010011},
    {1408, 13, 0b0000001010100}, {1472, 13, 0b0000001010101}, {1536, 13, 0b0000001011010},
    {1600, 13, 0b0000001011011}, {1664, 13, 0b0000001100100}, {1728, 13, 0b0000001100101},
};

// T.4's extended make-up codes, for runs of 1792 pixels and more: the same
// for white and black runs.
inline constexpr TFaxCode kExtendedMakeUp[] = {
    {1792, 11, 0b00000001000},  {1856, 11, 0b00000001100},  {1920, 11, 0b00000001101},
    {1984, 12, 0b000000010010}, {2048, 12, 0b000000010011}, {2112, 12, 0b000000010100},
    {2176, 12, 0b000000010101}, {2240, 12, 0b000000010110}, {2304, 12, 0b000000010111},
    {2368, 12, 0b000000011100}, {2432, 12, 0b000000011101}, {2496, 12, 0b000000011110},
    {2560, 12, 0b000000011111},
};

// Leaves that complete each run tree: after eight zeros the bits are no run
// code. Nine zeros start an EOL (000000000001); the rest is invalid, except
// the extension code 000000001 with 111, which enters uncompressed mode.
inline constexpr TFaxCode kRunSpecials[] = {
    {kInvalidCode, 10, 0b0000000010},    {kInvalidCode, 11, 0b00000000110},
    {kInvalidCode, 12, 0b000000001110},  {kEOL, 9, 0b000000000},
    {kUncompressed, 12, 0b000000001111},
};

// Two-dimensional mode codes (T.4 table 4, also T.6's), with the leaves
// that complete the tree: seven
// zeros start an EOL, the extension code 0000001 with 111 enters
// uncompressed mode and every other extension is invalid.
inline constexpr TFaxCode kModeCodes[] = {
    {kPass, 4, 0b0001},
    {kHorizontal, 3, 0b001},
    {kVertical0, 1, 0b1},
    {kVerticalR1, 3, 0b011},
    {kVerticalR2, 6, 0b000011},
    {kVerticalR3, 7, 0b0000011},
    {kVerticalL1, 3, 0b010},
    {kVerticalL2, 6, 0b000010},
    {kVerticalL3, 7, 0b0000010},
    {kInvalidCode, 8, 0b00000010},
    {kInvalidCode, 9, 0b000000110},
    {kInvalidCode, 10, 0b0000001110},
    {kEOL, 7, 0b0000000},
    {kUncompressed, 10, 0b0000001111},
};

// A binary code tree. A node is a pair of entries, the first for a 0 bit and
// the second for a 1 bit; the root is node 0. An entry from 1 to 2999 is the
// number of the next node; any other entry is a leaf: a run of minus the
// entry pixels (run trees), or a value of 3000 and above.
template <std::size_t NodeCount>
struct TCodeTree {
    std::array<std::array<std::int16_t, 2>, NodeCount> Nodes{};
    std::size_t Used = 1;
    int Depth = 0;      // length of the longest code
    bool Valid = true;  // no code is a prefix of another, no node left over
};

inline constexpr std::int16_t kNoEntry = -32768;

constexpr bool IsNode(int entry) {
    return entry >= 1 && entry < kInvalidCode;
}

namespace detail {

template <std::size_t NodeCount>
constexpr void Insert(TCodeTree<NodeCount>& tree, const TFaxCode& code, int leaf) {
    std::size_t node = 0;
    for (int i = code.Length - 1; i >= 0; --i) {
        const int bit = (code.Bits >> i) & 1;
        std::int16_t& entry = tree.Nodes[node][bit];
        if (i == 0) {
            if (entry != kNoEntry) tree.Valid = false;  // duplicate, or prefix of another code
            entry = static_cast<std::int16_t>(leaf);
        } else if (entry == kNoEntry) {
            if (tree.Used >= NodeCount) {
                tree.Valid = false;
                return;
            }
            entry = static_cast<std::int16_t>(tree.Used);
            for (auto& e : tree.Nodes[tree.Used]) e = kNoEntry;
            node = tree.Used++;
        } else if (!IsNode(entry)) {
            tree.Valid = false;  // a shorter code is a prefix of this one
            return;
        } else {
            node = static_cast<std::size_t>(entry);
        }
    }
    if (code.Length > tree.Depth) tree.Depth = code.Length;
}

template <std::size_t NodeCount>
constexpr TCodeTree<NodeCount> NewTree() {
    TCodeTree<NodeCount> tree;
    for (auto& e : tree.Nodes[0]) e = kNoEntry;
    return tree;
}

template <std::size_t NodeCount, std::size_t N>
constexpr void InsertRuns(TCodeTree<NodeCount>& tree, const TFaxCode (&codes)[N]) {
    for (const TFaxCode& code : codes) Insert(tree, code, -code.Value);
}

template <std::size_t NodeCount, std::size_t N>
constexpr void InsertLeaves(TCodeTree<NodeCount>& tree, const TFaxCode (&codes)[N]) {
    for (const TFaxCode& code : codes) Insert(tree, code, code.Value);
}

// Complete: every node used and every entry filled.
template <std::size_t NodeCount>
constexpr bool Complete(const TCodeTree<NodeCount>& tree) {
    if (!tree.Valid || tree.Used != NodeCount) return false;
    for (const auto& node : tree.Nodes)
        for (std::int16_t e : node)
            if (e == kNoEntry) return false;
    return true;
}

}  // namespace detail

// 104 run codes and 5 special leaves: 109 leaves, 108 nodes.
inline constexpr std::size_t kRunTreeNodes = 108;
inline constexpr std::size_t kModeTreeNodes = 13;

template <std::size_t T, std::size_t M>
constexpr TCodeTree<kRunTreeNodes> BuildRunTree(const TFaxCode (&terminating)[T],
                                                const TFaxCode (&makeUp)[M]) {
    auto tree = detail::NewTree<kRunTreeNodes>();
    detail::InsertRuns(tree, terminating);
    detail::InsertRuns(tree, makeUp);
    detail::InsertRuns(tree, kExtendedMakeUp);
    detail::InsertLeaves(tree, kRunSpecials);
    return tree;
}

constexpr TCodeTree<kModeTreeNodes> BuildModeTree() {
    auto tree = detail::NewTree<kModeTreeNodes>();
    detail::InsertLeaves(tree, kModeCodes);
    return tree;
}

inline constexpr auto kWhiteTree = BuildRunTree(kWhiteTerminating, kWhiteMakeUp);
inline constexpr auto kBlackTree = BuildRunTree(kBlackTerminating, kBlackMakeUp);
inline constexpr auto kModeTree = BuildModeTree();

static_assert(detail::Complete(kWhiteTree), "white run codes must be prefix-free and complete");
static_assert(detail::Complete(kBlackTree), "black run codes must be prefix-free and complete");
static_assert(detail::Complete(kModeTree), "mode codes must be prefix-free and complete");
static_assert(kWhiteTree.Depth == 12 && kBlackTree.Depth == 13 && kModeTree.Depth == 10);

// The bit-serial walk: one tree step per bit, from the root to a leaf.
template <std::size_t NodeCount, class NextBit>
int WalkTree(const TCodeTree<NodeCount>& tree, NextBit&& nextBit) {
    int entry = 0;
    do {
        entry = tree.Nodes[static_cast<std::size_t>(entry)][nextBit() ? 1 : 0];
    } while (IsNode(entry));
    return entry;
}

// A lookup entry: a leaf with the length of its code, or (Link set) the
// start of a second-level table for the bits after the first level.
struct TLookupEntry {
    std::int16_t Value;
    std::uint8_t Length;
    std::uint8_t Link;
};

// Two-level lookup table derived from a tree: the first FirstBits bits of
// the input index the first level; codes longer than that continue in a
// table of 2^(MaxBits - FirstBits) entries for their prefix. Every index
// yields the leaf that the tree walk reaches over the same bits.
template <int FirstBits, int MaxBits, std::size_t Size>
struct TLookupTable {
    static constexpr int kFirstBits = FirstBits;
    static constexpr int kMaxBits = MaxBits;
    static constexpr int kSecondBits = MaxBits - FirstBits;
    std::array<TLookupEntry, Size> Entries{};
};

namespace detail {

// Walks `bits` bits of `index` (most significant first) from `node`;
// answers the leaf and its depth, or the node reached after all the bits.
template <std::size_t NodeCount>
constexpr void WalkBits(const TCodeTree<NodeCount>& tree, int node, unsigned index, int bits,
                        int& entry, int& depth) {
    entry = node;
    depth = 0;
    for (int i = bits - 1; i >= 0; --i) {
        entry = tree.Nodes[static_cast<std::size_t>(entry)][(index >> i) & 1];
        ++depth;
        if (!IsNode(entry)) return;
    }
}

template <int FirstBits, std::size_t NodeCount>
constexpr std::size_t CountLinks(const TCodeTree<NodeCount>& tree) {
    std::size_t links = 0;
    for (unsigned i = 0; i < (1u << FirstBits); ++i) {
        int entry = 0, depth = 0;
        WalkBits(tree, 0, i, FirstBits, entry, depth);
        if (IsNode(entry)) ++links;
    }
    return links;
}

}  // namespace detail

template <int FirstBits, int MaxBits, std::size_t NodeCount>
constexpr std::size_t LookupSize(const TCodeTree<NodeCount>& tree) {
    return (std::size_t{1} << FirstBits) +
           detail::CountLinks<FirstBits>(tree) * (std::size_t{1} << (MaxBits - FirstBits));
}

template <int FirstBits, int MaxBits, std::size_t Size, std::size_t NodeCount>
constexpr TLookupTable<FirstBits, MaxBits, Size> BuildLookup(const TCodeTree<NodeCount>& tree) {
    TLookupTable<FirstBits, MaxBits, Size> table;
    constexpr int second = MaxBits - FirstBits;
    std::size_t next = std::size_t{1} << FirstBits;
    for (unsigned i = 0; i < (1u << FirstBits); ++i) {
        int entry = 0, depth = 0;
        detail::WalkBits(tree, 0, i, FirstBits, entry, depth);
        if (!IsNode(entry)) {
            table.Entries[i] = {static_cast<std::int16_t>(entry), static_cast<std::uint8_t>(depth),
                                0};
            continue;
        }
        table.Entries[i] = {static_cast<std::int16_t>(next), FirstBits, 1};
        for (unsigned j = 0; j < (1u << second); ++j) {
            int leaf = 0, more = 0;
            detail::WalkBits(tree, entry, j, second, leaf, more);
            table.Entries[next + j] = {static_cast<std::int16_t>(leaf),
                                       static_cast<std::uint8_t>(FirstBits + more), 0};
        }
        next += std::size_t{1} << second;
    }
    return table;
}

// First levels of nine bits hold every white code except the extended
// make-up codes and the EOL area; the mode codes, ten bits at most, take
// one level of 1024 entries.
inline constexpr int kRunFirstBits = 9;
inline constexpr int kRunMaxBits = 13;
inline constexpr int kModeFirstBits = 10;
inline constexpr int kModeMaxBits = 10;

inline constexpr auto kWhiteLookup =
    BuildLookup<kRunFirstBits, kRunMaxBits, LookupSize<kRunFirstBits, kRunMaxBits>(kWhiteTree)>(
        kWhiteTree);
inline constexpr auto kBlackLookup =
    BuildLookup<kRunFirstBits, kRunMaxBits, LookupSize<kRunFirstBits, kRunMaxBits>(kBlackTree)>(
        kBlackTree);
inline constexpr auto kModeLookup =
    BuildLookup<kModeFirstBits, kModeMaxBits, LookupSize<kModeFirstBits, kModeMaxBits>(kModeTree)>(
        kModeTree);

}  // namespace fax

}  // namespace fax2gif
