#pragma once
// The LZW string table of frames whose pixels are 0 and 1, as chains of
// runs: it holds exactly the strings a hash table would hold, so the codes
// written are the same, but it finds the longest string that a whole run of
// equal pixels extends to in one step.
//
// Every string S + p of the table belongs to one chain: the strings T + p,
// T + pp, T + ppp ... where T is S with its trailing p pixels removed (T is
// empty for strings of one value alone). The table only ever adds a string
// whose prefix it holds, so a chain holds its strings for every length from
// 1 up to its length, and its codes can be kept in an array by length.
// Extending S by r more pixels p is then an index into the chain of S + p.
//
// A chain holds the strings T + p, T + pp, T + ppp ... by length. With two
// pixel values a string S ending in p has one other extension, S + q with q
// the other value, and that starts a chain of its own: the branch of S. A
// chain keeps its length and all its strings in one block of slots, the
// first 8 of which share half a cache line, and S's slot holds its branch
// and the branch's length: an encoder that has just found S by a run of p
// learns from that one slot whether the following run of q extends S to a
// string of the table, and in which slot, before it reads anything else.
// The codes are kept apart, in the same places of an array of their own, as
// only the strings that are emitted need them.
//
// A chain that outgrows its block moves to a block twice the size; the slot
// that links to the chain and the chains that its strings link to are told.

#include <cstdint>
#include <memory>

namespace fax2gif {

class TBitRunTable {
public:
    static constexpr int kCodes = 4096;

    // A slot of a chain's block: the chain's header (link: the slot of the
    // string it is the branch of, kRunParent for the chains of one value
    // alone; size: the number of its strings), then its strings by length
    // (link: the header of the string's branch, 0 while it has none; size:
    // the number of strings of that branch). Slot 0 is the header of an
    // empty chain, which stands for every branch that does not exist.
    // The two are kept in one word, read and written whole: a whole read
    // of a slot just written in halves cannot take the stored value
    // straight from the writes and waits for them.
    class TSlot {
    public:
        constexpr TSlot() = default;
        constexpr TSlot(std::uint32_t link, std::uint32_t size) : word_(link | size << 16) {}
        constexpr std::uint32_t Link() const { return word_ & 0xFFFF; }
        constexpr std::uint32_t Size() const { return word_ >> 16; }

    private:
        std::uint32_t word_ = 0;
    };
    // The parent of the chains of one value: a slot of block 0 that is no
    // string, written as a parent is and never read.
    static constexpr std::uint32_t kRunParent = 1;

    TBitRunTable();
    TBitRunTable(const TBitRunTable&) = delete;
    TBitRunTable& operator=(const TBitRunTable&) = delete;

    // Back to the one-pixel strings 0 and 1 only.
    void Reset();

    // The slots, and the codes of the strings in them; the addresses stay
    // for the table's life.
    const TSlot* Slots() const { return store_->slots; }
    const std::uint16_t* Codes() const { return store_->codes; }
    // The header of the chain of the runs of one pixel value alone: value,
    // value value ...; its first string is the one-pixel string.
    std::uint32_t RunChain(int pixel) const { return runChain_[pixel]; }

    // Enters newCode as the next longer string of the chain (its header's
    // slot), or, for chain 0, as the first string of a new branch of the
    // string in slot `at`. Chains may move.
    void Store(std::uint32_t chain, std::uint32_t at, int newCode) {
        // Chain 0 is the empty chain: the new string is the first of a new
        // branch of `at`, in the block after the last one. Which of the two
        // it is follows the pixels, so masks choose, not a branch.
        TSlot* slots = store_->slots;
        const std::uint32_t fresh = 0u - static_cast<std::uint32_t>(chain == 0);
        const TSlot header = slots[chain];
        const std::uint32_t parent = header.Link() | (at & fresh);
        const std::uint32_t length = header.Size();
        const std::uint32_t id = chain | (used_ & fresh);
        used_ += kFirstBlock & fresh;
        if (used_ > kLastBlock) Overflow();
        std::uint32_t to = id;
        if (Full(length)) [[unlikely]]
            to = Grow(id);
        slots[to + 1 + length] = {0, 0};
        store_->codes[to + 1 + length] = static_cast<std::uint16_t>(newCode);
        // The chain's length, in its header and in the slot that links to it.
        const std::uint32_t grown = length + 1;
        slots[to] = {parent, grown};
        slots[parent] = {to, grown};
    }

private:
    static constexpr std::uint32_t kFirstBlock = 8;  // slots of a new chain: header and 7 strings
    // Blocks of a chain of n strings have taken at most max(8, 4n) slots;
    // there are at most kCodes + 2 chains, the empty one included.
    static constexpr std::uint32_t kLastBlock = kFirstBlock * (kCodes + 2) + 4 * kCodes;
    static constexpr std::uint32_t kSlots = kLastBlock + kFirstBlock;
    static_assert(kSlots <= 65536, "slots are numbered in 16 bits");
    static_assert(kRunParent > 0 && kRunParent < kFirstBlock, "block 0 holds no strings");

    // A chain of `length` strings fills its block.
    static constexpr bool Full(std::uint32_t length) {
        const std::uint32_t slots = length + 1;
        return slots >= kFirstBlock && (slots & (slots - 1)) == 0;
    }
    // Moves the chain with its header at `chain` to a block twice the size
    // and answers its new header.
    std::uint32_t Grow(std::uint32_t chain);
    [[noreturn]] static void Overflow();

    // Blocks start at multiples of kFirstBlock slots, so that on a line
    // boundary each block of 8 slots lies in one half of a cache line.
    struct alignas(64) TStore {
        TSlot slots[kSlots];
        std::uint16_t codes[kSlots];  // of the strings, by slot
    };
    static_assert(kFirstBlock * sizeof(TSlot) == 32);

    std::unique_ptr<TStore> store_;
    std::uint32_t used_ = 0;  // slots in blocks
    std::uint32_t runChain_[2] = {};
};

}  // namespace fax2gif
