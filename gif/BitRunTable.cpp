#include "gif/BitRunTable.h"

#include <cstring>

#include "gif/GIFException.h"

namespace {
// Overflow areas start with room for 8 strings and double, moving to the
// end of the pool; an area for n strings has thus taken at most max(8, 4n)
// entries. Only chains longer than kInline have one.
constexpr std::uint32_t kFirstOverflow = 8;
constexpr std::uint32_t kPoolSize =
    4 * TBitRunTable::kCodes +
    kFirstOverflow * (TBitRunTable::kCodes / (TBitRunTable::kInline + 1) + 1);
static_assert(kPoolSize <= 65536, "overflow areas are numbered in 16 bits");

// True when an overflow area holding n strings is full.
constexpr bool Full(std::uint32_t n) {
    return n >= kFirstOverflow && (n & (n - 1)) == 0;
}
}  // namespace

TBitRunTable::TBitRunTable()
    : chains_(std::make_unique<TChain[]>(kCodes + 2)),
      pool_(std::make_unique<TEntry[]>(kPoolSize)) {
    Reset();
}

void TBitRunTable::Reset() {
    // Chain 0 is empty; chains 1 and 2 hold the one-pixel strings.
    poolUsed_ = 0;
    chains_[0].length = 0;
    for (int pixel = 0; pixel < 2; ++pixel) {
        TChain& chain = chains_[RunChain(pixel)];
        chain.length = 1;
        chain.first[0] = {static_cast<std::uint16_t>(pixel), 0};
    }
    chainCount_ = 3;
    chains_[chainCount_].length = 0;
}

void TBitRunTable::Overflow() {
    throw GIFException(GIFText::StringTableFull);
}

void TBitRunTable::AppendOverflow(TChain& chain, int newCode) {
    const std::uint32_t n = chain.length - kInline;  // strings in the overflow area
    if (n == 0 || Full(n)) {
        const std::uint32_t capacity = n == 0 ? kFirstOverflow : 2 * n;
        if (poolUsed_ + capacity > kPoolSize) Overflow();
        if (n > 0)
            std::memcpy(pool_.get() + poolUsed_, pool_.get() + chain.overflow, sizeof(TEntry) * n);
        chain.overflow = static_cast<std::uint16_t>(poolUsed_);
        poolUsed_ += capacity;
    }
    pool_[chain.overflow + n] = {static_cast<std::uint16_t>(newCode), 0};
    ++chain.length;
}
