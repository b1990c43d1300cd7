#include "fax/TwoDimDecoder.h"

#include <algorithm>

#include "fax/ModePairs.h"

namespace fax2gif {

template <int kOrder, int kInvert>
inline void T2DT4Decoder::OneDimensionalRow(fax::TBitReader& r, TRowState& row, TBitmapWriter& out,
                                            TBitmapWriter::TCursor& w, int& eolCount) {
    // A white run of no pixels (no make-up code either) right before a black
    // run of no pixels changes nothing in a one-dimensional row, and the
    // pair is left out of the changes that the next row refers to, as
    // libtiff leaves it out, so that the rows coded against it decode to
    // libtiff's pixels. The white one is held back until the next code
    // shows which it is.
    bool heldWhite = false, madeUp = false;
    for (;;) {
        // Mostly a white and a black run in one lookup, as in horizontal
        // mode; no pair is two runs of no pixels, which would be left out.
        if (row.Colour == 0 && TakeRunPair<kOrder, kInvert, false>(r, w, 0)) {
            madeUp = false;
            continue;
        }
        const int code = ReadRunCode<kOrder>(r, row.Colour);
        if (code > 0) {
            if (code == fax::kEOL) ++eolCount;
            break;
        }
        bool terminating = true;
        if (code == 0 && row.Colour == 0 && !madeUp) {
            heldWhite = true;
            row.Colour = 1;
        } else if (code == 0 && heldWhite) {
            heldWhite = false;
            row.Colour = 0;
        } else {
            if (heldWhite) out.PutRun(w, 0, kInvert);
            heldWhite = false;
            terminating = ApplyRun(code, row.Colour, out, w, kInvert);
            madeUp = !terminating;
        }
        // A terminating code that gives the row its width ends it; what
        // follows it up to the next EOL is skipped.
        if (terminating && w.Pos >= w.Width) {
            eolCount = 0;
            break;
        }
        if (r.FillerTaken()) break;
    }
    // A white run of no pixels that no black one follows stays.
    if (heldWhite) out.PutRun(w, 0, kInvert);
}

void T2DT4Decoder::TDataEnd::Note(std::int64_t left, int window, std::int64_t length) {
    if (Failed) return;
    if (!Padded) {
        if (left < window) {
            Padded = true;
            Window = window - length;
        } else if (left == length) {
            Padded = true;  // the code took the last bit; no zeros follow
            Window = 0;
        }
        return;
    }
    if (Window == 0) {
        Failed = true;
        return;
    }
    Window = std::max<std::int64_t>(Window, window) - length;
}

bool T2DT4Decoder::TDataEnd::RowSurvives(bool eolRead) const {
    TDataEnd end = *this;
    if (!eolRead) end.Note(-1, 7, 7);
    return !end.Failed && end.Window > 0;
}

template <int kOrder, int kInvert>
inline T2DT4Decoder::TRowEnd T2DT4Decoder::TwoDimensionalRow(fax::TBitReader& r, TRowState& row,
                                                             TBitmapWriter& out,
                                                             TBitmapWriter::TCursor& w,
                                                             TT4Rows& rows) {
    TReference ref = Reference(out);
    const std::int64_t width = out.Width();
    // a0 lies before the width at every code: a row of the width has ended.
    for (;;) {
        int code = 0;
        if (r.PrepareFarFromEnd<kOrder>()) [[likely]] {
            // Far from the data's end its bits need no counting, and the
            // code cannot reach it. Vertical and pass codes of a row that
            // has a run are the most frequent by far.
            const fax::TModePair pair =
                fax::kModePairs[static_cast<std::size_t>(r.Peek<fax::kModeMaxBits>())];
            code = pair.Value;
            r.Consume(pair.Length);
            if (row.Committed && fax::IsVerticalOrPass(code)) [[likely]] {
                ApplyVertical<true, true, true>(code, width, row, ref, out, w, kInvert);
                if (w.Pos >= width) break;
                // The code after it, where the same bits hold it.
                if (pair.Second != 0) {
                    r.Consume(pair.Second & 7);
                    ApplyVertical<true, true, true>(fax::kVerticalL3 + (pair.Second >> 3), width,
                                                    row, ref, out, w, kInvert);
                    if (w.Pos >= width) break;
                }
                continue;
            }
        } else {
            // Near the end the data's end is counted as libtiff counts it
            // (TDataEnd), and a row that reaches it ends there.
            if (r.NoDataLeft()) return TRowEnd::DataEnd;
            const std::int64_t left = r.DataBitsLeft();
            code = ReadModeCode<kOrder>(r);
            rows.DataEnd.NoteNearEnd(left, 7, r);
        }
        const TRowEnd end = ApplyMode<TT4Rows, kOrder, kInvert>(code, r, row, ref, out, w, rows);
        if (end != TRowEnd::Open) return end;
        if (w.Pos >= width) break;
    }
    // The row is complete; what follows it up to the next EOL is skipped.
    rows.EolCount = 0;
    return TRowEnd::Width;
}

void T2DT4Decoder::DecodeStrip(TBitmapWriter& out) {
    ForBitOrderAndInversion(
        [&]<int kOrder, int kInvert>() { DecodeStripRows<kOrder, kInvert>(out); });
}

template <int kOrder, int kInvert>
void T2DT4Decoder::DecodeStripRows(TBitmapWriter& out) {
    fax::TBitReader r = reader_;
    TBitmapWriter::TCursor w = out.Cursor();
    int eolCount = 0;
    TRowState row;
    for (;;) {
        // A row starts after an EOL and its tag bit, 1 for a one-dimensional
        // row and 0 for a two-dimensional one (T.4 §4.2.2); without them
        // the data has ended, and the rows from here on are not reached.
        r.SkipEOL(eolCount);
        if (r.NoDataLeft()) break;
        // A row that ends on an EOL leaves only the rest of it to skip.
        eolCount = 1;
        const bool oneDimensional = r.ReadBit();  // the tag bit
        if (r.NoDataLeft()) break;
        row = TRowState{};
        if (oneDimensional) {
            OneDimensionalRow<kOrder, kInvert>(r, row, out, w, eolCount);
            w = out.FinishRow(w);
        } else {
            TDataEnd dataEnd;
            TT4Rows rows{eolCount, dataEnd};
            const TRowEnd end = TwoDimensionalRow<kOrder, kInvert>(r, row, out, w, rows);
            if (end == TRowEnd::DataEnd || (end == TRowEnd::EOL && r.NoDataLeft())) {
                // A two-dimensional row that the data leaves unfinished
                // fails, as in libtiff, unless its count of the data's end
                // lets it end at an EOL; the rows after it are not reached.
                w = dataEnd.RowSurvives(end == TRowEnd::EOL)
                        ? out.FinishRowAtEOL(w, row.Colour ^ kInvert)
                        : out.FailRow(w);
                break;
            }
            // A row of no codes before its EOL is finished as an empty one.
            w = end == TRowEnd::EOL && row.Started ? out.FinishRowAtEOL(w, row.Colour ^ kInvert)
                                                   : out.FinishRow(w);
        }
        if (r.FillerTaken() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
}

void TT6Decoder::DecodeStrip(TBitmapWriter& out) {
    ForBitOrderAndInversion(
        [&]<int kOrder, int kInvert>() { DecodeStripRows<kOrder, kInvert>(out); });
}

inline bool TT6Decoder::FinishRow(fax::TBitReader& r, TBitmapWriter& out, TBitmapWriter::TCursor& w,
                                  TRowEnd end, int last, int zeroBits) {
    if (w.Pos >= out.Width() || end == TRowEnd::BadCode) {
        w = out.FinishRow(w);
    } else if (out.RowIndex() == 0) {
        // An EOL, or the end of the data, inside the strip's first row:
        // libtiff fails that row and the rest of the strip, and so do we,
        // so that a damaged strip shows what libtiff shows.
        w = out.FailRow(w);
        return false;
    } else if (end == TRowEnd::Open && !r.FillerTaken() &&
               (last == fax::kVerticalL3 || last == fax::kVerticalR3)) {
        // The data ends right after a code as long as libtiff's window for
        // mode codes (seven bits): it finds no bit for the next code, and
        // finishes the row as a short one.
        w = out.FinishRow(w);
    } else {
        // An EOL where a mode code was due, also the zeros past the data's
        // end: the rest of the row takes the current colour, and the rest
        // of the EOL and a second EOL are passed over, as libtiff reads an
        // end of facsimile block (EOFB, two EOLs) there.
        w = out.FinishRowAtEOL(w, zeroBits);
        if (end == TRowEnd::EOL) r.Skip(17);
    }
    return true;
}

template <int kOrder, int kInvert>
void TT6Decoder::DecodeStripRows(TBitmapWriter& out) {
    fax::TBitReader r = reader_;
    TBitmapWriter::TCursor w = out.Cursor();
    const std::int64_t width = out.Width();
    TRowState row;
    for (;;) {
        // No data left at the start of a row, or an EOL there (the end of
        // facsimile block that ends T.6 data): the rows from here on are not
        // reached. Rows of no pixels take no codes.
        if (r.NoDataLeft() || width == 0) break;
        row = TRowState{};
        TReference ref = Reference(out);
        TT6Rows rows;
        TRowEnd end = TRowEnd::Open;
        int last = 0;  // the last mode code
        // Until the row has a run of its own.
        while (!row.Committed && end == TRowEnd::Open && w.Pos < width && !r.NoDataLeft())
            end = ApplyMode<TT6Rows, kOrder, kInvert>(last = ReadModeCode<kOrder>(r), r, row, ref,
                                                      out, w, rows);
        if (end == TRowEnd::EOL && !row.Started) break;
        // The last code counts only where the row ends short of its width:
        // it is noted only then.
        if (end == TRowEnd::Open && !r.NoDataLeft()) {
            // Vertical and pass codes keep the cursor aligned, and the other
            // codes of the loop leave it and the colour as they are.
            AlignCursor(ref, row.Colour);
            while (w.Pos < width) {
                const int code = ReadModeCode<kOrder>(r);
                // Vertical and pass codes inline, the others apart.
                if (fax::IsVerticalOrPass(code)) [[likely]]
                    ApplyVertical<false, true, true>(code, width, row, ref, out, w, kInvert);
                else
                    end = ApplyMode<TT6Rows, kOrder, kInvert>(code, r, row, ref, out, w, rows);
                if (end != TRowEnd::Open || r.NoDataLeft()) [[unlikely]] {
                    last = code;
                    break;
                }
            }
        }
        if (!FinishRow(r, out, w, end, last, row.Colour ^ kInvert)) break;
        if (r.FillerTaken() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
}

}  // namespace fax2gif
