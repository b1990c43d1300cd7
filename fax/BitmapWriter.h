#pragma once
// The run writer: packs runs of pixels into rows of a destination buffer and
// keeps, for two-dimensional decoding, the changing elements of the row
// before the current one.
//
// Packed rows: each row takes (width + 7) / 8 bytes and row k starts at k
// times that; the leftmost pixel is the most significant bit. A run written
// with bit value 0 gives 1-bits, a run with bit value 1 gives 0-bits.
//
// Runs only record where the bit value changes; the row is stored when it
// ends, a machine word at a time, from those changing elements. They are
// kept as decoded, zero-length runs included, since the next row's codes
// refer to them so; the rows handed on as changing elements drop the
// zero-length pairs, as pixels show no change there.
//
// What changes with every run is a small plain value, TBitmapWriter::TCursor,
// that the decoders keep in a local for the length of their row loop and
// hand to the writer by value, so that it stays in registers while runs are
// written; the writer keeps the rest, with the storage of the
// changing-element lists.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/PageChanges.h"

namespace fax2gif {

class TBitmapWriter {
public:
    // Writes into buffer; rows are started only while fewer than limit bytes
    // have been written, and no byte at or past limit is ever touched. Each
    // ended row is stored whole; bytes of rows never ended stay as they were.
    // whiteBit is the bit value of white pixels (0 when the decoder inverts),
    // by which the changing elements of the rows are found. Row k starts at
    // k times pitch, by default the row size (rows without gaps); a larger
    // pitch leaves the bytes between rows alone.
    TBitmapWriter(std::uint8_t* buffer, std::int32_t width, std::int64_t limit, int whiteBit = 1,
                  std::int64_t pitch = 0);
    // The same rows, each handed to rows as its changing elements instead of
    // being stored: rowCount rows at most.
    TBitmapWriter(TPageChanges& rows, std::int32_t width, std::int64_t rowCount, int whiteBit);
    TBitmapWriter(const TBitmapWriter&) = delete;
    TBitmapWriter& operator=(const TBitmapWriter&) = delete;

    static constexpr std::size_t kSentinels = 4;

    // What changes with every run of the current row, with the bounds that
    // every run is checked against, so that a decoder's loop keeps them all
    // in registers. Everything else stays in the writer.
    struct TCursor {
        // Pixels the row has received: the width minus the pixels it still
        // misses, beyond the width once it has received too many.
        std::int64_t Pos = 0;
        // After the changing elements of the row so far.
        std::int32_t* ChangesEnd = nullptr;
        int LastBit = 1;  // bit value of the last pixel written (white before the row)
        // End of the room for changing elements of the row.
        const std::int32_t* Capacity = nullptr;
        std::int64_t Width = 0;  // the writer's width
    };

    // PutRun for a run that fits in what the row still misses (a length
    // from 0 to Remaining) and room for a changing element.
    [[gnu::always_inline]] static void PutFittingRun(TCursor& c, std::int64_t length,
                                                     int zeroBits) {
        // A changing element where the run's bit value differs from the run
        // before it, also for a run of no pixels: a zero-length run gives
        // two elements at one position, as the coder meant them. Written
        // always, kept only then.
        const int change = (zeroBits == 0 ? 1 : 0) ^ c.LastBit;
        *c.ChangesEnd = static_cast<std::int32_t>(c.Pos);
        c.ChangesEnd += change;
        c.LastBit ^= change;
        c.Pos += length;
    }
    // Writes a run of length pixels at the cursor (nothing for a negative
    // length). A run longer than the whole row counts as the rest of the
    // row; otherwise the pixels still missing drop by the length and go
    // negative when the row receives too many. Pixels past the row's end
    // are never stored.
    [[gnu::always_inline]] void PutRun(TCursor& c, std::int64_t length, int zeroBits) {
        const int bit = zeroBits == 0 ? 1 : 0;
        if (c.ChangesEnd == c.Capacity) [[unlikely]] {
            c.ChangesEnd = Grow(c.ChangesEnd);
            c.Capacity = capacity_;
        }
        const std::int64_t width = c.Width;
        // Mostly the run fits in what the row still misses.
        if (length >= 0 && length <= width - c.Pos) [[likely]] {
            PutFittingRun(c, length, zeroBits);
        } else if (length >= 0) {
            // A run past the row's end, or a row already full.
            if (c.Pos < width) Crossing(c.Pos, c.LastBit, c.ChangesEnd, bit);
            const std::int64_t from = std::min(c.Pos, width);
            const std::int64_t remaining =
                length > width ? 0 : std::max(width - c.Pos - length, kLowestRemaining);
            c.Pos = width - remaining;
            if (std::min(c.Pos, width) > from) {
                *c.ChangesEnd = static_cast<std::int32_t>(from);
                c.ChangesEnd += bit != c.LastBit ? 1 : 0;
                c.LastBit = bit;
            }
        }
    }
    // Sets what the row still misses to 1-bits, stores the row and starts
    // the next one at its own offset.
    TCursor EndRow(TCursor c);
    // Ends a row as the decoders finish it, as libtiff finishes it, so that
    // damaged rows give libtiff's pixels: a black run that crosses the
    // row's end is dropped whole, and a row short of its width is made up
    // with white of the coding (black on an inverted page; a row without
    // any run stays white, as rows no data reaches). After a white run a
    // black run of no pixels comes first, so that the next row refers to
    // the pair, as libtiff's rows do. Then EndRow.
    TCursor FinishRow(TCursor c);
    // Finishes a short row of two-dimensional coding at an EOL (or the end
    // of the data) where a mode code was due, as libtiff does: the
    // rest of the row takes the current colour (bit value zeroBits, as for
    // PutRun). Passes since the last run of the other colour are not yet
    // runs there: the row gets the rest's length in the current colour
    // first, then the passed pixels in the other colour, up to the width.
    TCursor FinishRowAtEOL(TCursor c, int zeroBits);
    // A row that fails: white whatever it held (1-bits, whatever the
    // inversion), as rows that no data reaches. Then EndRow.
    TCursor FailRow(TCursor c);

    // Makes the rows from the current one on white (1-bits, whatever the
    // inversion; the bits after the last pixel 0), as rows are where a page
    // has no strip at all: the rest of the buffer's rows below the limit,
    // or the rest of the rowCount rows handed to the page's changes.
    void WhitenRest();

    // The pixels the row still misses.
    std::int64_t Remaining(const TCursor& c) const { return width_ - c.Pos; }
    bool HasRoom() const { return rowOffset_ < limit_; }
    std::int64_t RowIndex() const { return rowIndex_; }
    std::int32_t Width() const { return static_cast<std::int32_t>(width_); }
    std::int64_t RowSize() const { return rowSize_; }
    std::int64_t Pitch() const { return pitch_; }

    // The changing elements of the row before the current one as decoded,
    // in order: the starts of the runs whose bit value differs from that of
    // the run before them, with an imaginary white pixel before the row. A
    // run of no pixels between two others gives two equal elements, and one
    // at the row's end an element equal to the width. Element k is a change
    // to black for even k and to white for odd k. Before the first row ends
    // the row above is the imaginary all-white row, without elements.
    std::span<const std::int32_t> PreviousChanges() const { return {previous_, previousCount_}; }
    // The same elements followed by kSentinels entries equal to the width.
    const std::int32_t* PreviousChangesWithSentinels() const { return previous_; }

    // Moves the row's position past a partly written byte: to the end of
    // that byte, but not past the row's end. The pixels passed over are
    // 0-bits, as a run of bit value 1 leaves them, and count as received.
    // Nothing changes at a byte boundary or once the row has all its pixels.
    void CloseByte(TCursor& c);

    // A copy of row index of the output, in a block of one row size that
    // the writer owns: the caller may change it without touching the
    // output. Valid until the next call. For an index below 0 every byte is
    // 0xFF, a white row. Otherwise the copy holds the bytes the output holds
    // for that row: from the destination as far as it lies below the limit,
    // or the row as handed on to the row sink; 0 where there is none.
    std::uint8_t* ReferenceRow(std::int64_t index);

    // The state of the current row, for a decoder's row loop to keep in a
    // local, and the same operations on the writer's own copy of it.
    // PutRun answers the pixels the row still misses after the run.
    const TCursor& Cursor() const { return cursor_; }
    void SetCursor(const TCursor& cursor) { cursor_ = cursor; }
    std::int64_t PutRun(std::int64_t length, int zeroBits) {
        PutRun(cursor_, length, zeroBits);
        return Remaining(cursor_);
    }
    void CloseByte() { CloseByte(cursor_); }
    void EndRow() { cursor_ = EndRow(cursor_); }
    std::int64_t Remaining() const { return Remaining(cursor_); }

private:
    // Runs of a row count no lower than this, far below any real row, so
    // that the arithmetic on positions never overflows.
    static constexpr std::int64_t kLowestRemaining = -(std::int64_t{1} << 40);

    // Notes a run of bit value bit from the cursor past the row's end: its
    // bit, and where that bit's stretch starts, for FinishRow. Takes the
    // cursor's fields by value, so that a decoder's cursor can stay in
    // registers.
    void Crossing(std::int64_t pos, int lastBit, const std::int32_t* changesEnd, int bit);
    // Doubles the list of the current row's changing elements; answers
    // where its end is now.
    std::int32_t* Grow(std::int32_t* end);
    // The cursor at the start of the current row.
    TCursor StartRow();
    // Hands the row's changes to the sink as pixels show them: increasing
    // and below the width.
    void SinkRow(const std::int32_t* begin, const std::int32_t* end);

    std::uint8_t* start_;
    TPageChanges* sink_ = nullptr;   // takes the rows instead of start_
    std::int64_t sinkFirstRow_ = 0;  // the sink's row that this writer's row 0 became
    std::int64_t sinkRows_ = 0;      // rows the sink takes from this writer
    std::int64_t width_;             // pixels per row, 0 or more
    std::int64_t limit_;             // bytes of the buffer that may be written
    std::int64_t rowSize_;
    std::int64_t pitch_;  // rowSize_ or more
    int whiteBit_;
    std::int64_t rowIndex_ = 0;
    std::int64_t rowOffset_ = 0;  // rowIndex_ * pitch_
    std::int64_t storable_ = 0;   // pixels of this row that lie below limit_
    // Changing elements of the current row (in storage_[current_]) and of
    // the row above it, followed by kSentinels entries equal to the width.
    int current_ = 0;
    const std::int32_t* previous_ = nullptr;
    std::size_t previousCount_ = 0;
    std::vector<std::int32_t> storage_[2];
    const std::int32_t* capacity_ = nullptr;  // end of storage_[current_]
    std::vector<std::int32_t> whiteRow_;      // the imaginary row above the first
    std::vector<std::uint64_t> words_;        // PackChanges's room for the row being stored
    std::vector<std::int32_t> pixelChanges_;  // one row for the sink, zero-length pairs dropped
    std::vector<std::uint8_t> referenceRow_;  // ReferenceRow's copy
    // A run of the current row went from inside it past its end: its bit
    // value and the start of that value's stretch.
    bool crossed_ = false;
    int crossBit_ = 0;
    std::int64_t crossStart_ = 0;
    TCursor cursor_;
};

// Copies the packed rows of a decoded buffer, one by one, into scanlines.
// It exists because the design asks for the page to be copied into the
// bitmap row by row through it (the page decoding writes rows in place).
class TScanlineExtractor {
public:
    TScanlineExtractor(const std::uint8_t* buffer, std::int64_t bufferSize, std::int32_t width);

    // Copies the next row into scanline (as much of it as the buffer still
    // holds) and answers true once the buffer is used up.
    bool ExtractLine(std::uint8_t* scanline);

private:
    const std::uint8_t* source_;
    std::int64_t remaining_;
    std::int64_t rowSize_;
};

}  // namespace fax2gif
