#include "fax/T4Decoder.h"

namespace fax2gif {

void TT4Decoder::DecodeStrip(TBitmapWriter& out) {
    if (alignedRows_)
        ForBitOrderAndInversion(
            [&]<int kOrder, int kInvert>() { DecodeAlignedRows<kOrder, kInvert>(out); });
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
        if (r.NoDataLeft()) break;
        // Every row starts with a white run, of no pixels where the row
        // starts black (T.4 §4.1.1).
        int colour = 0;
        for (;;) {
            // Mostly a white and a black run in one lookup, far from the
            // data's end and short of the row's: then neither can end the
            // row or the data.
            if (colour == 0 && TakeRunPair<kOrder, kInvert, false>(r, w, 0)) continue;
            const int code = ReadRunCode<kOrder>(r, colour);
            if (code > 0) {
                if (code == fax::kEOL) ++eolCount;
                break;  // EOL, or an invalid or uncompressed-mode code
            }
            // A terminating code that gives the row its width ends it; what
            // follows up to the next EOL is skipped.
            if (ApplyRun(code, colour, out, w, kInvert) && w.Pos >= w.Width) break;
            if (r.FillerTaken()) break;
        }
        w = out.FinishRow(w);
        if (r.FillerTaken() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
}

template <int kOrder, int kInvert>
void TT4Decoder::DecodeAlignedRows(TBitmapWriter& out) {
    fax::TBitReader r = reader_;
    TBitmapWriter::TCursor w = out.Cursor();
    for (;;) {
        // Without data at the start of a row the rows from here on are not
        // reached.
        if (r.NoDataLeft()) break;
        int colour = 0;
        for (;;) {
            const int code = ReadRunCode<kOrder>(r, colour);
            if (code > 0) break;  // an EOL, or an invalid or uncompressed-mode code
            if (ApplyRun(code, colour, out, w, kInvert) && w.Pos >= w.Width) break;
            if (r.FillerTaken()) break;
        }
        w = out.FinishRow(w);
        r.AlignToByte();
        if (r.FillerTaken() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
}

}  // namespace fax2gif
