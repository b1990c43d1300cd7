#include "gif/CodeTree.h"

#include <cstring>

#include "gif/GIFException.h"

namespace fax2gif {

namespace {
// Chains grow by doubling, starting at 2 codes, and a grown chain moves to
// the end of the pool. A chain of n codes has thus taken at most
// max(2, 4n) pool entries; a generation holds at most 4096 codes, each in
// one chain.
constexpr std::uint16_t kFirstCapacity = 2;
constexpr std::uint32_t kPoolSize = 6 * TCodeTree::kCodes;
static_assert(kPoolSize <= 65536, "pool positions are 16-bit");
}  // namespace

TCodeTree::TCodeTree(int colorCount)
    : colorCount_(colorCount),
      chains_(std::make_unique<TChain[]>(static_cast<std::size_t>(kCodes + 1) * colorCount)),
      used_(std::make_unique<std::uint32_t[]>(kCodes + 256)),
      pool_(std::make_unique<std::uint16_t[]>(kPoolSize)) {
    Reset();
}

void TCodeTree::Reset() {
    for (int i = 0; i < usedCount_; ++i) chains_[used_[i]] = {};
    usedCount_ = 0;
    poolUsed_ = 0;
    // One-pixel strings: each the first of the runs of its colour.
    for (int color = 0; color < colorCount_; ++color) {
        NewChain(RootSlot(color));
        TChain& chain = chains_[RootSlot(color)];
        pool_[chain.start] = static_cast<std::uint16_t>(color);
        chain.length = 1;
    }
}

void TCodeTree::NewChain(std::uint32_t slot) {
    // Every chain holds a code, so there are never more chains than codes.
    if (usedCount_ == kCodes + 256 || poolUsed_ + kFirstCapacity > kPoolSize)
        throw GIFException(GIFText::StringTableFull);
    chains_[slot] = {static_cast<std::uint16_t>(poolUsed_), 0, kFirstCapacity, 0};
    poolUsed_ += kFirstCapacity;
    used_[usedCount_++] = slot;
}

void TCodeTree::Grow(TChain& chain) {
    const std::uint32_t capacity = 2u * chain.capacity;
    if (poolUsed_ + capacity > kPoolSize) throw GIFException(GIFText::StringTableFull);
    std::memcpy(pool_.get() + poolUsed_, pool_.get() + chain.start,
                sizeof(std::uint16_t) * chain.length);
    chain.start = static_cast<std::uint16_t>(poolUsed_);
    chain.capacity = static_cast<std::uint16_t>(capacity);
    poolUsed_ += capacity;
}

}  // namespace fax2gif
