#pragma once
// Decoders opened up for the tests: the code reader over bytes set directly,
// and the search for b1 and b2 on a reference row placed by hand.

#include <cstdint>
#include <vector>

#include "fax/TIFFDECODER2.h"

namespace faxtest {

using namespace fax2gif;

// A decoder whose input can be set directly, to drive the code reader
// through the decoders' own code reading.
class TReaderProbe : public TCustomDecoder {
public:
    explicit TReaderProbe(bool reverse = false) : TCustomDecoder(1728, reverse, false) {}
    void DecodeStrip(TBitmapWriter&) override {}
    void Start(const std::vector<std::uint8_t>& data) {
        data_ = data;
        StartInput(data_.data(), static_cast<std::int64_t>(data_.size()));
    }

    bool ReadBit() { return reader_.ReadBit(); }
    // A run code of the colour (0 white, 1 black), as the decoders read it.
    int ReadRunCode(int colour) {
        return TCustomDecoder::ReadRunCode<fax::TBitReader::kAnyOrder>(reader_, colour);
    }
    int ReadModeCode() { return TCustomDecoder::ReadModeCode<fax::TBitReader::kAnyOrder>(reader_); }
    void SkipEOL(int& eolCount) { reader_.SkipEOL(eolCount); }
    bool PrepareFarFromEnd() { return reader_.PrepareFarFromEnd(); }

    std::uint64_t Consumed() const { return reader_.Consumed(); }
    std::int64_t DataBitsLeft() const { return reader_.DataBitsLeft(); }
    bool NoDataLeft() const { return reader_.NoDataLeft(); }
    bool FillerTaken() const { return reader_.FillerTaken(); }
    // The byte counter of a bit-serial reader that moves to a new byte only
    // when a bit of it is asked for: the byte count while the first byte is
    // read, one less for each further byte, 0 once a filler bit is taken.
    std::int64_t Available() const {
        const std::uint64_t taken = Consumed(), length = data_.size();
        if (length == 0) return 0;
        if (taken == 0) return static_cast<std::int64_t>(length);
        const std::uint64_t moved = (taken - 1) / 8;
        return moved >= length ? 0 : static_cast<std::int64_t>(length - moved);
    }

private:
    std::vector<std::uint8_t> data_;
};

// b1 and b2 as the two-dimensional decoders find them on the row above
// out's current row, for a0 at a0Marker (-1: the imaginary white pixel
// before the row, else the first pixel not yet decoded) and the current
// colour (0 white, 1 black). Either is the width when there is none.
struct TReferenceElements {
    std::int64_t B1, B2;
};

class TReferenceProbe : public T2DDecoder {
public:
    static TReferenceElements FindB1B2(const TBitmapWriter& out, std::int64_t a0Marker,
                                       int colour) {
        TReference ref = Reference(out);
        const std::size_t b1 =
            FindB1Index(ref, out.Width(), out.Cursor().Pos, a0Marker != -1, colour & 1);
        return {ref.Changes[b1], ref.Changes[B2Index(b1)]};
    }
};

}  // namespace faxtest
