#include "fax/T4Decoder.h"

namespace fax2gif {

void TT4Decoder::DecodeStrip(TBitmapWriter& out) {
    if (alignedRows_)
        DecodeAlignedRows(out);
    else
        ForBitOrderAndInversion(
            [&]<int kOrder, int kInvert>() { DecodeRowsAfterEOLs<kOrder, kInvert>(out); });
}

template <int kOrder, int kInvert>
void TT4Decoder::DecodeRowsAfterEOLs(TBitmapWriter& out) {
    fax::TBitReader r = reader_;
    TBitmapWriter::TCursor w = out.Cursor();
    int eolCount = 0;
    for (;;) {
        // With a count of 0 this searches for the next EOL; otherwise it
        // finishes the EOL whose first zeros ended the previous row. Without
        // data after it the rows from here on are not reached.
        r.SkipEOL(eolCount);
        if (r.AtEnd()) break;
        int colour = 0;
        for (;;) {
            // Mostly a white and a black run in one lookup, far from the
            // data's end and short of the row's: then neither can end the
            // row or the data.
            if (colour == 0 && TakeRunPair<kOrder, kInvert, false>(r, w, 0)) continue;
            const int code =
                colour == 0 ? r.ReadCode<decltype(fax::kWhiteLookup), kOrder>(fax::kWhiteLookup)
                            : r.ReadCode<decltype(fax::kBlackLookup), kOrder>(fax::kBlackLookup);
            if (code <= 0) {
                out.PutRun(w, -code, colour ^ kInvert);
                // A terminating code ends the run, and the row once it has
                // the width (what follows up to the next EOL is skipped);
                // make-up codes keep the colour.
                if (-code < 64) {
                    colour ^= 1;
                    if (w.Pos >= w.Width) break;
                }
            } else {
                if (code == fax::kEOL) ++eolCount;
                break;  // EOL, or an invalid or uncompressed-mode code
            }
            if (r.Exhausted()) break;
        }
        w = out.FinishRow(w);
        if (r.Exhausted() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
}

void TT4Decoder::DecodeAlignedRows(TBitmapWriter& out) {
    fax::TBitReader r = reader_;
    TBitmapWriter::TCursor w = out.Cursor();
    const int invert = invert_ ? 1 : 0;
    for (;;) {
        // Without data at the start of a row the rows from here on are not
        // reached.
        if (r.AtEnd()) break;
        int colour = 0;
        for (;;) {
            const int code =
                colour == 0 ? r.ReadCode(fax::kWhiteLookup) : r.ReadCode(fax::kBlackLookup);
            if (code > 0) break;  // an EOL, or an invalid or uncompressed-mode code
            out.PutRun(w, -code, colour ^ invert);
            // A terminating code ends the run, and the row once it holds the width.
            if (-code < 64) {
                colour ^= 1;
                if (w.Pos >= w.Width) break;
            }
            if (r.Exhausted()) break;
        }
        w = out.FinishRow(w);
        r.AlignToByte();
        if (r.Exhausted() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
}

}  // namespace fax2gif
