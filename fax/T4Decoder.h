#pragma once
// T.4 one-dimensional decoding (Modified Huffman, T.4 §4.1): every row is
// preceded by an EOL (§4.1.2), which fill zeros may precede (§4.1.3), and
// coded as alternating white and black runs, starting with white (§4.1.1).
// Each run is zero or more make-up codes (multiples of 64 pixels) and one
// terminating code (0 to 63 pixels). The same code without EOLs, each row
// starting on a byte boundary, is TIFF compression 2; it is read with
// aligned rows.

#include "fax/CustomDecoder.h"

namespace fax2gif {

class TT4Decoder : public TCustomDecoder {
public:
    // alignedRows: rows without EOLs, each from a byte boundary.
    TT4Decoder(std::int32_t width, bool reverseBitOrder, bool invertColours,
               bool alignedRows = false)
        : TCustomDecoder(width, reverseBitOrder, invertColours), alignedRows_(alignedRows) {}

protected:
    // A row ends once a terminating code gives it the width (what follows
    // up to the next EOL is skipped), at an EOL, at a bad code or at the end
    // of the data; rows are finished as TBitmapWriter::FinishRow says. Data
    // before the first EOL is skipped, and after a bad code decoding resumes
    // at the next EOL.
    // With aligned rows, a row ends once a terminating code gives it the
    // width, or at an EOL, a bad code or the end of the data; the next row
    // starts at the next byte.
    void DecodeStrip(TBitmapWriter& out) override;

private:
    // The row loops of the two forms, for the reader's bit order and the
    // inversion.
    template <int kOrder, int kInvert>
    void DecodeRowsAfterEOLs(TBitmapWriter& out);
    template <int kOrder, int kInvert>
    void DecodeAlignedRows(TBitmapWriter& out);

    bool alignedRows_;
};

}  // namespace fax2gif
