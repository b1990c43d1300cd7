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
// ends, a machine word at a time, from those changing elements.
//
// The writer's state is a plain value, TBitmapWriter::TCursor, that the
// decoders copy into a local for the length of their row loop, so that it
// stays in registers while pixels are stored; the writer itself owns the
// storage of the changing-element lists.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class TBitmapWriter {
public:
    // Writes into buffer; rows are started only while fewer than limit bytes
    // have been written, and no byte at or past limit is ever touched. Each
    // ended row is stored whole; bytes of rows never ended stay as they were.
    // whiteBit is the bit value of white pixels (0 when the decoder inverts),
    // by which the changing elements of the rows are found.
    TBitmapWriter(std::uint8_t* buffer, std::int32_t width, std::int64_t limit, int whiteBit = 1);
    TBitmapWriter(const TBitmapWriter&) = delete;
    TBitmapWriter& operator=(const TBitmapWriter&) = delete;

    static constexpr std::size_t kSentinels = 3;

    struct TList {
        std::int32_t* Begin;
        std::int32_t* End;
    };

    struct TCursor {
        // Fixed for the writer's life.
        TBitmapWriter* Owner;
        std::uint8_t* Start;
        std::int64_t Width;  // pixels per row, 0 or more
        std::int64_t Limit;  // bytes of the buffer that may be written
        std::int64_t RowSize;
        int WhiteBit;
        // The current row.
        std::int64_t RowIndex = 0;
        std::int64_t RowOffset = 0;  // RowIndex * RowSize
        std::int64_t Storable = 0;   // pixels of this row that lie below Limit
        std::int64_t X = 0;          // next pixel: Width - max(Remaining, 0)
        std::int64_t Remaining = 0;
        int LastBit = 1;  // bit value of the pixel before X (white before the row)
        // Changing elements of the current row, and of the row above it
        // followed by kSentinels entries equal to the width.
        std::int32_t* Changes = nullptr;
        std::int32_t* ChangesEnd = nullptr;
        std::int32_t* ChangesCapacity = nullptr;
        const std::int32_t* Previous = nullptr;
        std::size_t PreviousCount = 0;
        int Storage = 0;  // which of the owner's lists holds the current row

        // Writes a run of length pixels (nothing for a negative length) and
        // answers the pixels the row still misses. A run longer than the
        // whole row counts as the rest of the row; otherwise the count drops
        // by the length and goes negative when the row receives too many
        // pixels. Pixels past the row's end are never stored.
        [[gnu::always_inline]] std::int64_t PutRun(std::int64_t length, int zeroBits) {
            if (length < 0) return Remaining;
            const std::int64_t from = X;
            if (length > Width)
                Remaining = 0;
            else
                Remaining = std::max(Remaining - length, kLowestRemaining);
            X = Width - std::max<std::int64_t>(Remaining, 0);
            // A changing element where the run's bit value differs from the
            // pixel before it; written always, kept only then.
            const int bit = zeroBits == 0 ? 1 : 0;
            const bool change = X > from && bit != LastBit;
            if (ChangesEnd == ChangesCapacity) Grow();
            *ChangesEnd = static_cast<std::int32_t>(from);
            ChangesEnd += change ? 1 : 0;
            LastBit = X > from ? bit : LastBit;
            return Remaining;
        }

        // Sets what the row still misses to 1-bits and starts the next row
        // at its own offset.
        void EndRow() {
            if (Remaining > 0) PutRun(Remaining, 0);
            if (Storable > 0) Owner->StoreRow(Changes, ChangesEnd, RowOffset, Storable);
            if (ChangesCapacity - ChangesEnd < static_cast<std::ptrdiff_t>(kSentinels)) Grow();
            for (std::size_t i = 0; i < kSentinels; ++i)
                *ChangesEnd++ = static_cast<std::int32_t>(Width);
            Previous = Changes;
            PreviousCount = static_cast<std::size_t>(ChangesEnd - Changes) - kSentinels;
            Storage ^= 1;
            const TList list = Owner->List(Storage);
            Changes = list.Begin;
            ChangesCapacity = list.End;
            ++RowIndex;
            RowOffset += RowSize;
            StartRow();
        }

        bool HasRoom() const { return RowOffset < Limit; }

        // The owner is called with values only, so that a cursor held in a
        // local never has its address taken.
        void Grow() {
            const std::size_t used = static_cast<std::size_t>(ChangesEnd - Changes);
            const TList list = Owner->Grow(Storage);
            Changes = list.Begin;
            ChangesEnd = Changes + used;
            ChangesCapacity = list.End;
        }

        void StartRow() {
            X = 0;
            Remaining = Width;
            LastBit = WhiteBit;
            ChangesEnd = Changes;
            const std::int64_t room = Limit - RowOffset;
            if (room >= RowSize)
                Storable = Width;
            else
                Storable = room > 0 ? room * 8 : 0;
        }
    };

    std::int64_t PutRun(std::int64_t length, int zeroBits) {
        return cursor_.PutRun(length, zeroBits);
    }
    void EndRow() { cursor_.EndRow(); }

    std::int64_t RowIndex() const { return cursor_.RowIndex; }
    std::int64_t Remaining() const { return cursor_.Remaining; }
    bool HasRoom() const { return cursor_.HasRoom(); }
    std::int32_t Width() const { return static_cast<std::int32_t>(cursor_.Width); }
    std::int64_t RowSize() const { return cursor_.RowSize; }

    // The changing elements of the row before the current one, in order:
    // the pixels whose colour differs from that of the pixel before them,
    // with an imaginary white pixel before the row. So element k is a change
    // to black for even k and to white for odd k. Before the first row ends
    // the row above is the imaginary all-white row, without elements.
    std::span<const std::int32_t> PreviousChanges() const {
        return {cursor_.Previous, cursor_.PreviousCount};
    }
    // The same elements followed by kSentinels entries equal to the width.
    const std::int32_t* PreviousChangesWithSentinels() const { return cursor_.Previous; }

    // The state, for a decoder's row loop to work on a copy of it.
    const TCursor& Cursor() const { return cursor_; }
    void SetCursor(const TCursor& cursor) { cursor_ = cursor; }

private:
    // Runs of a row count no lower than this, far below any real row, so
    // that the arithmetic on positions never overflows.
    static constexpr std::int64_t kLowestRemaining = -(std::int64_t{1} << 40);

    // A list of changing elements, doubled in size by Grow; its contents
    // are kept.
    TList List(int storage);
    TList Grow(int storage);
    // Stores the first `pixels` pixels of the row at offset from its
    // changing elements [begin, end).
    void StoreRow(const std::int32_t* begin, const std::int32_t* end, std::int64_t offset,
                  std::int64_t pixels);

    std::vector<std::int32_t> storage_[2];
    std::vector<std::int32_t> whiteRow_;  // the imaginary row above the first
    std::vector<std::uint64_t> words_;    // one row being stored, 64 pixels a word
    TCursor cursor_;
};

// Copies the packed rows of a decoded buffer, one by one, into scanlines.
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
