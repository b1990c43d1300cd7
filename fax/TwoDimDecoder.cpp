#include "fax/TwoDimDecoder.h"

#include <algorithm>

namespace fax2gif {

std::int64_t T2DDecoder::FindB1(std::int64_t a0Marker) {
    TReference ref = Reference(*writer_);
    return ref.Changes[FindB1Index(ref, writer_->Width(), writer_->Cursor().Pos, a0Marker != -1,
                                   colour_)];
}

std::int64_t T2DDecoder::FindB2(std::int64_t b1) {
    // The element after b1, which is the first element at or right of its
    // position that changes to the colour opposite to the current one.
    const std::int32_t* changes = writer_->PreviousChangesWithSentinels();
    const std::int64_t width = writer_->Width();
    if (b1 >= width) return width;
    std::size_t k = static_cast<std::size_t>(colour_ & 1);
    while (changes[k] < b1) k += 2;
    return std::min<std::int64_t>(changes[k + 1], width);
}

int T2DT4Decoder::ReadRun(fax::TBitReader& r, int colour, int& eolCount) {
    const int code = colour == 0 ? r.ReadCode(fax::kWhiteLookup) : r.ReadCode(fax::kBlackLookup);
    if (code > 0 && code == fax::kEOL) ++eolCount;
    return code;
}

void T2DT4Decoder::OneDimensionalRow(fax::TBitReader& r, TRowState& row, TBitmapWriter& out,
                                     TBitmapWriter::TCursor& w, int invert, int& eolCount) {
    // A white run of no pixels (no make-up code either) right before a black
    // run of no pixels changes nothing in a one-dimensional row, and the
    // pair is left out of the changes that the next row refers to, as other
    // decoders leave it out. The white one is held back until the next code
    // shows which it is.
    bool heldWhite = false, madeUp = false;
    for (;;) {
        const int code = ReadRun(r, row.Colour, eolCount);
        if (code > 0) break;
        if (code == 0 && row.Colour == 0 && !madeUp) {
            heldWhite = true;
            row.Colour = 1;
        } else if (code == 0 && heldWhite) {
            heldWhite = false;
            row.Colour = 0;
        } else {
            if (heldWhite) out.PutRun(w, 0, invert);
            heldWhite = false;
            madeUp = !ApplyRun(code, row, out, w, invert);
        }
        if (r.Exhausted()) break;
    }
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
    auto readRun = [&]() { return ReadRun(r, row.Colour, eolCount); };
    for (;;) {
        r.SkipEOL(eolCount);
        // A row that ends on an EOL leaves only the rest of it to skip.
        eolCount = 1;
        const bool oneDimensional = r.ReadBit();  // the tag bit
        row = TRowState{};
        TReference ref = Reference(out);
        if (oneDimensional) {
            OneDimensionalRow(r, row, out, w, invert, eolCount);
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
    constexpr int kMsbFirst = fax::TBitReader::kMsbFirst, kReversed = fax::TBitReader::kReversed;
    if (reader_.Reversed())
        invert_ ? DecodeRows<kReversed, 1>() : DecodeRows<kReversed, 0>();
    else
        invert_ ? DecodeRows<kMsbFirst, 1>() : DecodeRows<kMsbFirst, 0>();
    FinishDecode();
}

template <int kOrder, int kInvert>
void TT6Decoder::DecodeRows() {
    fax::TBitReader r = reader_;
    TBitmapWriter& out = *writer_;
    TBitmapWriter::TCursor w = out.Cursor();
    const std::int64_t width = out.Width();
    TRowState row;
    TReference ref{};
    auto readMode = [&r]() __attribute__((always_inline)) {
        return r.ReadCode<decltype(fax::kModeLookup), kOrder>(fax::kModeLookup);
    };
    // A mode code, but for a vertical one in a started row; answers whether
    // the row has ended.
    auto otherMode = [&](int code) __attribute__((always_inline)) {
        if (IsVertical(code)) {
            ApplyVertical<false>(code, row, ref, out, w, kInvert);
        } else if (code == fax::kHorizontal) {
            // Two runs follow as run codes, a0a1 and a1a2; an EOL ends
            // the row, invalid and uncompressed-mode codes are skipped.
            bool ended = false;
            for (int pending = 2; pending > 0 && !ended;) {
                const int run =
                    row.Colour == 0
                        ? r.ReadCode<decltype(fax::kWhiteLookup), kOrder>(fax::kWhiteLookup)
                        : r.ReadCode<decltype(fax::kBlackLookup), kOrder>(fax::kBlackLookup);
                if (run <= 0) {
                    if (ApplyRun(run, row, out, w, kInvert)) --pending;
                } else if (run == fax::kEOL) {
                    ended = true;
                }
                if (pending > 0 && r.Exhausted()) ended = true;
            }
            if (ended) return true;
            row.Started = true;
        } else if (code == fax::kPass) {
            ApplyPass(row, ref, out, w, kInvert);
        } else if (code == fax::kInvalidCode || code == fax::kEOL) {
            return true;
        }
        // the uncompressed-mode entry is ignored
        return false;
    };
    for (;;) {
        row = TRowState{};
        ref = Reference(out);
        bool ended = false;
        // While a0 is still on the imaginary pixel before the row.
        while (!row.Started && !ended)
            ended = otherMode(readMode()) || w.Pos >= width || r.Exhausted();
        while (!ended) {
            const int code = readMode();
            // Vertical codes inline: a0 lies before the width, so the run
            // fits when its length is from 0 to the pixels the row still
            // misses, one unsigned comparison.
            if (IsVertical(code)) [[likely]] {
                const std::int64_t a0 = w.Pos;
                const std::size_t b1 = FindB1Index<false>(ref, width, a0, true, row.Colour);
                const std::int64_t length = ref.Changes[b1] + (code - fax::kVertical0) - a0;
                if (w.ChangesEnd != w.Capacity &&
                    static_cast<std::uint64_t>(length) <= static_cast<std::uint64_t>(width - a0))
                    [[likely]] {
                    // As PutRun: a changing element where the run's bit
                    // value differs from the run before it.
                    const int bit = 1 ^ row.Colour ^ kInvert;
                    const int change = bit ^ w.LastBit;
                    *w.ChangesEnd = static_cast<std::int32_t>(a0);
                    w.ChangesEnd += change;
                    w.LastBit ^= change;
                    w.Pos = a0 + length;
                } else {
                    out.PutRun(w, length, row.Colour ^ kInvert);
                }
                row.Colour ^= 1;
            } else if (otherMode(code)) {
                break;
            }
            // The row is complete.
            ended = w.Pos >= width || r.Exhausted();
        }
        w = out.EndRow(w);
        if (r.Exhausted() || !out.HasRoom()) break;
    }
    reader_ = r;
    out.SetCursor(w);
    colour_ = row.Colour;
}

}  // namespace fax2gif
