#pragma once
// The trailer block that ends a GIF file: the single byte 0x3B.

#include "gif/GIFItem.h"

namespace fax2gif {

class TGIFTrailer : public TGIFItem {
public:
    static constexpr std::uint8_t kTrailer = 0x3B;
    using TGIFItem::TGIFItem;
    const char* ClassName() const override { return "TGIFTrailer"; }
    void SaveToStream(TStream& stream) override;
};

}  // namespace fax2gif
