/*
 * Produces the opening block of a GIF file: six signature bytes, seven descriptor bytes and, if
 * the flags announce it, the global colour table. SaveToStream settles the version first, so an
 * unsupported one leaves the stream untouched. It then rebuilds the packed flags from the current
 * colour tables, and writes last.
 */
#include "gif/GIFHeader.h"

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "platform/Streams.h"

namespace fax2gif {

std::array<std::uint8_t, 7> TGIFScreenDescriptor::Bytes() const {
    return {static_cast<std::uint8_t>(ScreenWidth),
            static_cast<std::uint8_t>(ScreenWidth >> 8),
            static_cast<std::uint8_t>(ScreenHeight),
            static_cast<std::uint8_t>(ScreenHeight >> 8),
            PackedFields,
            BackgroundColorIndex,
            AspectRatio};
}

TGIFHeader::TGIFHeader(TGIFImage* image)
    : TGIFItem(image), colorMap_(std::make_unique<TGIFGlobalColorMap>(this)) {}

int TGIFHeader::RequiredVersion() const {
    return colorMap_->Sorted() || screen_.AspectRatio != 0 ? 2 : 1;
}

void TGIFHeader::ComposeScreenFlags() {
    // Without an image the header's own table is all there is.
    int maxDepth = Image() != nullptr ? Image()->MaxBitDepth() : colorMap_->BitDepth();
    int maxResolution = Image() != nullptr ? Image()->MaxResolution() : colorMap_->BitDepth() - 1;
    // With no colours in any table the resolution is -1, whose low three bits are 7. The size
    // field below becomes 7 the same way, giving 0x77.
    int flags = (maxResolution & 7) << 4;
    if (colorMap_->Count() > 0) {
        // The size field holds the depth less one: 256 entries need 8 bits and store 7, which
        // matches the 2^BitDepth entries WriteTable writes.
        flags |= TGIFScreenDescriptor::kGlobalColorTable | ((colorMap_->BitDepth() - 1) & 7);
        if (colorMap_->Sorted()) flags |= TGIFScreenDescriptor::kSorted;
    } else {
        flags |= (maxDepth - 1) & 7;
    }
    screen_.PackedFields = static_cast<std::uint8_t>(flags);
}

void TGIFHeader::SaveToStream(TStream& stream) {
    int version = Image() != nullptr ? Image()->RequiredVersion() : RequiredVersion();
    if (version != 1 && version != 2) throw GIFException(GIFText::UnsupportedVersion);
    ComposeScreenFlags();
    std::array<std::uint8_t, 13> bytes{
        'G', 'I', 'F', '8', version == 1 ? std::uint8_t{'7'} : std::uint8_t{'9'}, 'a'};
    auto screen = screen_.Bytes();
    std::copy(screen.begin(), screen.end(), bytes.begin() + 6);
    stream.WriteBuffer(bytes.data(), bytes.size());
    if (screen_.PackedFields & TGIFScreenDescriptor::kGlobalColorTable)
        colorMap_->WriteTable(stream);
}

}  // namespace fax2gif
