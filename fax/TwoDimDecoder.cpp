#include "fax/TwoDimDecoder.h"

#include <algorithm>

#include "fax/ModePairs.h"

namespace fax2gif {

T2DDecoder::TReferenceElements T2DDecoder::FindB1B2(const TBitmapWriter& out, std::int64_t a0Marker,
                                                    int colour) {
    TReference ref = Reference(out);
    const std::size_t b1 =
        FindB1Index(ref, out.Width(), out.Cursor().Pos, a0Marker != -1, colour & 1);
    return {ref.Changes[b1], ref.Changes[B2Index(b1)]};
}

template <int kOrder>
inline int T2DT4Decoder::ReadRun(fax::TBitReader& r, int colour, int& eolCount) {
    const int code = colour == 0
                         ? r.ReadCode<decltype(fax::kWhiteLookup), kOrder>(fax::kWhiteLookup)
                         : r.ReadCode<decltype(fax::kBlackLookup), kOrder>(fax::kBlackLookup);
    if (code > 0 && code == fax::kEOL) ++eolCount;
    return code;
}

template <int kOrder, int kInvert>
inline void T2DT4Decoder::OneDimensionalRow(fax::TBitReader& r, TRowState& row, TBitmapWriter& out,
                                            TBitmapWriter::TCursor& w, int& eolCount) {
    // A white run of no pixels (no make-up code either) right before a black
    // run of no pixels changes nothing in a one-dimensional row, and the
    // pair is left out of the changes that the next row refers to, as other
    // decoders leave it out. The white one is held back until the next code
    // shows which it is.
    bool heldWhite = false, madeUp = false;
    for (;;) {
        // Mostly a white and a black run in one lookup, as in horizontal
        // mode; no pair is two runs of no pixels, which would be left out.
        if (row.Colour == 0 && TakeRunPair<kOrder, kInvert, false>(r, w, 0)) {
            madeUp = false;
            continue;
        }
        const int code = ReadRun<kOrder>(r, row.Colour, eolCount);
        if (code > 0) break;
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
            terminating = ApplyRun(code, row, out, w, kInvert);
            madeUp = !terminating;
        }
        // A terminating code that gives the row its width ends it; what
        // follows it up to the next EOL is skipped.
        if (terminating && w.Pos >= w.Width) {
            eolCount = 0;
            break;
        }
        if (r.Exhausted()) break;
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
inline T2DT4Decoder::TRowEnd T2DT4Decoder::HorizontalRuns(fax::TBitReader& r, TRowState& row,
                                                          TBitmapWriter& out,
                                                          TBitmapWriter::TCursor& w, int& eolCount,
                                                          TDataEnd& dataEnd) {
    // Two runs follow as run codes, a0a1 and a1a2: mostly both in one
    // lookup, far from the data's end.
    if (TakeRunPair<kOrder, kInvert, true>(r, w, row.Colour)) {
        row.Started = row.Committed = true;
        return TRowEnd::Open;
    }
    for (int pending = 2; pending > 0;) {
        const std::int64_t left = r.BitsLeft();
        const int window = row.Colour == 0 ? 12 : 13;
        const int run = ReadRun<kOrder>(r, row.Colour, eolCount);
        dataEnd.NoteNearEnd(left, window, r);
        if (run > 0) return TRowEnd::BadCode;
        if (ApplyRun(run, row, out, w, kInvert)) --pending;
        if (pending > 0 && r.Exhausted()) return TRowEnd::BadCode;
    }
    row.Started = row.Committed = true;
    return TRowEnd::Open;
}

template <int kOrder, int kInvert>
inline T2DT4Decoder::TRowEnd T2DT4Decoder::ApplyMode(int code, fax::TBitReader& r, TRowState& row,
                                                     TReference& ref, TBitmapWriter& out,
                                                     TBitmapWriter::TCursor& w, int& eolCount,
                                                     TDataEnd& dataEnd) {
    const std::int64_t width = out.Width();
    // Once the row has a run, vertical and pass codes take one route, and
    // the cursor stays on the first candidate for b1. The passes before the
    // row's first run keep it on the colour's candidates, and so does
    // horizontal mode; a vertical code changes the colour.
    if (row.Committed && fax::IsVerticalOrPass(code)) {
        ApplyVertical<true, true, true>(code, width, row, ref, out, w, kInvert);
    } else if (IsVertical(code)) {
        ApplyVertical(code, width, row, ref, out, w, kInvert);
        AlignCursor(ref, row.Colour);
    } else if (code == fax::kHorizontal) {
        return HorizontalRuns<kOrder, kInvert>(r, row, out, w, eolCount, dataEnd);
    } else if (code == fax::kPass) {
        ApplyPass(row, ref, out, w, kInvert);
    } else if (code == fax::kInvalidCode) {
        eolCount = 0;  // resynchronise at the next EOL
        return TRowEnd::BadCode;
    } else if (code == fax::kEOL) {
        return TRowEnd::EOL;
    }
    // the uncompressed-mode entry is ignored
    return TRowEnd::Open;
}

template <int kOrder, int kInvert>
inline T2DT4Decoder::TRowEnd T2DT4Decoder::TwoDimensionalRow(fax::TBitReader& r, TRowState& row,
                                                             TBitmapWriter& out,
                                                             TBitmapWriter::TCursor& w,
                                                             int& eolCount, TDataEnd& dataEnd) {
    TReference ref = Reference(out);
    const std::int64_t width = out.Width();
    // a0 lies before the width at every code: a row of the width has ended.
    for (;;) {
        int code = 0;
        if (r.PrepareFar<kOrder>()) [[likely]] {
            // Far from the data's end its bits need no counting, and the
            // code cannot reach it. Vertical and pass codes of a row that
            // has a run are the most frequent by far.
            const fax::TModePair pair = fax::kModePairs[r.Peek<fax::kModeMaxBits>()];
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
            // Near the end the data's end is counted as the other decoders
            // count it, and a row that reaches it ends there.
            if (r.AtEnd()) return TRowEnd::DataEnd;
            const std::int64_t left = r.BitsLeft();
            code = r.ReadCode<decltype(fax::kModeLookup), kOrder>(fax::kModeLookup);
            dataEnd.NoteNearEnd(left, 7, r);
        }
        const TRowEnd end =
            ApplyMode<kOrder, kInvert>(code, r, row, ref, out, w, eolCount, dataEnd);
        if (end != TRowEnd::Open) return end;
        if (w.Pos >= width) break;
    }
    // The row is complete; what follows it up to the next EOL is skipped.
    eolCount = 0;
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
        // A row starts after an EOL and its tag bit; without them the data
        // has ended, and the rows from here on are not reached.
        r.SkipEOL(eolCount);
        if (r.AtEnd()) break;
        // A row that ends on an EOL leaves only the rest of it to skip.
        eolCount = 1;
        const bool oneDimensional = r.ReadBit();  // the tag bit
        if (r.AtEnd()) break;
        row = TRowState{};
        if (oneDimensional) {
            OneDimensionalRow<kOrder, kInvert>(r, row, out, w, eolCount);
            w = out.FinishRow(w);
        } else {
            TDataEnd dataEnd;
            const TRowEnd end =
                TwoDimensionalRow<kOrder, kInvert>(r, row, out, w, eolCount, dataEnd);
            if (end == TRowEnd::DataEnd || (end == TRowEnd::EOL && r.AtEnd())) {
                // A two-dimensional row that the data leaves unfinished
                // fails, as in other decoders, unless their count of the
                // data's end lets it end at an EOL; the rows after it are
                // not reached.
                w = dataEnd.RowSurvives(end == TRowEnd::EOL)
                        ? out.FinishRowAtEOL(w, row.Colour ^ kInvert)
                        : out.FailRow(w);
                break;
            }
            // A row of no codes before its EOL is finished as an empty one.
            w = end == TRowEnd::EOL && row.Started ? out.FinishRowAtEOL(w, row.Colour ^ kInvert)
                                                   : out.FinishRow(w);
        }
        if (r.Exhausted() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
}

void TT6Decoder::DecodeStrip(TBitmapWriter& out) {
    ForBitOrderAndInversion(
        [&]<int kOrder, int kInvert>() { DecodeStripRows<kOrder, kInvert>(out); });
}

template <int kOrder, int kInvert>
inline bool TT6Decoder::HorizontalRuns(fax::TBitReader& r, TRowState& row, TBitmapWriter& out,
                                       TBitmapWriter::TCursor& w) {
    // Two runs follow as run codes, a0a1 and a1a2: mostly both in one
    // lookup, far from the data's end.
    if (TakeRunPair<kOrder, kInvert, true>(r, w, row.Colour)) {
        row.Started = row.Committed = true;
        return true;
    }
    // Else code by code: an EOL ends the row, invalid and uncompressed-mode
    // codes are skipped.
    for (int pending = 2; pending > 0;) {
        const int run = row.Colour == 0
                            ? r.ReadCode<decltype(fax::kWhiteLookup), kOrder>(fax::kWhiteLookup)
                            : r.ReadCode<decltype(fax::kBlackLookup), kOrder>(fax::kBlackLookup);
        if (run <= 0) {
            if (ApplyRun(run, row, out, w, kInvert)) --pending;
        } else if (run == fax::kEOL) {
            return false;
        }
        if (pending > 0 && r.Exhausted()) return false;
    }
    row.Started = row.Committed = true;
    return true;
}

inline bool TT6Decoder::FinishRow(fax::TBitReader& r, TBitmapWriter& out, TBitmapWriter::TCursor& w,
                                  int end, int last, int zeroBits) {
    if (w.Pos >= out.Width() || end == kBad) {
        w = out.FinishRow(w);
    } else if (out.RowIndex() == 0) {
        // An EOL, or the end of the data, inside the strip's first row:
        // other decoders fail that row and the rest of the strip.
        w = out.FailRow(w);
        return false;
    } else if (end == kOpen && !r.Exhausted() &&
               (last == fax::kVerticalL3 || last == fax::kVerticalR3)) {
        // The data ends right after a code as long as the other decoders'
        // window for mode codes: they find no bit for the next code, and
        // finish the row as a short one.
        w = out.FinishRow(w);
    } else {
        // An EOL where a mode code was due, also the zeros past the data's
        // end: the rest of the row takes the current colour, and the rest
        // of the EOL and a second EOL are passed over, as other decoders
        // read an end of facsimile block there.
        w = out.FinishRowAtEOL(w, zeroBits);
        if (end == kAtEOL) r.Skip(17);
    }
    return true;
}

template <int kOrder>
inline int TT6Decoder::ReadMode(fax::TBitReader& r) {
    return r.ReadCode<decltype(fax::kModeLookup), kOrder>(fax::kModeLookup);
}

template <int kOrder, int kInvert>
inline int TT6Decoder::ApplyMode(int code, fax::TBitReader& r, TRowState& row, TReference& ref,
                                 TBitmapWriter& out, TBitmapWriter::TCursor& w) {
    if (IsVertical(code)) {
        ApplyVertical<false>(code, out.Width(), row, ref, out, w, kInvert);
    } else if (code == fax::kHorizontal) {
        if (!HorizontalRuns<kOrder, kInvert>(r, row, out, w)) return kBad;
    } else if (code == fax::kPass) {
        ApplyPass(row, ref, out, w, kInvert);
    } else if (code == fax::kInvalidCode) {
        return kBad;
    } else if (code == fax::kEOL) {
        return kAtEOL;
    }
    // the uncompressed-mode entry is ignored
    return kOpen;
}

template <int kOrder, int kInvert>
void TT6Decoder::DecodeStripRows(TBitmapWriter& out) {
    fax::TBitReader r = reader_;
    TBitmapWriter::TCursor w = out.Cursor();
    const std::int64_t width = out.Width();
    TRowState row;
    for (;;) {
        // No data left at the start of a row, or an EOL there (the end of
        // the data's codes): the rows from here on are not reached. Rows of
        // no pixels take no codes.
        if (r.AtEnd() || width == 0) break;
        row = TRowState{};
        TReference ref = Reference(out);
        int end = kOpen;
        int last = 0;  // the last mode code
        // Until the row has a run of its own.
        while (!row.Committed && end == kOpen && w.Pos < width && !r.AtEnd())
            end = ApplyMode<kOrder, kInvert>(last = ReadMode<kOrder>(r), r, row, ref, out, w);
        if (end == kAtEOL && !row.Started) break;
        // The last code counts only where the row ends short of its width:
        // it is noted only then, which frees a register in the loop.
        if (end == kOpen && !r.AtEnd()) {
            // Vertical and pass codes keep the cursor aligned, and the other
            // codes of the loop leave it and the colour as they are.
            AlignCursor(ref, row.Colour);
            while (w.Pos < width) {
                const int code = ReadMode<kOrder>(r);
                // Vertical and pass codes inline, the others apart.
                if (fax::IsVerticalOrPass(code)) [[likely]]
                    ApplyVertical<false, true, true>(code, width, row, ref, out, w, kInvert);
                else
                    end = ApplyMode<kOrder, kInvert>(code, r, row, ref, out, w);
                if (end != kOpen || r.AtEnd()) [[unlikely]] {
                    last = code;
                    break;
                }
            }
        }
        if (!FinishRow(r, out, w, end, last, row.Colour ^ kInvert)) break;
        if (r.Exhausted() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
}

}  // namespace fax2gif
