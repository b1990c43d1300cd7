#pragma once
// The base of the CCITT decoders: row width, fill order and colour
// inversion, the bit reader over one strip, and the entry points that run
// a decoder's row loop into a run writer over packed rows or row changes.

#include <cstdint>

#include "fax/BitReader.h"
#include "fax/BitmapWriter.h"
#include "fax/RunPairs.h"

namespace fax2gif {

// Replaces each of count bytes by its bit reversal.
void ReverseBits(std::uint8_t* data, std::int64_t count);
// Complements each of count bytes.
void InvertBytes(std::uint8_t* data, std::int64_t count);

class TCustomDecoder {
public:
    // width: pixels per row; reverseBitOrder: the strip's bytes hold their
    // pixels least significant bit first (TIFF fill order 2); invertColours:
    // white runs give 0-bits and black runs 1-bits instead of the reverse.
    TCustomDecoder(std::int32_t width, bool reverseBitOrder, bool invertColours);
    virtual ~TCustomDecoder();
    TCustomDecoder(const TCustomDecoder&) = delete;
    TCustomDecoder& operator=(const TCustomDecoder&) = delete;

    // Decodes dataLength compressed bytes into packed rows at dest. The
    // first destSize bytes of dest receive the rows, rows that no decoded
    // row covers become white (1-bits, whatever the inversion), nothing at
    // or past destSize is written, and the data is never modified. Reports
    // no errors: bad codes end or skip a row, and decoding stops at the end
    // of the data or of the room in dest.
    void Decode(const std::uint8_t* data, std::uint8_t* dest, std::int64_t dataLength,
                std::int64_t destSize);
    // The same into `rows` rows that start `pitch` bytes apart (pitch at
    // least the row size), as into a buffer of those rows without gaps
    // whose rows are then copied out: rows that no decoded row covers are
    // white, and the bytes between rows stay as they were.
    void DecodeRows(const std::uint8_t* data, std::int64_t dataLength, std::uint8_t* dest,
                    std::int64_t pitch, std::int64_t rows);
    // The same rows appended to page as their changing elements; rows that
    // no decoded row covers are white. TPageChanges::EFull when the
    // page cannot take them.
    void DecodeChanges(const std::uint8_t* data, std::int64_t dataLength, TPageChanges& page,
                       std::int64_t rows);

    std::int32_t Width() const { return width_; }

protected:
    // The decoder's row loop: the rows of the started input, each handed to
    // out as its changing elements. Every entry point above runs it, with
    // out storing the rows where that entry point asks.
    virtual void DecodeStrip(TBitmapWriter& out) = 0;
    // Starts reading dataLength bytes at data.
    void StartInput(const std::uint8_t* data, std::int64_t dataLength);
    // The bit value of white pixels: 0 when inverting.
    int WhiteBit() const { return invert_ ? 0 : 1; }

    // Runs rows.template operator()<kOrder, kInvert>() for the reader's bit
    // order and the page's inversion: the row loops are instantiated for
    // each, so that neither is tested per code.
    template <typename Rows>
    void ForBitOrderAndInversion(Rows&& rows) const {
        constexpr int kMsbFirst = fax::TBitReader::kMsbFirst,
                      kReversed = fax::TBitReader::kReversed;
        if (reader_.Reversed())
            invert_ ? rows.template operator()<kReversed, 1>()
                    : rows.template operator()<kReversed, 0>();
        else
            invert_ ? rows.template operator()<kMsbFirst, 1>()
                    : rows.template operator()<kMsbFirst, 0>();
    }

    // A run code of the colour (0 white, 1 black), from T.4 tables 2 and 3:
    // 0 or below is a run of minus that many pixels, 3000 and above a
    // special code (fax::kEOL, fax::kInvalidCode, fax::kUncompressed).
    template <int kOrder>
    [[gnu::always_inline]] static int ReadRunCode(fax::TBitReader& r, int colour) {
        return colour == 0 ? r.ReadCode<decltype(fax::kWhiteLookup), kOrder>(fax::kWhiteLookup)
                           : r.ReadCode<decltype(fax::kBlackLookup), kOrder>(fax::kBlackLookup);
    }
    // A two-dimensional mode code (T.4 table 4), 3000 and above.
    template <int kOrder>
    [[gnu::always_inline]] static int ReadModeCode(fax::TBitReader& r) {
        return r.ReadCode<decltype(fax::kModeLookup), kOrder>(fax::kModeLookup);
    }
    // Writes the run of a run code (0 or below) in the colour. A make-up
    // code (64 pixels or more) is followed by more of the same run; a
    // terminating code ends it, and the colour changes: true then.
    [[gnu::always_inline]] static bool ApplyRun(int code, int& colour, TBitmapWriter& out,
                                                TBitmapWriter::TCursor& w, int invert) {
        const std::int64_t length = -code;
        out.PutRun(w, length, colour ^ invert);
        const bool terminating = length < 64;
        colour ^= terminating ? 1 : 0;
        return terminating;
    }

    // A run of the colour (0 white, 1 black) and the run of the other
    // colour after it, in one lookup: where the bits ahead start such a
    // pair far from the data's end, the row has room for their two changes
    // and both fit in what it still misses (kMayFill: they may also fill
    // it). False, with nothing read or written, otherwise.
    template <int kOrder, int kInvert, bool kMayFill>
    [[gnu::always_inline]] static bool TakeRunPair(fax::TBitReader& r, TBitmapWriter::TCursor& w,
                                                   int colour) {
        if (!r.template PrepareFarFromEnd<kOrder>()) return false;
        const auto& pairs = colour == 0 ? fax::kWhiteBlackPairs : fax::kBlackWhitePairs;
        const fax::TRunPair pair =
            pairs[static_cast<std::size_t>(r.template Peek<fax::kRunPairBits>())];
        const std::int64_t room = w.Width - w.Pos - (kMayFill ? 0 : 1);
        if (pair.Bits == 0 || pair.First + pair.Second > room || w.Capacity - w.ChangesEnd < 2)
            [[unlikely]]
            return false;
        r.Consume(pair.Bits);
        TBitmapWriter::PutFittingRun(w, pair.First, colour ^ kInvert);
        TBitmapWriter::PutFittingRun(w, pair.Second, colour ^ kInvert ^ 1);
        return true;
    }

    std::int32_t width_;
    bool reverseBits_;
    bool invert_;
    fax::TBitReader reader_;

private:
    // Decodes the data into out, then makes the rows it did not reach white.
    void Run(const std::uint8_t* data, std::int64_t dataLength, TBitmapWriter& out);
};

}  // namespace fax2gif
