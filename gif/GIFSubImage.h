#pragma once
// One frame of a GIF image: its image descriptor, local colour table,
// pixel indices and extension blocks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gif/ColorMap.h"
#include "gif/GIFExtension.h"
#include "gif/GIFItem.h"
#include "gif/PixelRuns.h"
#include "platform/Bitmap.h"
#include "platform/PageChanges.h"

namespace fax2gif {

// The image descriptor, field for field as it is written (numbers
// little-endian).
struct TGIFFrameDescriptor {
    std::uint8_t Separator = 0x2C;
    std::uint16_t Left = 0;
    std::uint16_t Top = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t PackedFields = 0;

    static constexpr std::uint8_t kLocalColorTable = 0x80;
    static constexpr std::uint8_t kInterlaced = 0x40;
    static constexpr std::uint8_t kSorted = 0x20;
    static constexpr std::uint8_t kReserved = 0x18;
    static constexpr std::uint8_t kTableSize = 0x07;

    std::array<std::uint8_t, 10> Bytes() const;
};

class TGIFSubImage : public TGIFItem {
public:
    // The largest position or size a descriptor can hold.
    static constexpr int kMaxExtent = 65535;

    // A frame made for an image (or for none) that is not yet in its list;
    // the image outlives it.
    explicit TGIFSubImage(TGIFImage* image);
    // A frame freed while it is in its image's frame list first leaves the
    // list, so that the list never holds a freed frame.
    ~TGIFSubImage() override;
    const char* ClassName() const override { return "TGIFSubImage"; }

    // From a bitmap: size, local colour table and the pixels' index values
    // (a 1-bit bitmap's rows are kept packed). From rows held as their
    // changing elements (TPageChanges): the same as from the 1-bit bitmap of
    // those rows. Other sources raise EConvertError unless they can assign
    // themselves. A bitmap marked transparent gives an opaque frame: no
    // colour for transparent pixels and no graphic control extension are
    // made here.
    void Assign(const TPersistent* source) override;
    // 2 when the local table is sorted or the frame has an extension.
    int RequiredVersion() const override;
    // Extensions, then unless the frame is empty its descriptor, local
    // table and image data.
    void SaveToStream(TStream& stream) override;

    // Stores the bounds; a new size reallocates the pixels (zero-filled).
    // Grows the image's logical screen to cover the frame, with warnings
    // when a non-empty screen was too small. GIFException when the frame
    // would reach beyond 65535 pixels.
    void SetFrameBounds(int left, int top, int width, int height);
    // The same, without making pixels for a new size.
    void StoreFrameBounds(int left, int top, int width, int height);
    void SetLeft(int value) { SetFrameBounds(value, Top(), Width(), Height()); }
    void SetTop(int value) { SetFrameBounds(Left(), value, Width(), Height()); }
    void SetWidth(int value) { SetFrameBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetFrameBounds(Left(), Top(), Width(), value); }
    int Left() const { return descriptor_.Left; }
    int Top() const { return descriptor_.Top; }
    int Width() const { return descriptor_.Width; }
    int Height() const { return descriptor_.Height; }

    // Width x height bytes of 0, or none when that is 0.
    void AllocatePixels();
    void ReleasePixels();
    bool IsEmptyFrame() const;
    // Drops extensions, colours, pixels and the bitmap copy; size 0 x 0.
    void ResetFrame();

    // Rebuilds the descriptor's packed flags from the local table.
    void ComposeFrameFlags();
    // The LZW minimum code size, the codes in data sub-blocks and the
    // block terminator.
    void EncodeImageData(TStream& stream);

    bool Interlaced() const { return descriptor_.PackedFields & TGIFFrameDescriptor::kInterlaced; }
    TGIFFrameDescriptor& Descriptor() { return descriptor_; }
    const TGIFFrameDescriptor& Descriptor() const { return descriptor_; }
    TGIFLocalColorMap& ColorMap() const { return *colorMap_; }
    TGIFExtensionList& Extensions() const { return *extensions_; }

    // PixelData: one colour index per pixel, rows top to bottom. A frame
    // made from a 1-bit bitmap (or from row changes) keeps its pixels packed
    // in the copy of its source, which the encoder reads directly, and
    // unpacks them here when they are first asked for.
    std::uint8_t* Data();
    const std::uint8_t* Data() const;
    std::size_t DataSize() const { return dataSize_; }
    // True while the pixels are held packed in the bitmap copy only.
    bool PixelsPacked() const { return packed_; }

    // The copy of the bitmap the frame was made from, if any.
    const TBitmap* Bitmap() const { return bitmap_.get(); }

    // Progress of the owning image's graphic notification.
    void ReportProgress(TProgressStage stage, int percent, const char* message);

private:
    friend class TGIFImage;  // AppendFrame takes frames made for other images

    // The frame and its extensions now belong to image, whose logical
    // screen grows to cover the frame as when its bounds are set.
    void MoveToImage(TGIFImage& image);

    struct FreePixels {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };

    // Resets the frame and, unless the image is empty (false), gives it the
    // image's size. GIFException for a size beyond 65535 pixels.
    bool StartImport(bool empty, int width, int height);
    void ImportBitmap(const TBitmap& source);
    void ImportChanges(const TPageChanges& source);
    TPackedRows PackedRows() const;
    void UnpackPixels() const;

    TGIFFrameDescriptor descriptor_;
    std::unique_ptr<TGIFLocalColorMap> colorMap_;
    std::unique_ptr<TGIFExtensionList> extensions_;
    mutable std::unique_ptr<std::uint8_t[], FreePixels> pixels_;
    std::size_t dataSize_ = 0;
    mutable bool packed_ = false;  // the pixels are the bits of bitmap_ or runs_
    std::unique_ptr<TBitmap> bitmap_;
    std::unique_ptr<TPageChanges> runs_;
};

}  // namespace fax2gif
