#pragma once
// The header block of a GIF file: signature and version, the logical screen
// descriptor and the global colour table.

#include <array>
#include <cstdint>
#include <memory>

#include "gif/ColorMap.h"
#include "gif/GIFItem.h"

namespace fax2gif {

// The logical screen descriptor, field for field as it is written (numbers
// little-endian).
struct TGIFScreenDescriptor {
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    std::uint8_t PackedFields = 0;
    std::uint8_t BackgroundColorIndex = 0;
    std::uint8_t AspectRatio = 0;

    static constexpr std::uint8_t kGlobalColorTable = 0x80;
    static constexpr std::uint8_t kColorResolution = 0x70;
    static constexpr std::uint8_t kSorted = 0x08;
    static constexpr std::uint8_t kTableSize = 0x07;

    std::array<std::uint8_t, 7> Bytes() const;
};

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image);
    const char* ClassName() const override { return "TGIFHeader"; }

    // 2 when the global table is sorted or an aspect ratio is given. The
    // image's version does not consult it.
    int RequiredVersion() const override;
    // "GIF", "87a" or "89a" as the image requires, the screen descriptor and
    // the global table when present. GIFException "Unsupported GIF version"
    // before any byte when the image has no frames.
    void SaveToStream(TStream& stream) override;
    // Rebuilds the packed flags from the colour tables of the image.
    void ComposeScreenFlags();

    TGIFScreenDescriptor& Descriptor() { return screen_; }
    const TGIFScreenDescriptor& Descriptor() const { return screen_; }
    TGIFGlobalColorMap& ColorMap() const { return *colorMap_; }

private:
    TGIFScreenDescriptor screen_;
    std::unique_ptr<TGIFGlobalColorMap> colorMap_;
};

}  // namespace fax2gif
