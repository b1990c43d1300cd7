#pragma once
// The LZW string table of frames whose pixels are 0 and 1, as chains of
// runs like TCodeTree: it holds exactly the strings a hash table would hold.
//
// A chain holds the strings T + p, T + pp, T + ppp ... by length. With two
// pixel values a string S ending in p has one other extension, S + q with q
// the other value, and that starts a chain of its own: the branch of S. The
// branch is kept in the chain entry next to S's code, so that an encoder
// that has just found S by a run of p reaches the chain of the run of q that
// follows with one more lookup.

#include <cstdint>
#include <memory>

class TBitRunTable {
public:
    static constexpr int kCodes = 4096;

    // A string of a chain: its code and the chain of its extensions by the
    // other pixel value (0 while the table has none).
    struct TEntry {
        std::uint16_t code;
        std::uint16_t branch;
    };
    // A chain: its strings are the entries start .. start + length - 1, the
    // string of i + 1 pixels beyond the chain's base at start + i. Chain 0
    // is empty and stands for every branch that does not exist. A chain
    // has room for 2 strings, or for its length rounded up to a power of 2.
    struct TChain {
        std::uint16_t start;
        std::uint16_t length;
    };

    TBitRunTable();
    TBitRunTable(const TBitRunTable&) = delete;
    TBitRunTable& operator=(const TBitRunTable&) = delete;

    // Back to the one-pixel strings 0 and 1 only.
    void Reset();

    const TChain& Chain(int id) const { return chains_[id]; }
    const TEntry& Entry(std::uint32_t index) const { return pool_[index]; }
    // The chain of the runs of one pixel value alone: value, value value ...
    static constexpr int RunChain(int pixel) { return 1 + pixel; }
    // Where the one-pixel string of the value is.
    std::uint32_t PixelEntry(int pixel) const { return chains_[RunChain(pixel)].start; }

    // Enters newCode as the next longer string of the chain. The chain's
    // entries may move.
    void Append(int chainId, int newCode);
    // Starts the branch of the string at entry, which has none, and answers
    // its chain (still empty).
    int NewBranch(std::uint32_t entry);

private:
    int NewChain();

    std::unique_ptr<TChain[]> chains_;
    int chainCount_ = 0;
    std::unique_ptr<TEntry[]> pool_;
    std::uint32_t poolUsed_ = 0;
};
