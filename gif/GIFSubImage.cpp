/*
 * Holds one frame of the image and turns bitmaps or page rows into colour indices and, on saving,
 * into descriptor, colour table and LZW data. The pixels are in one of two states. Either pixels_
 * has one byte per pixel, or packed_ is set and the 1-bit copy in bitmap_ or runs_ stands in for
 * them. Data() changes the packed state into the byte state on first use, while saving a packed
 * frame that is not interlaced reads the bits directly. Imports first reset the frame, then store
 * its size, which may enlarge the image's screen, and then load colours and pixels.
 */
#include "gif/GIFSubImage.h"

#include <vector>

#include "gif/BitmapImport.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/LZWEncoder.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace fax2gif {

// Numbers go low byte first: a width of 300 (0x012C) is written as 2C 01.
std::array<std::uint8_t, 10> TGIFFrameDescriptor::Bytes() const {
    auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
    auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
    return {Separator, lo(Left),  hi(Left),   lo(Top),    hi(Top),
            lo(Width), hi(Width), lo(Height), hi(Height), PackedFields};
}

TGIFSubImage::TGIFSubImage(TGIFImage* image)
    : TGIFItem(image),
      colorMap_(std::make_unique<TGIFLocalColorMap>(this)),
      extensions_(std::make_unique<TGIFExtensionList>(image)) {}

TGIFSubImage::~TGIFSubImage() {
    // A frame deleted through its list is already unlinked and Extract finds nothing. A frame
    // destroyed directly while still listed is found here, and release() keeps the returned
    // pointer from deleting it again.
    if (Image() == nullptr) return;
    // The list lets go of the frame without freeing it a second time.
    if (std::unique_ptr<TGIFItem> self = Image()->Images().Extract(*this)) (void)self.release();
}

void TGIFSubImage::MoveToImage(TGIFImage& image) {
    SetImage(&image);
    extensions_->SetImage(&image);
    // The bounds do not change; storing them again makes the new image's screen grow to cover the
    // frame.
    StoreFrameBounds(Left(), Top(), Width(), Height());
}

void TGIFSubImage::Assign(const TPersistent* source) {
    if (source == this) return;
    if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        ImportBitmap(*bitmap);
        return;
    }
    if (auto* runs = dynamic_cast<const TPageChanges*>(source)) {
        ImportChanges(*runs);
        return;
    }
    TPersistent::Assign(source);
}

int TGIFSubImage::RequiredVersion() const {
    int version = colorMap_->Sorted() ? 2 : 1;
    for (int i = 0; i < extensions_->Count() && version < 2; ++i)
        version = std::max(version, extensions_->Extension(i).RequiredVersion());
    return version;
}

void TGIFSubImage::SetFrameBounds(int left, int top, int width, int height) {
    // Compared before the store, which overwrites the old size. A pure move keeps the pixels,
    // while a new size discards them and starts again with index 0 throughout.
    const bool sizeChanged = width != descriptor_.Width || height != descriptor_.Height;
    StoreFrameBounds(left, top, width, height);
    if (sizeChanged) {
        bitmap_.reset();
        runs_.reset();
        AllocatePixels();
    }
}

void TGIFSubImage::StoreFrameBounds(int left, int top, int width, int height) {
    // A descriptor holds 16-bit positions and sizes, and the frame must fit
    // in a logical screen of 16-bit size.
    auto fits = [](int start, int extent) {
        // The sum is taken in 64 bits so that two large int values cannot overflow. A start of
        // 65000 with an extent of 600 gives 65600 and is refused.
        return start >= 0 && extent >= 0 && std::int64_t{start} + extent <= kMaxExtent;
    };
    // Both directions are checked before the descriptor is touched, so a refused call leaves the
    // old bounds.
    if (!fits(left, width) || !fits(top, height)) throw GIFException(GIFText::TooLarge);

    descriptor_.Left = static_cast<std::uint16_t>(left);
    descriptor_.Top = static_cast<std::uint16_t>(top);
    descriptor_.Width = static_cast<std::uint16_t>(width);
    descriptor_.Height = static_cast<std::uint16_t>(height);

    TGIFImage* image = Image();
    if (image == nullptr) return;
    bool warned = false;
    // A screen still 0 wide takes its size from the frame silently. One already 100 wide, given a
    // frame at 50 with width 80, warns and grows to 130.
    if (image->GetWidth() < left + width) {
        if (image->GetWidth() > 0) {
            ReportWarning(GIFSeverity::Warning, GIFText::ImageWidthTooSmall);
            warned = true;
        }
        // The descriptor already holds the new bounds, so SetWidth's check of a listed frame finds
        // its right edge equal to the new width and accepts it.
        image->SetWidth(left + width);
    }
    if (image->GetHeight() < top + height) {
        if (image->GetHeight() > 0) {
            ReportWarning(GIFSeverity::Warning, GIFText::ImageHeightTooSmall);
            warned = true;
        }
        image->SetHeight(top + height);
    }
    if (warned) ReportWarning(GIFSeverity::Warning, GIFText::ExceedsScreen);
}

void TGIFSubImage::AllocatePixels() {
    ReleasePixels();
    std::size_t size = static_cast<std::size_t>(descriptor_.Width) * descriptor_.Height;
    if (size == 0) return;
    pixels_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
    if (!pixels_) RaiseOutOfMemory();
    dataSize_ = size;
}

void TGIFSubImage::ReleasePixels() {
    // The source copies in bitmap_ and runs_ stay; a caller that no longer wants them resets them
    // itself.
    pixels_.reset();
    dataSize_ = 0;
    packed_ = false;
}

bool TGIFSubImage::IsEmptyFrame() const {
    // A packed frame has no pixels_ yet still counts as filled.
    return (!pixels_ && !packed_) || dataSize_ == 0 || descriptor_.Width == 0 ||
           descriptor_.Height == 0;
}

std::uint8_t* TGIFSubImage::Data() {
    if (packed_) UnpackPixels();
    return pixels_.get();
}

const std::uint8_t* TGIFSubImage::Data() const {
    if (packed_) UnpackPixels();
    return pixels_.get();
}

TPackedRows TGIFSubImage::PackedRows() const {
    // The const row access keeps the pixels shared with the source bitmap.
    const TBitmap& bitmap = *bitmap_;
    // Valid just for a frame packed from a bitmap. Callers test runs_ first, since bitmap_ is null
    // for a frame made from page changes.
    return {bitmap.ScanLine(0), static_cast<std::ptrdiff_t>(bitmap.Stride()), bitmap.Stride()};
}

void TGIFSubImage::UnpackPixels() const {
    // The bytes are built in a local buffer and stored at the end, so a failure on the way leaves
    // the frame packed and usable.
    std::unique_ptr<std::uint8_t[], FreePixels> pixels(
        static_cast<std::uint8_t*>(std::malloc(dataSize_)));
    if (!pixels) RaiseOutOfMemory();
    if (runs_) {
        // One bit per pixel, rounded up to whole bytes: a width of 10 needs 2.
        std::vector<std::uint8_t> row((static_cast<std::size_t>(Width()) + 7) / 8);
        for (int y = 0; y < Height(); ++y) {
            runs_->PackRow(y, row.data());
            UnpackBitRow(row.data(), Width(), pixels.get() + static_cast<std::size_t>(y) * Width());
        }
    } else {
        const TPackedRows rows = PackedRows();
        for (int y = 0; y < Height(); ++y)
            UnpackBitRow(rows.first + y * rows.stride, Width(),
                         pixels.get() + static_cast<std::size_t>(y) * Width());
    }
    pixels_ = std::move(pixels);
    packed_ = false;
}

void TGIFSubImage::ResetFrame() {
    extensions_->Clear();
    colorMap_->RemoveAllColors();
    ReleasePixels();
    SetHeight(0);
    SetWidth(0);
    bitmap_.reset();
    runs_.reset();
}

void TGIFSubImage::ReportProgress(TProgressStage stage, int percent, const char* message) {
    if (Image() != nullptr) Image()->NotifyProgress(stage, percent, message);
}

bool TGIFSubImage::StartImport(bool empty, int width, int height) {
    ResetFrame();
    if (empty) return false;
    // Both sizes are tested before either is stored, so an excessive height does not first widen
    // the image's screen.
    if (width > kMaxExtent || height > kMaxExtent) throw GIFException(GIFText::TooLarge);
    // The width, then the height, as SetWidth and SetHeight store them,
    // without making pixels.
    StoreFrameBounds(Left(), Top(), width, Height());
    StoreFrameBounds(Left(), Top(), Width(), height);
    return true;
}

void TGIFSubImage::ImportBitmap(const TBitmap& source) {
    // The pixels are made below, once, and a 1-bit bitmap needs none.
    if (!StartImport(source.Empty(), source.Width(), source.Height())) return;

    // Formats of up to 256 colours are read as they are; deeper ones are
    // gathered into a table of at most 256 colours as 24-bit pixels.
    TPixelFormat format = source.PixelFormat();
    bitmap_ = std::make_unique<TBitmap>();
    bitmap_->Assign(&source);
    if (format == TPixelFormat::pf1bit) {
        // The bits are the index values: they stay in the bitmap copy.
        ReleasePixels();
        // Counts the unpacked size, one byte per pixel, as UnpackPixels allocates it: 1000 by 800
        // pixels give 800000, though the bitmap copy stores bits.
        dataSize_ = static_cast<std::size_t>(Width()) * Height();
        packed_ = true;
    } else {
        AllocatePixels();
    }
    ReportProgress(TProgressStage::Starting, 0, GIFText::Converting);
    // From here a failure still sends the closing progress report, at 0 percent, before the
    // exception goes on.
    try {
        if (format != TPixelFormat::pf1bit && format != TPixelFormat::pf4bit &&
            format != TPixelFormat::pf8bit)
            format = TPixelFormat::pf24bit;
        TDIBReader reader(*bitmap_, format);
        switch (format) {
            case TPixelFormat::pf1bit:
                LoadBitRows(*this, reader);
                break;
            case TPixelFormat::pf4bit:
                // AllocatePixels has cleared packed_, so Data() hands out the zeroed buffer
                // without unpacking, here and in the cases below.
                UnpackNibbleRows(*this, reader, Data());
                break;
            case TPixelFormat::pf8bit:
                CopyByteRows(*this, reader, Data());
                break;
            default:
                GatherColorRows(*this, reader, Data());
                break;
        }
    } catch (...) {
        ReportProgress(TProgressStage::Ending, 0, GIFText::Converting);
        throw;
    }
    ReportProgress(TProgressStage::Ending, 100, GIFText::Converting);
}

void TGIFSubImage::ImportChanges(const TPageChanges& source) {
    // As a 1-bit bitmap is imported: the bits are the index values and stay
    // in the copy of the rows.
    if (!StartImport(source.Empty(), source.Width(), source.Height())) return;
    // StartImport has reset bitmap_, so a frame has at most one of the two source copies.
    runs_ = std::make_unique<TPageChanges>();
    runs_->Assign(&source);
    ReleasePixels();
    dataSize_ = static_cast<std::size_t>(Width()) * Height();
    packed_ = true;
    ReportProgress(TProgressStage::Starting, 0, GIFText::Converting);
    try {
        LoadOneBitRows(*this, source.Palette());
    } catch (...) {
        ReportProgress(TProgressStage::Ending, 0, GIFText::Converting);
        throw;
    }
    ReportProgress(TProgressStage::Ending, 100, GIFText::Converting);
}

void TGIFSubImage::ComposeFrameFlags() {
    std::uint8_t flags;
    if (colorMap_->Count() > 0) {
        // Five colours need 3 bits, so the size field stores 2 and the reader expects 8 entries,
        // the padded length WriteTable produces.
        flags = static_cast<std::uint8_t>(TGIFFrameDescriptor::kLocalColorTable |
                                          ((colorMap_->BitDepth() - 1) & 7));
        if (colorMap_->Sorted()) flags |= TGIFFrameDescriptor::kSorted;
    } else {
        // Without a local table only the interlace and reserved bits stay.
        flags = descriptor_.PackedFields &
                (TGIFFrameDescriptor::kInterlaced | TGIFFrameDescriptor::kReserved);
    }
    descriptor_.PackedFields = flags;
}

void TGIFSubImage::SaveToStream(TStream& stream) {
    // Extensions are written even for an empty frame, which then adds no descriptor, table or
    // image data.
    extensions_->SaveToStream(stream);
    if (IsEmptyFrame()) return;
    // Must precede Bytes(), which copies the packed flags as they are at that moment.
    ComposeFrameFlags();
    auto bytes = descriptor_.Bytes();
    stream.WriteBuffer(bytes.data(), bytes.size());
    colorMap_->WriteTable(stream);
    EncodeImageData(stream);
}

void TGIFSubImage::EncodeImageData(TStream& stream) {
    int bits, colors;
    if (colorMap_->Count() > 0) {
        bits = colorMap_->BitDepth();
        colors = colorMap_->Count();
    } else {
        // Without a local table the depth comes from the deepest table in the image: a depth of 4
        // gives 16 colours.
        bits = Image() != nullptr ? Image()->MaxBitDepth() : 0;
        colors = 1 << bits;
    }
    // Every encoder choice writes LZW: no other pixel encoder exists here.
    TLZWEncoder encoder;
    // The runs are tested before the bitmap rows because PackedRows() dereferences bitmap_. An
    // interlaced frame takes the last branch, where Data() unpacks it first.
    if (packed_ && !Interlaced() && runs_)
        encoder.Encode(stream, bits, *runs_, colors);
    else if (packed_ && !Interlaced())
        encoder.Encode(stream, bits, Width(), Height(), PackedRows(), colors);
    else
        encoder.Encode(stream, bits, Width(), Height(), Interlaced(), Data(), colors);
}

}  // namespace fax2gif
