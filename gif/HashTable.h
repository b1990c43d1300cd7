#pragma once
// The LZW string table as an open-addressing hash table of 8009 slots. A
// string is keyed by (code of the string without its last pixel) * 256 +
// last pixel, 20 bits; a used slot holds key << 12 | code. A slot whose upper
// 20 bits are all ones is empty: no key reaches 0xFFFFF, since codes stay
// below 4095.

#include <cstdint>
#include <memory>

namespace fax2gif {

class THashTable {
public:
    static constexpr int kSlots = 8009;  // a prime
    static constexpr int kNotFound = -1;

    THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    // Every slot empty.
    void Reset();
    // Enters a key that is not in the table with its code (0..4095).
    void Store(int key, int code);
    // The code stored for key, or kNotFound.
    int Find(int key) const;

    static int SlotOf(int key) { return ((key >> 4) ^ key) % kSlots; }
    // Doubling modulo the prime; 0 goes to the last slot.
    static int NextSlot(int slot) {
        if (slot == 0) return kSlots - 1;
        return 2 * slot >= kSlots ? 2 * slot - kSlots : 2 * slot;
    }

private:
    static constexpr std::uint32_t kEmptyKey = 0xFFFFF;

    std::unique_ptr<std::uint32_t[]> slots_;
};

}  // namespace fax2gif
