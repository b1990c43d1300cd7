#include "fax/TwoDimDecoder.h"

std::int64_t T2DDecoder::FindB1(std::int64_t a0Marker) {
    const TBitmapWriter::TCursor& w = writer_->Cursor();
    TReference ref = Reference(w);
    return ref.Changes[FindB1Index(ref, w, a0Marker, colour_)];
}

std::int64_t T2DDecoder::FindB2(std::int64_t b1) {
    // The first pixel after b1 that has the current colour: b1 + 1 itself,
    // or the next change to the current colour.
    const std::int32_t* changes = writer_->PreviousChangesWithSentinels();
    const std::int64_t width = writer_->Width();
    const std::int64_t q = std::max<std::int64_t>(b1 + 1, 0);
    if (q >= width) return width;
    std::size_t m = 0;  // elements at or before q
    while (changes[m] <= q) ++m;
    const int colourAtQ = static_cast<int>(m & 1);  // 1 after an odd number of changes: black
    if (colourAtQ == colour_) return q;
    return changes[m];
}

void T2DT4Decoder::Decode(const std::uint8_t* data, std::uint8_t* dest, std::int64_t dataLength,
                          std::int64_t destSize) {
    StartInput(data, dataLength);
    StartOutput(dest, destSize);
    fax::TBitReader r = reader_;
    TBitmapWriter::TCursor w = writer_->Cursor();
    const int invert = invert_ ? 1 : 0;
    int eolCount = 0;
    TRowState row;
    for (;;) {
        r.SkipEOL(eolCount);
        // A row that ends on an EOL leaves only the rest of it to skip.
        eolCount = 1;
        const bool oneDimensional = r.ReadBit();  // the tag bit
        row = TRowState{};
        TReference ref = Reference(w);
        for (;;) {
            if (oneDimensional || row.Pending > 0) {
                const int code =
                    row.Colour == 0 ? r.ReadCode(fax::kWhiteLookup) : r.ReadCode(fax::kBlackLookup);
                if (code <= 0) {
                    ApplyRun(code, row, w, invert);
                } else {
                    if (code == fax::kEOL) ++eolCount;
                    break;
                }
            } else {
                const int code = r.ReadCode(fax::kModeLookup);
                if (code == fax::kInvalidCode) {
                    eolCount = 0;  // resynchronise at the next EOL
                    break;
                }
                if (code == fax::kEOL) break;
                ApplyMode(code, row, ref, w, invert);
            }
            if (r.Exhausted()) break;
        }
        w.EndRow();
        if (r.Exhausted() || !w.HasRoom()) break;
    }
    reader_ = r;
    writer_->SetCursor(w);
    colour_ = row.Colour;
    FinishDecode();
}

void TT6Decoder::Decode(const std::uint8_t* data, std::uint8_t* dest, std::int64_t dataLength,
                        std::int64_t destSize) {
    StartInput(data, dataLength);
    StartOutput(dest, destSize);
    fax::TBitReader r = reader_;
    TBitmapWriter::TCursor w = writer_->Cursor();
    const int invert = invert_ ? 1 : 0;
    TRowState row;
    for (;;) {
        row = TRowState{};
        TReference ref = Reference(w);
        for (;;) {
            if (row.Pending > 0) {
                const int code =
                    row.Colour == 0 ? r.ReadCode(fax::kWhiteLookup) : r.ReadCode(fax::kBlackLookup);
                if (code <= 0)
                    ApplyRun(code, row, w, invert);
                else if (code == fax::kEOL)
                    break;
                // invalid and uncompressed-mode codes are skipped
            } else {
                const int code = r.ReadCode(fax::kModeLookup);
                if (code == fax::kInvalidCode || code == fax::kEOL) break;
                ApplyMode(code, row, ref, w, invert);
            }
            if (w.Remaining <= 0 && row.Pending == 0) break;
            if (r.Exhausted()) break;
        }
        w.EndRow();
        if (r.Exhausted() || !w.HasRoom()) break;
    }
    reader_ = r;
    writer_->SetCursor(w);
    colour_ = row.Colour;
    FinishDecode();
}
