#pragma once
// The LZW string table as a tree of runs. It holds exactly the strings a
// hash table would hold, so the codes written are the same, but it finds
// the longest string a whole run of equal pixels extends to in one step.
//
// Every string S + p of the table belongs to one chain: the strings T + p,
// T + pp, T + ppp ... where T is S with its trailing p pixels removed (T is
// empty for strings of one colour alone). The table only ever adds a string
// whose prefix it holds, so a chain holds its strings for every length from
// 1 up to its length, and its codes can be kept in an array by length.
// Extending S by r more pixels p is then an index into the chain of S + p.
//
// A chain is found by the string it extends and the pixel: T * colours + p,
// or for the one-colour chains a slot of their own past those. The caller
// keeps, with the string it has matched, the chain and position of that
// string, so a step of the encoder costs two lookups: the chain, its code.

#include <cstdint>
#include <memory>

namespace fax2gif {

class TCodeTree {
public:
    static constexpr int kCodes = 4096;

    // A string of the table with its place in its chain.
    struct TMatch {
        int code;
        int last;            // its last pixel
        std::uint32_t slot;  // its chain
        int position;        // its index in the chain, from 1
    };
    // The strings that extend a string by equal pixels: codes[i] is the one
    // with i + 1 more pixels than the chain's base, for i below length.
    // `from` of them are already part of the string being extended.
    struct TExtension {
        const std::uint16_t* codes;
        int from;
        int length;
        std::uint32_t slot;
    };

    // Pixels are below colorCount (1..256); codes below colorCount are the
    // one-pixel strings.
    explicit TCodeTree(int colorCount);
    TCodeTree(const TCodeTree&) = delete;
    TCodeTree& operator=(const TCodeTree&) = delete;

    // Back to the one-pixel strings only.
    void Reset();

    // The one-pixel string of a pixel.
    TMatch Root(int pixel) const { return {pixel, pixel, RootSlot(pixel), 1}; }
    // Where the strings match + pixel, match + pixel pixel ... are.
    TExtension Extend(const TMatch& match, int pixel) const {
        const std::uint32_t slot = match.last == pixel ? match.slot : Slot(match.code, pixel);
        const TChain& chain = chains_[slot];
        return {pool_.get() + chain.start, match.last == pixel ? match.position : 0, chain.length,
                slot};
    }
    // The string at `position` (from + 1 .. length) of an extension by pixel.
    static TMatch At(const TExtension& more, int pixel, int position) {
        return {more.codes[position - 1], pixel, more.slot, position};
    }
    // Enters match + pixel, which the table lacks, as newCode.
    void Store(const TMatch& match, int pixel, int newCode) {
        std::uint32_t slot = match.slot;
        if (match.last != pixel) {
            slot = Slot(match.code, pixel);
            if (chains_[slot].capacity == 0) NewChain(slot);
        }
        TChain& chain = chains_[slot];
        if (chain.length == chain.capacity) Grow(chain);
        pool_[chain.start + chain.length] = static_cast<std::uint16_t>(newCode);
        ++chain.length;
    }

private:
    struct TChain {
        std::uint16_t start;     // first code in pool_
        std::uint16_t length;    // strings in the chain
        std::uint16_t capacity;  // room at start; 0 for no chain
        std::uint16_t unused;
    };

    std::uint32_t Slot(int code, int pixel) const {
        return static_cast<std::uint32_t>(code * colorCount_ + pixel);
    }
    std::uint32_t RootSlot(int pixel) const {
        return static_cast<std::uint32_t>(kCodes * colorCount_ + pixel);
    }
    void NewChain(std::uint32_t slot);
    void Grow(TChain& chain);

    int colorCount_;
    std::unique_ptr<TChain[]> chains_;       // by slot
    std::unique_ptr<std::uint32_t[]> used_;  // slots given a chain since Reset
    int usedCount_ = 0;
    std::unique_ptr<std::uint16_t[]> pool_;  // the chains' codes
    std::uint32_t poolUsed_ = 0;
};

}  // namespace fax2gif
