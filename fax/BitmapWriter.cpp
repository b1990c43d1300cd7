/*
 * Collects the runs of a row as the positions where the bit value changes and, when the row ends,
 * packs it into the caller's buffer or hands it to a page's list of changes. A decoder works on a
 * cursor and closes the row through EndRow, FinishRow, FinishRowAtEOL or FailRow; the last three
 * end in EndRow. Two position lists swap roles there, the finished row becoming the reference for
 * the next. So the decoder must go on with the cursor returned, since the old one points into that
 * reference. A separate small class copies packed rows out one at a time.
 */
#include "fax/BitmapWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "platform/Bits.h"

namespace fax2gif {

TBitmapWriter::TBitmapWriter(std::uint8_t* buffer, std::int32_t width, std::int64_t limit,
                             int whiteBit, std::int64_t pitch)
    : start_(buffer),
      width_(std::max<std::int32_t>(width, 0)),
      limit_(buffer != nullptr ? std::max<std::int64_t>(limit, 0) : 0),
      rowSize_((width_ + 7) / 8),
      pitch_(std::max(pitch, rowSize_)),
      whiteBit_(whiteBit != 0 ? 1 : 0),
      whiteRow_(kSentinels, static_cast<std::int32_t>(width_)) {
    previous_ = whiteRow_.data();
    // The lists must not start empty, because Grow doubles their size and twice nothing is still
    // no room.
    for (auto& list : storage_) list.resize(64);
    cursor_ = StartRow();
}

TBitmapWriter::TBitmapWriter(TPageChanges& rows, std::int32_t width, std::int64_t rowCount,
                             int whiteBit)
    : start_(nullptr),
      sink_(&rows),
      sinkFirstRow_(rows.Rows()),
      width_(std::max<std::int32_t>(width, 0)),
      rowSize_((width_ + 7) / 8),
      pitch_(rowSize_),
      whiteBit_(whiteBit != 0 ? 1 : 0),
      whiteRow_(kSentinels, static_cast<std::int32_t>(width_)) {
    sinkRows_ = rowSize_ > 0 ? std::max<std::int64_t>(rowCount, 0) : 0;
    // The limit counts the bytes the rows would take, though none are stored, so that HasRoom and
    // StartRow work as for a buffer: 3 rows of 10 pixels give 6, and offsets 0, 2 and 4 have room.
    limit_ = sinkRows_ * rowSize_;
    previous_ = whiteRow_.data();
    for (auto& list : storage_) list.resize(64);
    cursor_ = StartRow();
}

TBitmapWriter::TCursor TBitmapWriter::StartRow() {
    const std::int64_t room = limit_ - rowOffset_;
    // The limit may cut the last row: with 20 pixels (3 bytes) and a limit of 5, row 1 starts at
    // 3, has 2 bytes of room and stores 16 pixels.
    if (room >= rowSize_)
        storable_ = width_;
    else
        storable_ = room > 0 ? room * 8 : 0;
    std::vector<std::int32_t>& list = storage_[current_];
    capacity_ = list.data() + list.size();
    crossed_ = false;
    return {0, list.data(), whiteBit_, capacity_, width_};
}

std::int32_t* TBitmapWriter::Grow(std::int32_t* end) {
    std::vector<std::int32_t>& list = storage_[current_];
    // Resizing may move the list, so the end is carried over as an index; pointers taken before
    // the call are no longer valid.
    const std::size_t used = static_cast<std::size_t>(end - list.data());
    list.resize(list.size() * 2);
    capacity_ = list.data() + list.size();
    return list.data() + used;
}

TBitmapWriter::TCursor TBitmapWriter::EndRow(TCursor c) {
    if (width_ - c.Pos > 0) PutRun(c, width_ - c.Pos, 0);
    while (capacity_ - c.ChangesEnd < static_cast<std::ptrdiff_t>(kSentinels))
        c.ChangesEnd = Grow(c.ChangesEnd);
    // Fetched only after the loop above, which may have moved the list.
    const std::int32_t* changes = storage_[current_].data();
    previousCount_ = static_cast<std::size_t>(c.ChangesEnd - changes);
    for (std::size_t i = 0; i < kSentinels; ++i)
        *c.ChangesEnd++ = static_cast<std::int32_t>(width_);
    if (sink_ != nullptr && storable_ > 0)
        SinkRow(changes, changes + previousCount_);
    else if (storable_ > 0)
        PackChanges(whiteBit_, changes, changes + previousCount_, storable_, start_ + rowOffset_,
                    words_);
    // A row with nothing storable still becomes the reference row. The list it replaces is
    // overwritten by the row that starts now.
    previous_ = changes;
    current_ ^= 1;
    ++rowIndex_;
    rowOffset_ += pitch_;
    return StartRow();
}

void TBitmapWriter::WhitenRest() {
    if (sink_ != nullptr) {
        sink_->AddRows(1, sinkRows_ - rowIndex_);
        return;
    }
    // Without bytes in a row pitch_ can be 0 as well, and the loop below would never advance.
    if (rowSize_ == 0) return;
    for (std::int64_t offset = rowOffset_; offset < limit_; offset += pitch_) {
        const std::int64_t bytes = std::min(rowSize_, limit_ - offset);
        std::memset(start_ + offset, 0xFF, static_cast<std::size_t>(bytes));
        // Clears the bits after the last pixel: for width 10 the shift by 2 leaves 0xC0. A row cut
        // by the limit does not reach that byte and keeps 0xFF throughout.
        if (width_ % 8 != 0 && bytes == rowSize_)
            start_[offset + bytes - 1] = static_cast<std::uint8_t>(0xFF00 >> (width_ % 8));
    }
}

void TBitmapWriter::Crossing(std::int64_t pos, int lastBit, const std::int32_t* changesEnd,
                             int bit) {
    if (crossed_) return;
    const std::int32_t* begin = storage_[current_].data();
    crossed_ = true;
    crossBit_ = bit;
    // A run in the colour already being written extends that stretch, so its start is the last
    // change, or 0 if there is none. PutRun calls this before it moves the position.
    crossStart_ = bit != lastBit ? pos : changesEnd > begin ? changesEnd[-1] : 0;
}

TBitmapWriter::TCursor TBitmapWriter::FinishRow(TCursor c) {
    const std::int32_t* begin = storage_[current_].data();
    const int blackZeroBits = whiteBit_;
    if (crossed_ && crossBit_ != whiteBit_) {
        // The black run that crossed the end goes, with what came after
        // it; its change stays, as the start of a black run of no pixels.
        while (c.ChangesEnd > begin && c.ChangesEnd[-1] > crossStart_) --c.ChangesEnd;
        // With width 100, 90 white pixels and a black run of 20, the position goes back from 110
        // to 90. The white fill below then adds a second change at 90, so the row is all white
        // with the pair 90, 90.
        c.Pos = crossStart_;
        c.LastBit = crossBit_;
    }
    if (c.Pos < width_) {
        // A row without a run (an EOL, or the data's end, where it should
        // start) is white whatever the inversion, as rows no data reaches.
        const bool empty = c.Pos == 0 && c.ChangesEnd == begin;
        if (c.LastBit == whiteBit_ && !empty) PutRun(c, 0, blackZeroBits);
        PutRun(c, width_ - c.Pos, empty ? 0 : blackZeroBits ^ 1);
    }
    return EndRow(c);
}

TBitmapWriter::TCursor TBitmapWriter::FinishRowAtEOL(TCursor c, int zeroBits) {
    if (c.Pos >= width_) return FinishRow(c);
    const std::int32_t* begin = storage_[current_].data();
    const int bit = zeroBits == 0 ? 1 : 0;
    // Pixels of the current colour since its last change come from passes:
    // a run of that colour ends at an element, vertical and horizontal
    // modes end in the other colour.
    std::int64_t passed = 0;
    // Example with width 100: black ends at 30, a pass takes white to 45, then the EOL comes.
    // passed is 15 and rest 55, so white runs from 30 to 85 and black from 85 to 100. Both runs
    // together fill the row exactly and cannot cross its end.
    if (c.LastBit == bit) passed = c.Pos - (c.ChangesEnd > begin ? c.ChangesEnd[-1] : 0);
    const std::int64_t rest = width_ - c.Pos;
    c.Pos -= passed;
    PutRun(c, rest, zeroBits);
    PutRun(c, passed, zeroBits ^ 1);
    return FinishRow(c);
}

TBitmapWriter::TCursor TBitmapWriter::FailRow(TCursor c) {
    c.Pos = 0;
    c.ChangesEnd = storage_[current_].data();
    // On an inverted page this differs from the 1-bits written next, which records a change at 0
    // for the next row to refer to.
    c.LastBit = whiteBit_;
    crossed_ = false;
    PutRun(c, width_, 0);
    return EndRow(c);
}

void TBitmapWriter::CloseByte(TCursor& c) {
    const std::int64_t partial = c.Pos & 7;
    if (partial != 0 && c.Pos < c.Width) PutRun(c, std::min(8 - partial, c.Width - c.Pos), 1);
}

std::uint8_t* TBitmapWriter::ReferenceRow(std::int64_t index) {
    referenceRow_.assign(static_cast<std::size_t>(rowSize_), index < 0 ? 0xFF : 0x00);
    if (index < 0 || rowSize_ == 0) return referenceRow_.data();
    if (sink_ != nullptr) {
        // The sink may have held rows before this writer began: if it held 100, index 3 is its row
        // 103.
        if (index < rowIndex_ && sinkFirstRow_ + index < sink_->Rows())
            sink_->PackRow(sinkFirstRow_ + index, referenceRow_.data());
    } else if (limit_ > 0 && index <= (limit_ - 1) / pitch_) {
        // Row index starts below the limit; it is copied up to the limit.
        const std::int64_t offset = index * pitch_;
        // The division above bounds index before it is multiplied, so a huge index cannot overflow
        // the offset. Bytes cut off by the limit stay 0 from the assign.
        const std::int64_t bytes = std::min(rowSize_, limit_ - offset);
        std::memcpy(referenceRow_.data(), start_ + offset, static_cast<std::size_t>(bytes));
    }
    return referenceRow_.data();
}

void TBitmapWriter::SinkRow(const std::int32_t* begin, const std::int32_t* end) {
    // Mostly the changes are already so. The test goes over the whole row
    // without branching, so that it is done a few elements at a time.
    const std::size_t count = static_cast<std::size_t>(end - begin);
    int rising = 1;
    for (std::size_t i = 1; i < count; ++i) rising &= begin[i - 1] < begin[i] ? 1 : 0;
    // In a rising list the last element is the largest, so testing it alone shows that all lie
    // below the width.
    if (rising != 0 && (count == 0 || end[-1] < width_)) {
        sink_->AddRow(whiteBit_, begin, end);
        return;
    }
    // Two changes at one position flip nothing.
    pixelChanges_.clear();
    // With width 100 the changes 20, 50, 50, 70, 100 become 20, 70. Of three equal changes one
    // remains, since only pairs cancel.
    for (const std::int32_t* c = begin; c != end && *c < width_; ++c) {
        if (!pixelChanges_.empty() && pixelChanges_.back() == *c)
            pixelChanges_.pop_back();
        else
            pixelChanges_.push_back(*c);
    }
    sink_->AddRow(whiteBit_, pixelChanges_.data(), pixelChanges_.data() + pixelChanges_.size());
}

TScanlineExtractor::TScanlineExtractor(const std::uint8_t* buffer, std::int64_t bufferSize,
                                       std::int32_t width)
    : source_(buffer),
      remaining_(std::max<std::int64_t>(bufferSize, 0)),
      rowSize_((std::int64_t{std::max<std::int32_t>(width, 0)} + 7) / 8) {}

bool TScanlineExtractor::ExtractLine(std::uint8_t* scanline) {
    const std::int64_t n = std::clamp<std::int64_t>(remaining_, 0, rowSize_);
    if (n > 0) {
        std::memcpy(scanline, source_, static_cast<std::size_t>(n));
        source_ += n;
    }
    // Drops by a whole row even after a partial copy: 5 bytes in rows of 2 leave 3, 1 and -1, so
    // the third call answers true. With 4 bytes the second call does, together with the last full
    // row.
    remaining_ -= rowSize_;
    return remaining_ <= 0;
}

}  // namespace fax2gif
