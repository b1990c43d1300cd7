#include "gif/BitRunTable.h"

#include <cstring>

#include "gif/GIFException.h"

namespace fax2gif {

TBitRunTable::TBitRunTable() : store_(std::make_unique<TStore>()) {
    Reset();
}

void TBitRunTable::Reset() {
    // Block 0: the empty chain; then the chains of 0 and of 1 alone, each
    // with its one-pixel string.
    TSlot* slots = store_->slots;
    slots[0] = {0, 0};
    for (int pixel = 0; pixel < 2; ++pixel) {
        const std::uint32_t chain = kFirstBlock * (1 + pixel);
        runChain_[pixel] = chain;
        slots[chain] = {kRunParent, 1};
        slots[chain + 1] = {0, 0};
        store_->codes[chain + 1] = static_cast<std::uint16_t>(pixel);
    }
    used_ = 3 * kFirstBlock;
}

void TBitRunTable::Overflow() {
    throw GIFException(GIFText::StringTableFull);
}

std::uint32_t TBitRunTable::Grow(std::uint32_t chain) {
    TSlot* slots = store_->slots;
    const std::uint32_t length = slots[chain].Size();
    const std::uint32_t capacity = 2 * (length + 1);
    if (used_ + capacity > kLastBlock) Overflow();
    const std::uint32_t to = used_;
    used_ += capacity;
    std::memcpy(slots + to, slots + chain, sizeof(TSlot) * (length + 1));
    std::memcpy(store_->codes + to, store_->codes + chain, sizeof(std::uint16_t) * (length + 1));
    // The link to the chain, and the links back from its strings' branches.
    const std::uint32_t parent = slots[to].Link();
    if (parent != kRunParent)
        slots[parent] = {to, length};
    else
        runChain_[runChain_[0] == chain ? 0 : 1] = to;
    // A branch's header holds the length that its parent holds. A string
    // without a branch links to the empty chain, whose header takes the
    // write and is emptied again after the loop: a branch on it would be
    // mispredicted often.
    for (std::uint32_t s = to + 1; s <= to + length; ++s) {
        const TSlot string = slots[s];
        slots[string.Link()] = {s, string.Size()};
    }
    slots[0] = {0, 0};
    return to;
}

}  // namespace fax2gif
