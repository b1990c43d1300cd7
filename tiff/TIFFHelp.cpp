/*
 * Turns the raw 12-byte entries of a TIFF directory into numbers, answers lookups by tag, and
 * holds the value and strip lists of a page. An entry is first decoded as little-endian; for a
 * big-endian file the whole list is then converted in place, and lookups give right numbers only
 * after that. Strips hold no bytes themselves, only a clamped range of a shared input.
 */
#include "tiff/TIFFHelp.h"

#include <algorithm>

namespace fax2gif {

namespace {
std::uint16_t Swap16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}

std::uint32_t Swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
}  // namespace

std::uint32_t TypeSize(std::uint16_t fieldType) {
    // BYTE ASCII SHORT LONG RATIONAL SBYTE UNDEFINED SSHORT SLONG SRATIONAL FLOAT DOUBLE
    static constexpr std::uint32_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return fieldType < std::size(kSizes) ? kSizes[fieldType] : 0;
}

// RawValue keeps the file's byte order for good, since SwapByteOrder leaves it alone; short arrays
// packed into the field can still be taken from it.
void TIFD::SetRaw(const std::uint8_t (&raw)[kRawSize]) {
    Tag = static_cast<std::uint16_t>(raw[0] | (raw[1] << 8));
    FieldType = static_cast<std::uint16_t>(raw[2] | (raw[3] << 8));
    ValueCount = LittleEndian32(raw + 4);
    ValueOffset = LittleEndian32(raw + 8);
    RawValue = {raw[8], raw[9], raw[10], raw[11]};
}

int TIFDList::Add(std::unique_ptr<TIFD> entry) {
    // Refusing null here lets the loops over entries_ dereference without a check.
    if (!entry) return -1;
    entries_.push_back(std::move(entry));
    return Count() - 1;
}

TIFD* TIFDList::Items(int index) const {
    return index >= 0 && index < Count() ? entries_[static_cast<std::size_t>(index)].get()
                                         : nullptr;
}

int TIFDList::IndexOfTag(std::uint16_t tag) const {
    for (int i = 0; i < Count(); ++i)
        if (entries_[static_cast<std::size_t>(i)]->Tag == tag) return i;
    return -1;
}

TIFD* TIFDList::Find(std::uint16_t tag) const {
    // A missing tag gives index -1, which Items turns into nullptr.
    return Items(IndexOfTag(tag));
}

std::uint32_t TIFDList::CountOf(std::uint16_t tag, std::uint32_t defaultValue) const {
    const TIFD* entry = Find(tag);
    return entry ? entry->ValueCount : defaultValue;
}

std::uint32_t TIFDList::ValueOf(std::uint16_t tag, std::uint32_t defaultValue) const {
    const TIFD* entry = Find(tag);
    if (!entry) return defaultValue;
    std::uint32_t value = entry->ValueOffset;
    // A lone small value fills only part of the field, so the padding bytes after it are masked
    // off: 0xABCD0001 as a SHORT gives 1.
    if (entry->ValueCount == 1) {
        switch (entry->FieldType) {
            case TIFFType::Byte:
                return value & 0xFFu;
            case TIFFType::Short:
            case TIFFType::SShort:
                return value & 0xFFFFu;
            default:
                break;
        }
    }
    return value;
}

void TIFDList::SwapByteOrder() {
    for (auto& entry : entries_) {
        // Type and count must be converted before the size is computed from them. Run this once
        // per directory, as a second run would scramble the fields again.
        entry->Tag = Swap16(entry->Tag);
        entry->FieldType = Swap16(entry->FieldType);
        entry->ValueCount = Swap32(entry->ValueCount);
        // A field filled with 4 or more bytes of values is one number (or an
        // offset); a single SHORT stands in its first two bytes.
        std::uint64_t bytes = std::uint64_t{TypeSize(entry->FieldType)} * entry->ValueCount;
        if (bytes >= 4) {
            entry->ValueOffset = Swap32(entry->ValueOffset);
        } else if (entry->FieldType == TIFFType::Short || entry->FieldType == TIFFType::SShort) {
            // Bytes 01 02 00 00 were read as 0x00000201; swapping the low half gives 0x0102, where
            // a 32-bit swap would give 0x01020000.
            entry->ValueOffset = Swap16(static_cast<std::uint16_t>(entry->ValueOffset));
        }
    }
}

void TValueList::Add(std::uint32_t value) {
    values_.push_back(std::make_unique<TOffset>(value));
}

TOffset* TValueList::Items(int index) const {
    return index >= 0 && index < Count() ? values_[static_cast<std::size_t>(index)].get() : nullptr;
}

void TValueList::Clear() {
    while (!values_.empty()) values_.pop_back();
}

TStripItem::TStripItem(TTIFFInputPtr input, std::uint64_t offset, std::uint32_t size,
                       std::uint32_t rows)
    : rows_(rows) {
    // Only the part of the range that lies in the input is held.
    if (!input || offset >= input->Size() || size == 0) return;
    // The early return ensures offset is below the input's size, so the subtraction cannot wrap.
    // With 1000 bytes of input, 100 bytes asked for at 950 become 50.
    size_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, input->Size() - offset));
    input->Fetch(offset, size_);
    offset_ = offset;
    input_ = std::move(input);
}

TStripItem::TStripItem(TTIFFBytes image, std::uint64_t offset, std::uint32_t size,
                       std::uint32_t rows)
    : TStripItem(std::make_shared<TTIFFInput>(std::move(image)), offset, size, rows) {}

const std::uint8_t* TStripItem::Data() const {
    // A nonzero size_ also means input_ is set, so empty and default-made strips never touch a
    // null input.
    return size_ != 0 ? input_->Held(offset_, size_) : nullptr;
}

int TStripList::Add(TStripItem item) {
    strips_.push_back(std::move(item));
    return Count() - 1;
}

// The pointer goes into the vector's own storage, so a later Add may invalidate it.
const TStripItem* TStripList::Items(int index) const {
    return index >= 0 && index < Count() ? &strips_[static_cast<std::size_t>(index)] : nullptr;
}

void TStripList::Clear() {
    while (!strips_.empty()) strips_.pop_back();
}

}  // namespace fax2gif
