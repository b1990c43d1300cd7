#include "gif/BitRunTable.h"

#include <bit>
#include <cstring>

#include "gif/GIFException.h"

namespace {
// Chains grow by doubling from 2 entries, and a grown chain moves to the end
// of the pool, so a chain of n strings has taken at most max(2, 4n)
// entries; a generation holds at most 4096 strings in at most 4096 chains
// besides the empty one.
constexpr std::uint16_t kFirstCapacity = 2;
constexpr std::uint32_t kPoolSize = 4 * TBitRunTable::kCodes + 2 * (TBitRunTable::kCodes + 3);
static_assert(kPoolSize <= 65536, "entries are numbered in 16 bits");

// A chain is full when its length is 2 or a larger power of 2.
constexpr bool Full(std::uint16_t length) {
    return length >= kFirstCapacity && std::has_single_bit(length);
}
}  // namespace

TBitRunTable::TBitRunTable()
    : chains_(std::make_unique<TChain[]>(kCodes + 1)),
      pool_(std::make_unique<TEntry[]>(kPoolSize)) {
    Reset();
}

void TBitRunTable::Reset() {
    chains_[0] = {0, 0};
    chainCount_ = 1;
    poolUsed_ = 0;
    for (int pixel = 0; pixel < 2; ++pixel) Append(NewChain(), pixel);
}

int TBitRunTable::NewBranch(std::uint32_t entry) {
    const int id = NewChain();
    pool_[entry].branch = static_cast<std::uint16_t>(id);
    return id;
}

int TBitRunTable::NewChain() {
    // Each chain holds at least one string, so there are never more chains
    // than codes.
    if (chainCount_ > kCodes) throw GIFException(GIFText::StringTableFull);
    chains_[chainCount_] = {static_cast<std::uint16_t>(poolUsed_), 0};
    poolUsed_ += kFirstCapacity;
    return chainCount_++;
}

void TBitRunTable::Append(int chainId, int newCode) {
    TChain& chain = chains_[chainId];
    if (Full(chain.length)) {
        const std::uint32_t capacity = 2 * std::uint32_t{chain.length};
        if (poolUsed_ + capacity > kPoolSize) throw GIFException(GIFText::StringTableFull);
        std::memcpy(pool_.get() + poolUsed_, pool_.get() + chain.start,
                    sizeof(TEntry) * chain.length);
        chain.start = static_cast<std::uint16_t>(poolUsed_);
        poolUsed_ += capacity;
    }
    pool_[chain.start + chain.length] = {static_cast<std::uint16_t>(newCode), 0};
    ++chain.length;
}
