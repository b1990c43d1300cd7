#pragma once
// The LZW string table of frames whose pixels are 0 and 1, as chains of
// runs like TCodeTree: it holds exactly the strings a hash table would hold.
//
// A chain holds the strings T + p, T + pp, T + ppp ... by length. With two
// pixel values a string S ending in p has one other extension, S + q with q
// the other value, and that starts a chain of its own: the branch of S. The
// branch is kept in the chain entry next to S's code, and a chain keeps its
// length and its first strings in one record of half a cache line, so that
// an encoder that has just found S by a run of p mostly reaches the string
// that the following run of q extends it to with a single memory access.

#include <cstdint>
#include <memory>

class TBitRunTable {
public:
    static constexpr int kCodes = 4096;
    static constexpr int kInline = 7;  // strings held in the chain's record

    // A string of a chain: its code and the chain of its extensions by the
    // other pixel value (0 while the table has none).
    struct TEntry {
        std::uint16_t code;
        std::uint16_t branch;
    };
    // A chain: string i has i + 1 pixels beyond the chain's base. The first
    // kInline strings are in the record, the others in the overflow area
    // from `overflow` on, which has room for 8 strings or for their number
    // rounded up to a power of 2. Chain 0 is empty and stands for every
    // branch that does not exist.
    struct alignas(32) TChain {
        std::uint16_t length;
        std::uint16_t overflow;
        TEntry first[kInline];
    };

    TBitRunTable();
    TBitRunTable(const TBitRunTable&) = delete;
    TBitRunTable& operator=(const TBitRunTable&) = delete;

    // Back to the one-pixel strings 0 and 1 only.
    void Reset();

    const TChain& Chain(int id) const { return chains_[id]; }
    // String i of the chain, i below its length.
    const TEntry& At(const TChain& chain, std::uint32_t i) const {
        return i < kInline ? chain.first[i] : pool_[chain.overflow + i - kInline];
    }
    // The chain of the runs of one pixel value alone: value, value value ...
    static constexpr int RunChain(int pixel) { return 1 + pixel; }

    // Enters newCode as the next longer string of the chain, or, for chain
    // 0, as the first string of a new branch of string `at` of chain home.
    void Store(int chainId, int home, std::uint32_t at, int newCode) {
        // The record after the last chain is always empty, ready to be the
        // next branch.
        const bool fresh = chainId == 0;
        const int id = fresh ? chainCount_ : chainId;
        if (fresh && chainCount_ > kCodes) Overflow();
        TEntry& entry = Entry(chains_[home], at);
        entry.branch = fresh ? static_cast<std::uint16_t>(id) : entry.branch;
        chainCount_ += fresh ? 1 : 0;
        chains_[chainCount_].length = 0;
        Append(id, newCode);
    }

private:
    TEntry& Entry(TChain& chain, std::uint32_t i) {
        return i < kInline ? chain.first[i] : pool_[chain.overflow + i - kInline];
    }
    void Append(int chainId, int newCode) {
        TChain& chain = chains_[chainId];
        if (chain.length < kInline) [[likely]] {
            chain.first[chain.length++] = {static_cast<std::uint16_t>(newCode), 0};
            return;
        }
        AppendOverflow(chain, newCode);
    }
    void AppendOverflow(TChain& chain, int newCode);
    [[noreturn]] static void Overflow();

    std::unique_ptr<TChain[]> chains_;
    int chainCount_ = 0;
    std::unique_ptr<TEntry[]> pool_;
    std::uint32_t poolUsed_ = 0;
};
