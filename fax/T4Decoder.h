#pragma once
// T.4 one-dimensional decoding (Modified Huffman): every row is preceded by
// an EOL and coded as alternating white and black runs, starting with white.

#include "fax/CustomDecoder.h"

namespace fax2gif {

class TT4Decoder : public TCustomDecoder {
public:
    using TCustomDecoder::TCustomDecoder;

    // A row ends only at the EOL that follows it, at a bad code or at the
    // end of the data, never by reaching the width: missing pixels become
    // white, surplus pixels are dropped. Data before the first EOL is skipped,
    // and after a bad code decoding resumes at the next EOL.
    void Decode(const std::uint8_t* data, std::uint8_t* dest, std::int64_t dataLength,
                std::int64_t destSize) override;
};

}  // namespace fax2gif
