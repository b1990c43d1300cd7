#pragma once
// Two-dimensional decoding: T.4 two-dimensional coding (Modified READ, an
// EOL and a tag bit before every row) and T.6 (Modified Modified READ, no
// EOLs). Rows are coded against the row above them, the reference row; the
// first row of a strip refers to an imaginary all-white row.

#include <cstddef>
#include <cstdint>

#include "fax/CustomDecoder.h"

class T2DDecoder : public TCustomDecoder {
public:
    using TCustomDecoder::TCustomDecoder;

    // b1: the first changing element on the reference row to the right of
    // a0 whose colour is opposite to the current colour, or the width when
    // there is none. a0Marker -1 puts a0 on the imaginary white pixel before
    // the row; otherwise a0 is the first pixel not yet decoded.
    std::int64_t FindB1(std::int64_t a0Marker);
    // b2: the first pixel after b1 on the reference row that has the current
    // colour, or the width.
    std::int64_t FindB2(std::int64_t b1);

protected:
    // The changing elements of the reference row (element k a change to
    // black for even k, to white for odd k), followed by sentinels equal to
    // the width. The cursor is the first element right of the last a0: a0
    // only moves right within a row, so the searches of a row together pass
    // over the elements once.
    struct TReference {
        const std::int32_t* Changes;
        std::size_t Cursor = 0;
    };

    // The state of the row being decoded.
    struct TRowState {
        std::int64_t Marker = -1;  // -1 while a0 is on the imaginary pixel before the row
        int Pending = 0;           // horizontal-mode runs still to read
        int Colour = 0;            // 0 white, 1 black
    };

    // The row above the cursor's current row. Valid until the row ends.
    static TReference Reference(const TBitmapWriter::TCursor& w) { return {w.Previous}; }

    // The index of b1 among the changing elements: the first element right
    // of a0 that changes to the colour opposite to the current one, or a
    // sentinel (b1 = width). a0 at or past the width also gives the width.
    static std::size_t FindB1Index(TReference& ref, const TBitmapWriter::TCursor& w,
                                   std::int64_t marker, int colour) {
        const std::int64_t a0 = marker == -1 ? -1 : w.Width - w.Remaining;
        if (a0 >= w.Width) return SentinelIndex(ref, w);
        // Mostly a step or two: taken without branches, the rest in a loop.
        ref.Cursor += ref.Changes[ref.Cursor] <= a0 ? 1 : 0;
        ref.Cursor += ref.Changes[ref.Cursor] <= a0 ? 1 : 0;
        while (ref.Changes[ref.Cursor] <= a0) ++ref.Cursor;
        // Even elements change to black: b1 of a white a0 has an even index.
        return ref.Cursor + ((ref.Cursor & 1) != static_cast<std::size_t>(colour) ? 1 : 0);
    }
    static std::size_t SentinelIndex(TReference& ref, const TBitmapWriter::TCursor& w) {
        while (ref.Changes[ref.Cursor] < w.Width) ++ref.Cursor;
        return ref.Cursor;
    }

    // A run code read in horizontal mode or in a one-dimensional row.
    static void ApplyRun(int code, TRowState& row, TBitmapWriter::TCursor& w, int invert) {
        const std::int64_t length = -code;
        w.PutRun(length, row.Colour ^ invert);
        if (length < 64) {  // terminating code
            row.Colour ^= 1;
            if (row.Pending > 0 && --row.Pending == 0) row.Marker = 0;
        }
    }

    // Pass, horizontal and vertical modes; the uncompressed-mode entry is
    // ignored.
    static void ApplyMode(int code, TRowState& row, TReference& ref, TBitmapWriter::TCursor& w,
                          int invert) {
        if (code >= fax::kVerticalL3 && code <= fax::kVerticalR3) {
            // Vertical mode: a1 lies within three pixels of b1.
            const std::int64_t b1 = ref.Changes[FindB1Index(ref, w, row.Marker, row.Colour)];
            const std::int64_t a0 = w.Width - w.Remaining;
            row.Marker = a0;
            w.PutRun(b1 + (code - fax::kVertical0) - a0, row.Colour ^ invert);
            row.Colour ^= 1;
        } else if (code == fax::kPass) {
            // Pass mode: a0 moves to b2, the element after b1, and keeps its
            // colour.
            const std::int64_t b2 = ref.Changes[FindB1Index(ref, w, row.Marker, row.Colour) + 1];
            const std::int64_t a0 = w.Width - w.Remaining;
            row.Marker = a0;
            w.PutRun(b2 - a0, row.Colour ^ invert);
        } else if (code == fax::kHorizontal) {
            // Horizontal mode: two runs follow as run codes, a0a1 and a1a2.
            row.Pending = 2;
        }
    }
};

class T2DT4Decoder : public T2DDecoder {
public:
    using T2DDecoder::T2DDecoder;

    // An invalid mode code ends the row and the next row starts with a full
    // search for an EOL; a bad code in a run position ends the row.
    void Decode(const std::uint8_t* data, std::uint8_t* dest, std::int64_t dataLength,
                std::int64_t destSize) override;
};

class TT6Decoder : public T2DDecoder {
public:
    using T2DDecoder::T2DDecoder;

    // A row ends once it holds its width and no horizontal run is pending.
    // An invalid mode code ends the row; bad codes in run positions are
    // skipped.
    void Decode(const std::uint8_t* data, std::uint8_t* dest, std::int64_t dataLength,
                std::int64_t destSize) override;
};
