#include "gif/CodeTree.h"

#include <cstring>

#include "gif/GIFException.h"

namespace {
// Chains grow by doubling, starting at 2 codes, and a grown chain moves to
// the end of the pool. A chain of n codes has thus taken at most
// max(2, 4n) pool entries, and a generation holds at most 4096 codes in at
// most 4096 + 256 chains.
constexpr std::uint16_t kFirstCapacity = 2;
constexpr std::uint32_t kPoolSize = 4 * TCodeTree::kCodes + 2 * (TCodeTree::kCodes + 256);
}  // namespace

TCodeTree::TCodeTree(int colorCount)
    : colorCount_(colorCount),
      nodes_(std::make_unique<TNode[]>(kCodes)),
      branch_(std::make_unique<std::uint16_t[]>(static_cast<std::size_t>(kCodes) * colorCount)),
      branchSlots_(std::make_unique<std::uint32_t[]>(kCodes)),
      chains_(std::make_unique<TChain[]>(kCodes + 1)),
      pool_(std::make_unique<std::uint16_t[]>(kPoolSize)) {
    Reset();
}

void TCodeTree::Reset() {
    for (int i = 0; i < branchCount_; ++i) branch_[branchSlots_[i]] = 0;
    branchCount_ = 0;
    poolUsed_ = 0;
    chains_[0] = {0, 0, 0};
    chainCount_ = 1;
    // One-pixel strings: each the first of the runs of its colour.
    for (int color = 0; color < colorCount_; ++color) {
        const std::uint16_t id = NewChain();
        Append(id, color);
        nodes_[color] = {id, 1, static_cast<std::uint16_t>(color)};
    }
}

void TCodeTree::Store(int code, int pixel, int newCode) {
    const TNode node = nodes_[code];
    std::uint16_t id;
    if (node.last == pixel) {
        id = node.chain;  // code is the longest string of its chain
    } else {
        const std::size_t slot = Slot(code, pixel);
        id = branch_[slot];
        if (id == 0) {
            id = NewChain();
            branch_[slot] = id;
            branchSlots_[branchCount_++] = static_cast<std::uint32_t>(slot);
        }
    }
    Append(id, newCode);
    nodes_[newCode] = {id, chains_[id].length, static_cast<std::uint16_t>(pixel)};
}

std::uint16_t TCodeTree::NewChain() {
    // Each chain holds at least one code, so there are never more chains
    // than codes.
    if (chainCount_ > kCodes) throw GIFException(GIFText::StringTableFull);
    chains_[chainCount_] = {poolUsed_, 0, kFirstCapacity};
    poolUsed_ += kFirstCapacity;
    return static_cast<std::uint16_t>(chainCount_++);
}

void TCodeTree::Append(std::uint16_t chainId, int newCode) {
    TChain& chain = chains_[chainId];
    if (chain.length == chain.capacity) {
        const auto capacity = static_cast<std::uint16_t>(2 * chain.capacity);
        if (poolUsed_ + capacity > kPoolSize) throw GIFException(GIFText::StringTableFull);
        std::memcpy(pool_.get() + poolUsed_, pool_.get() + chain.start,
                    sizeof(std::uint16_t) * chain.length);
        chain.start = poolUsed_;
        chain.capacity = capacity;
        poolUsed_ += capacity;
    }
    pool_[chain.start + chain.length] = static_cast<std::uint16_t>(newCode);
    ++chain.length;
}
