#pragma once
// Bit input over the compressed bytes of one strip, most significant bit
// first. Fill order 2 (pixels least significant bit first) is read through a
// bit reversal of each loaded byte, so the caller's bytes are never changed.
//
// The reader keeps a 64-bit accumulator whose top `count_` bits are the next
// bits of the data. Past the last byte it delivers 0 bits (filler), so that
// a code cut off by the data's end reads as if zeros followed, as libtiff
// reads it: damaged strips then give libtiff's pixels.
//
// The data's end, for L data bits of which T have been taken (filler bits
// included in T):
//
//   DataBitsLeft()       L - T; below 0 once filler bits are taken.
//   NoDataLeft()         T >= L: every further bit is filler. Tested where a
//                        row or a code would start: nothing is left to
//                        decode there.
//   FillerTaken()        T > L, or L = 0: a filler bit has been taken. The
//                        decoders finish the code during which the data ran
//                        out, and stop.
//   PrepareFarFromEnd()  true (16 bits prepared) only while L - T >= 64, and
//                        false within 144 bits of the end: the next codes
//                        need no test of the end.
//   BitsUntilFiller()    (private) max(L + 1 - T, 0): the bits the EOL
//                        search may take before FillerTaken() holds.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "fax/CodeTables.h"
#include "platform/Bits.h"

namespace fax2gif {

namespace fax {

class TBitReader {
public:
    TBitReader() = default;
    TBitReader(const std::uint8_t* data, std::int64_t length, bool reverse)
        : data_(data),
          length_(length > 0 && data != nullptr ? static_cast<std::uint64_t>(length) : 0),
          reverse_(reverse) {
        // The first filler bit is the (L + 1)th bit taken; an empty strip
        // counts as having taken one from the start.
        fillerAt_ = length_ == 0 ? 0 : length_ * 8 + 1;
    }

    // Bits taken so far, filler bits included.
    std::uint64_t Consumed() const { return pos_ * 8 - static_cast<std::uint64_t>(count_); }
    // Bits are taken only from loaded bytes, so while the bytes loaded do
    // not reach the end of the data fewer bits than it holds have been
    // taken: the first test mostly decides.
    bool FillerTaken() const { return pos_ >= length_ && Consumed() >= fillerAt_; }
    // With eight bytes or more still to load data bits are left.
    bool NoDataLeft() const { return pos_ + 8 > length_ && Consumed() >= length_ * 8; }
    std::int64_t DataBitsLeft() const {
        return static_cast<std::int64_t>(length_ * 8) - static_cast<std::int64_t>(Consumed());
    }
    // The bit order of a reader: kAnyOrder follows the flag it was made
    // with; kMsbFirst and kReversed are for callers that have tested the
    // flag once (Reversed()) and instantiate their loop for it.
    static constexpr int kAnyOrder = -1;
    static constexpr int kMsbFirst = 0;
    static constexpr int kReversed = 1;
    bool Reversed() const { return reverse_; }

    bool ReadBit() {
        if (count_ < 1) Refill();
        const bool bit = (acc_ >> 63) != 0;
        Consume(1);
        return bit;
    }

    // Prepare for loops that leave the data's last bits to a careful
    // route: true, with at least 16 bits in the accumulator, only while at
    // least 64 data bits are left. False, with nothing read, within 144 bits
    // of the end.
    template <int kOrder = kAnyOrder>
    bool PrepareFarFromEnd() {
        // (length_ - pos_) * 8 + count_ bits are left.
        if (count_ >= 16 && pos_ + 6 <= length_) [[likely]]
            return true;
        if (count_ >= 16 || pos_ + 16 > length_) return false;
        LoadWord<kOrder>();  // leaves at least 9 bytes to load
        return true;
    }

    // The next kBits bits (at most 56), as far as they are prepared.
    template <int kBits>
    std::uint64_t Peek() const {
        return acc_ >> (64 - kBits);
    }
    // Takes n bits (at most the prepared ones).
    void Consume(int n) {
        acc_ <<= n;
        count_ -= n;
    }

    // One code from a lookup table, the same leaf as the tree walk over the
    // same bits.
    template <class Table, int kOrder = kAnyOrder>
    int ReadCode(const Table& table) {
        if (count_ < 16) Refill<kOrder>();  // a whole code can be peeked
        const std::uint64_t peek = acc_ >> (64 - Table::kMaxBits);
        TLookupEntry e = table.Entries[static_cast<std::size_t>(peek >> Table::kSecondBits)];
        if constexpr (Table::kSecondBits > 0)
            if (e.Link) e = table.Entries[e.Value + (peek & ((1u << Table::kSecondBits) - 1))];
        Consume(e.Length);
        return e.Value;
    }

    // Consumes an EOL (T.4 §4.1.2: eleven zeros and a 1). With eolCount 0
    // it first searches for eleven consecutive zeros, skipping whatever
    // stands before them; in every case it then reads up to and including
    // the next 1 bit, so that any number of fill zeros (T.4 §4.1.3) may
    // precede the EOL's final 1. Stops once a filler bit is taken. eolCount
    // is 0 afterwards.
    [[gnu::always_inline]] void SkipEOL(int& eolCount) {
        if (eolCount == 0) {
            int zeros = 0;
            while (zeros < 11) {
                const std::uint64_t left = BitsUntilFiller();
                if (left == 0) break;
                if (count_ < 56) Refill();
                const int window = static_cast<int>(left < 56 ? left : 56);
                const int leading = std::min(std::countl_zero(acc_), window);
                if (leading >= 11 - zeros) {
                    Consume(11 - zeros);
                    zeros = 11;
                } else if (leading == window) {
                    Consume(window);
                    zeros += window;
                } else {
                    Consume(leading + 1);  // the zeros and the 1 that ends them
                    zeros = 0;
                }
            }
        }
        for (;;) {
            const std::uint64_t left = BitsUntilFiller();
            if (left == 0) break;
            if (count_ < 56) Refill();
            const int window = static_cast<int>(left < 56 ? left : 56);
            const int leading = std::countl_zero(acc_);
            if (leading < window) {
                Consume(leading + 1);
                break;
            }
            Consume(window);
        }
        eolCount = 0;
    }

    // Skips n bits (at most 56).
    void Skip(int n) {
        if (count_ < n) Refill();
        Consume(n);
    }

    // Skips the rest of the byte that the last bit taken lies in, so that
    // the next bit is the first of a byte.
    void AlignToByte() { Consume(static_cast<int>((8 - Consumed() % 8) % 8)); }

private:
    // Makes at least 56 bits available in the accumulator.
    template <int kOrder = kAnyOrder>
    void Refill() {
        if (pos_ + 8 <= length_)
            LoadWord<kOrder>();
        else
            RefillBytes();
    }
    // Tops the accumulator up to 56 bits or more from the eight bytes at
    // pos_, which must lie inside the data. Bits below the valid ones are
    // the same data bits that the next load puts there again.
    template <int kOrder>
    void LoadWord() {
        std::uint64_t w = LoadBigEndian(data_ + pos_);
        if (kOrder == kAnyOrder ? reverse_ : kOrder == kReversed) w = ReverseBitsInBytes(w);
        acc_ |= w >> count_;
        pos_ += static_cast<std::uint64_t>(63 - count_) >> 3;
        count_ |= 56;
    }
    // Refill a byte at a time near the end of the data, with 0 bytes past it.
    [[gnu::always_inline]] void RefillBytes() {
        while (count_ < 56) {
            std::uint64_t b = 0;
            if (pos_ < length_) b = reverse_ ? kReversedBytes[data_[pos_]] : data_[pos_];
            acc_ |= b << (56 - count_);
            ++pos_;
            count_ += 8;
        }
    }

    std::uint64_t BitsUntilFiller() const {
        const std::uint64_t taken = Consumed();
        return taken >= fillerAt_ ? 0 : fillerAt_ - taken;
    }

    const std::uint8_t* data_ = nullptr;
    std::uint64_t length_ = 0;
    bool reverse_ = false;
    std::uint64_t fillerAt_ = 0;  // Consumed() once the first filler bit is taken
    std::uint64_t acc_ = 0;       // next bits, most significant first
    int count_ = 0;               // valid bits at the top of acc_, 0 to 63
    std::uint64_t pos_ = 0;       // bytes loaded, filler bytes included
};

}  // namespace fax

}  // namespace fax2gif
