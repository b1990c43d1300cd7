#include "fax/TwoDimDecoder.h"

std::int64_t T2DDecoder::FindB1(std::int64_t a0Marker) {
    TReference ref = Reference(*writer_);
    return ref.Changes[FindB1Index(ref, writer_->Width(), writer_->Cursor().Pos, a0Marker != -1,
                                   colour_)];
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
    TBitmapWriter& out = *writer_;
    TBitmapWriter::TCursor w = out.Cursor();
    const int invert = invert_ ? 1 : 0;
    int eolCount = 0;
    TRowState row;
    // A run code: a run, or the end of the row at any other code (an EOL
    // counts).
    auto readRun = [&]() -> int {
        const int code =
            row.Colour == 0 ? r.ReadCode(fax::kWhiteLookup) : r.ReadCode(fax::kBlackLookup);
        if (code > 0 && code == fax::kEOL) ++eolCount;
        return code;
    };
    for (;;) {
        r.SkipEOL(eolCount);
        // A row that ends on an EOL leaves only the rest of it to skip.
        eolCount = 1;
        const bool oneDimensional = r.ReadBit();  // the tag bit
        row = TRowState{};
        TReference ref = Reference(out);
        if (oneDimensional) {
            for (;;) {
                const int code = readRun();
                if (code > 0) break;
                ApplyRun(code, row, out, w, invert);
                if (r.Exhausted()) break;
            }
        } else {
            for (;;) {
                const int code = r.ReadCode(fax::kModeLookup);
                if (IsVertical(code)) [[likely]] {
                    ApplyVertical(code, row, ref, out, w, invert);
                } else if (code == fax::kHorizontal) {
                    // Two runs follow as run codes, a0a1 and a1a2.
                    bool ended = false;
                    for (int pending = 2; pending > 0 && !ended;) {
                        const int run = readRun();
                        if (run > 0)
                            ended = true;
                        else if (ApplyRun(run, row, out, w, invert))
                            --pending;
                        if (pending > 0 && r.Exhausted()) ended = true;
                    }
                    if (ended) break;
                    row.Started = true;
                } else if (code == fax::kPass) {
                    ApplyPass(row, ref, out, w, invert);
                } else if (code == fax::kInvalidCode) {
                    eolCount = 0;  // resynchronise at the next EOL
                    break;
                } else if (code == fax::kEOL) {
                    break;
                }
                // the uncompressed-mode entry is ignored
                if (r.Exhausted()) break;
            }
        }
        w = out.EndRow(w);
        if (r.Exhausted() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
    colour_ = row.Colour;
    FinishDecode();
}

void TT6Decoder::Decode(const std::uint8_t* data, std::uint8_t* dest, std::int64_t dataLength,
                        std::int64_t destSize) {
    StartInput(data, dataLength);
    StartOutput(dest, destSize);
    fax::TBitReader r = reader_;
    TBitmapWriter& out = *writer_;
    TBitmapWriter::TCursor w = out.Cursor();
    const std::int64_t width = out.Width();
    const int invert = invert_ ? 1 : 0;
    TRowState row;
    for (;;) {
        row = TRowState{};
        TReference ref = Reference(out);
        for (;;) {
            const int code = r.ReadCode(fax::kModeLookup);
            if (IsVertical(code)) [[likely]] {
                // A row ends at the width: a0 never lies past it here.
                ApplyVertical<false>(code, row, ref, out, w, invert);
            } else if (code == fax::kHorizontal) {
                // Two runs follow as run codes, a0a1 and a1a2; an EOL ends
                // the row, invalid and uncompressed-mode codes are skipped.
                bool ended = false;
                for (int pending = 2; pending > 0 && !ended;) {
                    const int run = row.Colour == 0 ? r.ReadCode(fax::kWhiteLookup)
                                                    : r.ReadCode(fax::kBlackLookup);
                    if (run <= 0) {
                        if (ApplyRun(run, row, out, w, invert)) --pending;
                    } else if (run == fax::kEOL) {
                        ended = true;
                    }
                    if (pending > 0 && r.Exhausted()) ended = true;
                }
                if (ended) break;
                row.Started = true;
            } else if (code == fax::kPass) {
                ApplyPass(row, ref, out, w, invert);
            } else if (code == fax::kInvalidCode || code == fax::kEOL) {
                break;
            }
            // the uncompressed-mode entry is ignored
            // The row is complete.
            if (w.Pos >= width) break;
            if (r.Exhausted()) break;
        }
        w = out.EndRow(w);
        if (r.Exhausted() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
    colour_ = row.Colour;
    FinishDecode();
}
