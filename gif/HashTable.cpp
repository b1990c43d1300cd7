#include "gif/HashTable.h"

#include <cstring>

#include "gif/GIFException.h"

namespace fax2gif {

namespace {
// Doubling modulo 8009 returns to its start after 4004 steps (the order of 2
// modulo the prime), so it reaches only about half the slots. The first
// 4005 probes (slot 0 leads into the cycle of the last slot) cover all it
// can reach; after that the search goes on through every slot in turn, so
// that it ends even when the reachable slots are full. Store and Find walk
// the same sequence and slots are never freed until Reset, so a key sits
// before the first empty slot of its sequence.
constexpr int kDoublingProbes = 4005;

template <typename Visit>
bool Probe(int key, Visit visit) {
    int slot = THashTable::SlotOf(key);
    for (int i = 0; i < kDoublingProbes; ++i, slot = THashTable::NextSlot(slot))
        if (visit(slot)) return true;
    slot = THashTable::SlotOf(key);
    for (int i = 0; i < THashTable::kSlots;
         ++i, slot = slot + 1 == THashTable::kSlots ? 0 : slot + 1)
        if (visit(slot)) return true;
    return false;
}
}  // namespace

THashTable::THashTable() : slots_(std::make_unique<std::uint32_t[]>(kSlots)) {
    Reset();
}

void THashTable::Reset() {
    std::memset(slots_.get(), 0xFF, sizeof(std::uint32_t) * kSlots);
}

void THashTable::Store(int key, int code) {
    const std::uint32_t entry = static_cast<std::uint32_t>(key) << 12 | (code & 0xFFF);
    bool stored = Probe(key, [&](int slot) {
        if ((slots_[slot] >> 12) != kEmptyKey) return false;
        slots_[slot] = entry;
        return true;
    });
    // One generation holds at most 4089 strings, so a slot is always free.
    if (!stored) throw GIFException(GIFText::StringTableFull);
}

int THashTable::Find(int key) const {
    int code = kNotFound;
    Probe(key, [&](int slot) {
        const std::uint32_t entry = slots_[slot];
        if ((entry >> 12) == kEmptyKey) return true;
        if ((entry >> 12) == static_cast<std::uint32_t>(key)) {
            code = static_cast<int>(entry & 0xFFF);
            return true;
        }
        return false;
    });
    return code;
}

}  // namespace fax2gif
