#pragma once
// Two-dimensional decoding: T.4 two-dimensional coding (Modified READ, an
// EOL and a tag bit before every row, T.4 §4.2.2) and T.6 (Modified
// Modified READ, no EOLs; its rows are coded as T.4's, T.6 §2.2). Rows are
// coded against the row above them, the reference row; the first row of a
// strip refers to an imaginary all-white row.
//
// The changing elements (T.4 §4.2.1.3.1), on a white a0 ('x' black):
//
//                        b1      b2
//   reference row  . . . x x x x . . . .
//   coding row     x . . . . x x x x . .
//                    a0      a1      a2
//
//   a0  where the coding row is decoded up to: the imaginary white pixel
//       before the row at its start, then where the last mode left it
//   a1  the next changing element right of a0 on the coding row; a2 the
//       one after it
//   b1  the first changing element of the reference row right of a0 and
//       of the colour opposite to a0's; b2 the one after it
//
// Each mode code (T.4 §4.2.1.3.2, table 4) moves a0 on:
//   pass        b2 lies left of a1: a0 moves to b2 and keeps its colour
//   vertical    a1 lies within 3 pixels of b1: a0 moves to a1, colour changes
//   horizontal  a0a1 and a1a2 follow as run codes: a0 moves to a2
// A changing element past the row's last pixel is imagined where none is
// left (T.4 §4.2.1.3.4): the sentinels, equal to the width, below.

#include <cstddef>
#include <cstdint>

#include "fax/CustomDecoder.h"

namespace fax2gif {

class T2DDecoder : public TCustomDecoder {
public:
    using TCustomDecoder::TCustomDecoder;

protected:
    // The changing elements of the reference row as decoded (element k a
    // change to black for even k, to white for odd k; a zero-length run
    // gives two equal elements), followed by sentinels equal to the width. The cursor is the first
    // element right of the last a0: a0 only moves right within a row, so the searches of a row
    // together pass over the elements once.
    struct TReference {
        const std::int32_t* Changes;
        std::size_t Cursor = 0;
    };

    // The state of the row being decoded.
    struct TRowState {
        bool Started = false;  // false while a0 is on the imaginary pixel before the row
        // false until a vertical or horizontal mode gives the row a run:
        // until then b1 follows the passes (see FindB1Index)
        bool Committed = false;
        int Colour = 0;  // 0 white, 1 black
    };

    // The row above the current one. Valid until the row ends.
    static TReference Reference(const TBitmapWriter& out) {
        return {out.PreviousChangesWithSentinels()};
    }

    // The index of b1 among the changing elements: the first element right
    // of a0 that changes to the colour opposite to the current one, or a
    // sentinel (b1 = width). a0 is the first pixel not yet decoded, or the
    // imaginary white pixel before the row until the row has started; a0 at
    // or past the width also gives the width.
    // Rows that end at the width (T.6) never search from a0 past it:
    // kPastWidth false leaves out the test.
    // While the row has only passes (committed false), b1 is the element
    // after the last pass's b2, unsearched, as libtiff walks the reference
    // row, so that damaged rows give libtiff's pixels: it differs from the
    // search only where that element is a0 itself, a reference run of no
    // pixels right after b2.
    template <bool kPastWidth = true>
    static std::size_t FindB1Index(TReference& ref, std::int64_t width, std::int64_t pos,
                                   bool started, int colour, bool committed = true) {
        const std::int64_t a0 = started ? pos : -1;
        if (kPastWidth && a0 >= width) [[unlikely]]
            return SentinelIndex(ref, width);
        if (!committed) return ref.Cursor;
        // b1 is the first element right of a0 with the parity of the colour
        // (even elements change to black, the colour b1 has for a white
        // a0); the elements before the cursor lie at or left of a0. Mostly
        // it is the first candidate, the next reference change. The
        // sentinels end the search.
        std::size_t j = ref.Cursor + ((ref.Cursor & 1) ^ static_cast<std::size_t>(colour));
        while (ref.Changes[j] <= a0) j += 2;
        // Now the elements before j - 1 lie at or left of a0.
        if (j > ref.Cursor) ref.Cursor = j - 1;
        return j;
    }
    // Moves the cursor to the first candidate that FindB1Index takes for
    // the colour: the searches from it stay the same.
    static void AlignCursor(TReference& ref, int colour) {
        ref.Cursor += (ref.Cursor & 1) ^ static_cast<std::size_t>(colour);
    }
    // b2 is the element after b1, also when it lies at b1 (a run of no
    // pixels there); after the last element the sentinels give the width.
    static std::size_t B2Index(std::size_t b1) { return b1 + 1; }
    static std::size_t SentinelIndex(TReference& ref, std::int64_t width) {
        while (ref.Changes[ref.Cursor] < width) ++ref.Cursor;
        return ref.Cursor;
    }

    // How a row ended: at its width, at an EOL where a mode code was due,
    // at a bad code or an unfinished horizontal mode, or with the data (the
    // T.4 loop, which counts the data's end); Open while it goes on.
    enum class TRowEnd { Open, Width, EOL, BadCode, DataEnd };

    static bool IsVertical(int code) {
        return code >= fax::kVerticalL3 && code <= fax::kVerticalR3;
    }

    // Vertical mode (T.4 §4.2.1.3.2 b): a1 lies within three pixels of b1,
    // and a0 moves to it; width is the writer's. kCommitted: the row has a run of its own and a0
    // lies before the width (the row loops after a row's first run), which leaves out those tests;
    // there the code may also be a pass, which writes the current colour up to b2 and keeps it, so
    // that the two most frequent modes take one route without a branch between them. kAligned
    // (committed only): the cursor is the first candidate for b1, of the current colour's parity
    // (see AlignCursor), and is left so; the search then does not wait for the colour.
    template <bool kPastWidth = true, bool kCommitted = false, bool kAligned = false>
    [[gnu::always_inline]] static void ApplyVertical(int code, std::int64_t width, TRowState& row,
                                                     TReference& ref, TBitmapWriter& out,
                                                     TBitmapWriter::TCursor& w, int invert) {
        static_assert(kCommitted || !kAligned);
        const std::int64_t a0 = w.Pos;
        constexpr bool kSearchPastWidth = kPastWidth && !kCommitted;
        std::size_t b1;
        if constexpr (kAligned) {
            b1 = ref.Cursor;
            while (ref.Changes[b1] <= a0) b1 += 2;
        } else {
            b1 = FindB1Index<kSearchPastWidth>(ref, width, a0, kCommitted || row.Started,
                                               row.Colour, kCommitted || row.Committed);
        }
        const std::size_t pass = kCommitted && code == fax::kPass ? 1 : 0;
        if constexpr (kAligned) {
            // The next colour's first candidate: after a pass b1 itself,
            // after a vertical code the element before b1 (where that lies
            // at or left of a0 the search passes over it), or element 1
            // when b1 is the first element.
            ref.Cursor = b1 + pass == 0 ? 1 : b1 + pass - 1;
        }
        const std::int64_t offset = pass != 0 ? 0 : code - fax::kVertical0;
        const std::int64_t length = ref.Changes[b1 + pass] + offset - a0;
        const int zeroBits = row.Colour ^ invert;
        if constexpr (!kCommitted) row.Started = row.Committed = true;
        row.Colour ^= static_cast<int>(pass ^ 1);
        // With a0 before the width the run fits when its length is from 0
        // to the pixels the row still misses: one unsigned comparison.
        if (kCommitted && w.ChangesEnd != w.Capacity &&
            static_cast<std::uint64_t>(length) <= static_cast<std::uint64_t>(width - a0)) [[likely]]
            TBitmapWriter::PutFittingRun(w, length, zeroBits);
        else
            out.PutRun(w, length, zeroBits);
    }

    // Pass mode (T.4 §4.2.1.3.2 a): a0 moves to b2, the element after b1,
    // and keeps its colour.
    static void ApplyPass(TRowState& row, TReference& ref, TBitmapWriter& out,
                          TBitmapWriter::TCursor& w, int invert) {
        const std::int64_t width = out.Width();
        const std::size_t b1 =
            FindB1Index(ref, width, w.Pos, row.Started, row.Colour, row.Committed);
        const std::int64_t b2 = ref.Changes[B2Index(b1)];
        // Before the row's first run the next b1 is the element after b2
        // (b2 at the width ends the row).
        if (!row.Committed && b2 < width) ref.Cursor = b1 + 2;
        row.Started = true;
        out.PutRun(w, b2 - w.Pos, row.Colour ^ invert);
    }

    // One mode code (T.4 §4.2.1.3.2); answers how the row ends. Rows, the
    // loop's policy, says how run codes are read and what ends a row in
    // them: kPastWidth (whether a0 may lie at the width when the code is
    // read), kLoopAlignsCursor (the loop aligns the cursor itself once the
    // row has a run), ReadRun<kOrder>(r, colour), EndsRow(special code in a
    // run position) and InvalidMode().
    template <class Rows, int kOrder, int kInvert>
    [[gnu::always_inline]] static TRowEnd ApplyMode(int code, fax::TBitReader& r, TRowState& row,
                                                    TReference& ref, TBitmapWriter& out,
                                                    TBitmapWriter::TCursor& w, Rows& rows) {
        const std::int64_t width = out.Width();
        // The loops take most vertical and pass codes apart: horizontal
        // mode comes first. Once the row has a run, vertical and pass codes
        // take one route, and the cursor stays on the first candidate for
        // b1. The passes before the row's first run keep it on the colour's
        // candidates, and so does horizontal mode; a vertical code changes
        // the colour.
        if (code == fax::kHorizontal) {
            return HorizontalRuns<Rows, kOrder, kInvert>(r, row, out, w, rows);
        } else if (row.Committed && fax::IsVerticalOrPass(code)) {
            ApplyVertical<Rows::kPastWidth, true, true>(code, width, row, ref, out, w, kInvert);
        } else if (IsVertical(code)) {
            ApplyVertical<Rows::kPastWidth>(code, width, row, ref, out, w, kInvert);
            if constexpr (!Rows::kLoopAlignsCursor) AlignCursor(ref, row.Colour);
        } else if (code == fax::kPass) {
            ApplyPass(row, ref, out, w, kInvert);
        } else if (code == fax::kInvalidCode) {
            rows.InvalidMode();
            return TRowEnd::BadCode;
        } else if (code == fax::kEOL) {
            return TRowEnd::EOL;
        }
        // The entry into uncompressed mode, an optional extension, is
        // passed over: its bits are read as codes again.
        return TRowEnd::Open;
    }

    // Horizontal mode: the runs a0a1 and a1a2 follow as run codes of the
    // current colour and then the other (T.4 §4.2.1.3.2 c). Open, or BadCode
    // when the row ends in them.
    template <class Rows, int kOrder, int kInvert>
    [[gnu::always_inline]] static TRowEnd HorizontalRuns(fax::TBitReader& r, TRowState& row,
                                                         TBitmapWriter& out,
                                                         TBitmapWriter::TCursor& w, Rows& rows) {
        // Mostly both in one lookup, far from the data's end.
        if (!TakeRunPair<kOrder, kInvert, true>(r, w, row.Colour)) {
            for (int pending = 2; pending > 0;) {
                const int run = rows.template ReadRun<kOrder>(r, row.Colour);
                if (run <= 0) {
                    if (ApplyRun(run, row.Colour, out, w, kInvert)) --pending;
                } else if (rows.EndsRow(run)) {
                    return TRowEnd::BadCode;
                }
                if (pending > 0 && r.FillerTaken()) return TRowEnd::BadCode;
            }
        }
        row.Started = row.Committed = true;
        return TRowEnd::Open;
    }
};

class T2DT4Decoder : public T2DDecoder {
public:
    using T2DDecoder::T2DDecoder;

protected:
    // An invalid mode code ends the row and the next row starts with a full
    // search for an EOL; a bad code in a run position ends the row.
    void DecodeStrip(TBitmapWriter& out) override;

private:
    // libtiff takes codes through a window of bits (7 for a mode code, 12
    // for a white and 13 for a black run code) that it fills with zeros
    // past the end of the data, and runs out of data only when a code
    // wants bits and none are left, zeros included. TDataEnd counts those
    // bits over the codes at the end of the data, so that a row the data
    // leaves unfinished ends as libtiff ends it, libtiff being the judge of
    // real files: its next mode code is an EOL of zeros, and the row
    // survives only when a bit is left after it.
    struct TDataEnd {
        bool Padded = false;      // a window has gone past the data
        std::int64_t Window = 0;  // bits left in it, zeros included
        bool Failed = false;      // a code found no bit at all
        // A code of `length` bits, read with `left` data bits before it
        // through a window of `window` bits.
        void Note(std::int64_t left, int window, std::int64_t length);
        // The same for a code read with `left` bits before it, which only
        // counts within the last 64 bits.
        void NoteNearEnd(std::int64_t left, int window, const fax::TBitReader& r) {
            if (left < 64) Note(left, window, left - r.DataBitsLeft());
        }
        // Whether the row survives; eolRead: its last code was the EOL.
        bool RowSurvives(bool eolRead) const;
    };

    // The policy of the T.4 loop for the shared mode steps: an EOL in a run
    // position adds to the EOL count (the row ends on its first zeros, the
    // rest is skipped before the next row), every special code there ends
    // the row, an invalid mode code makes the next row search for an EOL,
    // and run codes near the data's end are counted.
    struct TT4Rows {
        static constexpr bool kPastWidth = true;
        static constexpr bool kLoopAlignsCursor = false;
        int& EolCount;
        TDataEnd& DataEnd;
        template <int kOrder>
        [[gnu::always_inline]] int ReadRun(fax::TBitReader& r, int colour) {
            const std::int64_t left = r.DataBitsLeft();
            const int code = ReadRunCode<kOrder>(r, colour);
            DataEnd.NoteNearEnd(left, colour == 0 ? 12 : 13, r);
            if (code == fax::kEOL) ++EolCount;
            return code;
        }
        static bool EndsRow(int) { return true; }
        void InvalidMode() { EolCount = 0; }
    };

    // The rows of the started input, for the reader's bit order and the
    // inversion.
    // Steps forced inline: the decoding benchmark runs 1-4 % slower without.
    template <int kOrder, int kInvert>
    void DecodeStripRows(TBitmapWriter& out);
    // The modes of a row whose tag bit says two-dimensional coding, up to
    // the code that ends it or the row's width.
    template <int kOrder, int kInvert>
    [[gnu::always_inline]] static TRowEnd TwoDimensionalRow(fax::TBitReader& r, TRowState& row,
                                                            TBitmapWriter& out,
                                                            TBitmapWriter::TCursor& w,
                                                            TT4Rows& rows);
    // The runs of a row whose tag bit says one-dimensional coding, up to
    // the code that ends it.
    template <int kOrder, int kInvert>
    [[gnu::always_inline]] static void OneDimensionalRow(fax::TBitReader& r, TRowState& row,
                                                         TBitmapWriter& out,
                                                         TBitmapWriter::TCursor& w, int& eolCount);
};

class TT6Decoder : public T2DDecoder {
public:
    using T2DDecoder::T2DDecoder;

protected:
    // A row ends once it holds its width and no horizontal run is pending.
    // An invalid mode code ends the row; bad codes in run positions are
    // skipped.
    void DecodeStrip(TBitmapWriter& out) override;

private:
    // The policy of the T.6 loop for the shared mode steps: T.6 rows have
    // no EOLs, so an EOL in a run position ends the row; the other special
    // codes there are skipped.
    struct TT6Rows {
        static constexpr bool kPastWidth = false;
        static constexpr bool kLoopAlignsCursor = true;
        template <int kOrder>
        [[gnu::always_inline]] static int ReadRun(fax::TBitReader& r, int colour) {
            return ReadRunCode<kOrder>(r, colour);
        }
        static bool EndsRow(int code) { return code == fax::kEOL; }
        static void InvalidMode() {}
    };

    // The rows of the started input, for the reader's bit order and the
    // inversion.
    template <int kOrder, int kInvert>
    void DecodeStripRows(TBitmapWriter& out);
    // Finishes a row that ended as `end` says, its last mode code `last`,
    // the current colour's bit value zeroBits; false when the strip's
    // decoding ends with it.
    [[gnu::always_inline]] static bool FinishRow(fax::TBitReader& r, TBitmapWriter& out,
                                                 TBitmapWriter::TCursor& w, TRowEnd end, int last,
                                                 int zeroBits);
};

}  // namespace fax2gif
