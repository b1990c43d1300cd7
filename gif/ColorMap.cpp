/*
 * Keeps a GIF colour table as a growing array of at most kMaxColors entries, filled from another
 * table, a palette or one colour at a time, and written out padded to a power of two. Replacing
 * the contents starts by dropping the old entries and ends with TableChanged once there are new
 * ones. The global and local variants differ here only in the owner through which they reach the
 * image with a warning.
 */
#include "gif/ColorMap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "platform/Streams.h"

namespace fax2gif {

void TGIFColorMap::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGIFColorMap*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Without this test, assigning a table to itself would clear the source before it is copied.
    if (other == this) return;
    RemoveAllColors();
    if (other->capacity_ > 0) {
        entries_ = std::make_unique<TGIFColor[]>(static_cast<std::size_t>(other->capacity_));
        std::copy_n(other->entries_.get(), other->count_, entries_.get());
    }
    count_ = other->count_;
    capacity_ = other->capacity_;
    sorted_ = other->sorted_;
    TableChanged();
}

void TGIFColorMap::RemoveAllColors() {
    entries_.reset();
    count_ = 0;
    capacity_ = 0;
    sorted_ = false;
}

void TGIFColorMap::ReserveEntries(int count) {
    if (count < capacity_) return;
    // Room starts at 16 entries and then goes in steps of 32: a request for 17 gives 32, one for
    // 33 gives 64. The cap holds it to kMaxColors, so callers must not ask for more.
    int capacity = count <= 16 ? 16 : (count + 31) / 32 * 32;
    capacity = std::min(capacity, kMaxColors);
    auto grown = std::make_unique<TGIFColor[]>(static_cast<std::size_t>(capacity));
    if (entries_) std::copy_n(entries_.get(), std::min(count_, capacity), grown.get());
    entries_ = std::move(grown);
    capacity_ = capacity;
}

void TGIFColorMap::LoadFromPalette(const TPalette& palette) {
    RemoveAllColors();
    TPaletteEntry delivered[kMaxColors];
    int n = static_cast<int>(GetPaletteEntries(palette, 0, kMaxColors, delivered));
    if (n == 0) return;
    ReserveEntries(n);
    for (int i = 0; i < n; ++i)
        entries_[i] = {delivered[i].peRed, delivered[i].peGreen, delivered[i].peBlue};
    count_ = n;
    TableChanged();
}

// Answers the new entry's index. Duplicates are not looked for, and TableChanged is left to the
// caller, who can call it once after a series.
int TGIFColorMap::Add(const TGIFColor& color) {
    if (count_ >= kMaxColors) throw GIFException(GIFText::ColorTableOverflow);
    ReserveEntries(count_ + 1);
    entries_[count_] = color;
    return count_++;
}

int TGIFColorMap::BitDepth() const {
    if (count_ == 0) return 0;
    // The smallest depth, at least 1, whose power of two holds the count: 1 or 2 colours give 1, 3
    // give 2, 256 give 8.
    int bits = 1;
    while ((1 << bits) < count_) ++bits;
    return bits;
}

void TGIFColorMap::WriteTable(TStream& stream) const {
    if (count_ == 0) return;
    // Five colours have depth 3, so 24 bytes are written: 15 of colours, then 9 zeros. An empty
    // table writes nothing.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(3) << BitDepth(), 0);
    for (int i = 0; i < count_; ++i) {
        bytes[3 * i] = entries_[i].Red;
        bytes[3 * i + 1] = entries_[i].Green;
        bytes[3 * i + 2] = entries_[i].Blue;
    }
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TGIFGlobalColorMap::ReportWarning(int severity, const std::string& message) {
    // A table not yet tied to an image drops the warning silently.
    if (header_ != nullptr && header_->Image() != nullptr)
        header_->Image()->ReportWarning(this, severity, message);
}

void TGIFLocalColorMap::ReportWarning(int severity, const std::string& message) {
    if (frame_ != nullptr && frame_->Image() != nullptr)
        frame_->Image()->ReportWarning(this, severity, message);
}

}  // namespace fax2gif
