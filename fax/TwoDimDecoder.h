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
    // The reference row as seen by the searches: 1 = white, 0 = black, with
    // its changing elements in order. A cursor makes the searches of one row,
    // whose positions only grow, cost no more than one pass over the row.
    struct TReference {
        const std::int32_t* Changes;  // positions p where pixel p differs from p - 1
        std::size_t Count;
        int FirstBit;
        std::int64_t Width;
        std::size_t Cursor = 0;

        // Number of changing elements at or before x.
        std::size_t Seek(std::int64_t x) {
            while (Cursor < Count && Changes[Cursor] <= x) ++Cursor;
            while (Cursor > 0 && Changes[Cursor - 1] > x) --Cursor;
            return Cursor;
        }
        int BitAt(std::int64_t x) { return FirstBit ^ static_cast<int>(Seek(x) & 1); }
        // The first pixel at or after from whose bit differs from bit, or the width.
        std::int64_t NextDiff(std::int64_t from, int bit) {
            if (from >= Width) return Width;
            if (from < 0) from = 0;
            const std::size_t i = Seek(from);
            if ((FirstBit ^ static_cast<int>(i & 1)) != bit) return from;
            return i < Count ? Changes[i] : Width;
        }
    };

    // The state of the row being decoded.
    struct TRowState {
        std::int64_t Marker = -1;  // -1 while a0 is on the imaginary pixel before the row
        int Pending = 0;           // horizontal-mode runs still to read
        int Colour = 0;            // 0 white, 1 black
    };

    // The row above the writer's current row; the imaginary white row for
    // the first row. Valid until the writer ends the row.
    TReference Reference() const;

    static std::int64_t FindB1(TReference& ref, const TBitmapWriter& w, std::int64_t marker,
                               int colour) {
        const std::int64_t width = w.Width();
        const int colourBit = colour == 0 ? 1 : 0;
        int startBit = 1;
        std::int64_t p;
        if (marker == -1) {
            p = ref.NextDiff(0, 1);
        } else {
            const std::int64_t a0 = width - w.Remaining();
            if (a0 >= width) return width;
            startBit = ref.BitAt(a0);
            p = ref.NextDiff(a0 + 1, startBit);
        }
        // That changing element has the current colour: b1 is the next one.
        if (startBit != colourBit) p = ref.NextDiff(p + 1, startBit ^ 1);
        return std::min(p, width);
    }

    static std::int64_t FindB2(TReference& ref, std::int64_t b1, int colour) {
        const int colourBit = colour == 0 ? 1 : 0;
        return std::min(ref.NextDiff(b1 + 1, colourBit ^ 1), ref.Width);
    }

    // A run code read in horizontal mode or in a one-dimensional row.
    static void ApplyRun(int code, TRowState& row, TBitmapWriter& w, int invert) {
        const std::int64_t length = -code;
        w.PutRun(length, row.Colour ^ invert);
        if (length < 64) {  // terminating code
            row.Colour ^= 1;
            if (row.Pending > 0 && --row.Pending == 0) row.Marker = 0;
        }
    }

    // Pass, horizontal and vertical modes; the uncompressed-mode entry is
    // ignored.
    static void ApplyMode(int code, TRowState& row, TReference& ref, TBitmapWriter& w, int invert) {
        if (code >= fax::kVerticalL3 && code <= fax::kVerticalR3) {
            // Vertical mode: a1 lies within three pixels of b1.
            const std::int64_t b1 = FindB1(ref, w, row.Marker, row.Colour);
            const std::int64_t a0 = w.Width() - w.Remaining();
            row.Marker = a0;
            w.PutRun(b1 + (code - fax::kVertical0) - a0, row.Colour ^ invert);
            row.Colour ^= 1;
        } else if (code == fax::kPass) {
            // Pass mode: a0 moves to b2 and keeps its colour.
            const std::int64_t b1 = FindB1(ref, w, row.Marker, row.Colour);
            const std::int64_t b2 = FindB2(ref, b1, row.Colour);
            const std::int64_t a0 = w.Width() - w.Remaining();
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
