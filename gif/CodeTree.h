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

#include <cstdint>
#include <memory>

class TCodeTree {
public:
    static constexpr int kCodes = 4096;

    // The strings that extend a string by equal pixels: codes[i] is the
    // string with i + 1 more pixels than the chain's base, for i below
    // length. from of them are already part of the string being extended.
    struct TExtension {
        const std::uint16_t* codes;
        int from;
        int length;
    };

    // Pixels are below colorCount (1..256); codes below colorCount are the
    // one-pixel strings.
    explicit TCodeTree(int colorCount);
    TCodeTree(const TCodeTree&) = delete;
    TCodeTree& operator=(const TCodeTree&) = delete;

    // Back to the one-pixel strings only.
    void Reset();

    // Where the strings code + pixel, code + pixel pixel, ... are.
    TExtension Extend(int code, int pixel) const {
        const TNode& node = nodes_[code];
        if (node.last == pixel) {
            const TChain& chain = chains_[node.chain];
            return {pool_.get() + chain.start, node.position, chain.length};
        }
        const std::uint16_t id = branch_[Slot(code, pixel)];
        const TChain& chain = chains_[id];  // chain 0 stays empty
        return {pool_.get() + chain.start, 0, chain.length};
    }
    // The code of string code + pixel, or 0 when the table lacks it (0 is
    // never the code of a longer string).
    int Child(int code, int pixel) const {
        TExtension e = Extend(code, pixel);
        return e.from < e.length ? e.codes[e.from] : 0;
    }
    // Enters string code + pixel, which the table lacks, as newCode.
    void Store(int code, int pixel, int newCode);

private:
    struct TNode {
        std::uint16_t chain;     // the chain the string belongs to
        std::uint16_t position;  // its length in pixels beyond the chain's base
        std::uint16_t last;      // its last pixel
    };
    struct TChain {
        std::uint32_t start;     // first code in pool_
        std::uint16_t length;    // strings in the chain
        std::uint16_t capacity;  // room at start
    };

    std::size_t Slot(int code, int pixel) const {
        return static_cast<std::size_t>(code) * colorCount_ + pixel;
    }
    std::uint16_t NewChain();
    void Append(std::uint16_t chainId, int newCode);

    int colorCount_;
    std::unique_ptr<TNode[]> nodes_;                // per code
    std::unique_ptr<std::uint16_t[]> branch_;       // chain of code + other pixel; 0 = none
    std::unique_ptr<std::uint32_t[]> branchSlots_;  // branch_ slots set since Reset
    int branchCount_ = 0;
    std::unique_ptr<TChain[]> chains_;  // 0 empty, 1..colorCount one-colour runs
    int chainCount_ = 0;
    std::unique_ptr<std::uint16_t[]> pool_;  // the chains' codes
    std::uint32_t poolUsed_ = 0;
};
