#include "gif/GIFImage.h"

#include <algorithm>

#include "gif/OutputBuffer.h"
#include "platform/Exceptions.h"
#include "platform/PictureFormats.h"

namespace fax2gif {

void TGIFImageList::SaveToStream(TStream& stream) {
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        Frame(i).SaveToStream(stream);
        // This is (i + 1) * 100 / count rounded to the nearest integer: three frames report 33, 67
        // and 100.
        if (Image() != nullptr)
            Image()->NotifyProgress(TProgressStage::Running, ((i + 1) * 200 + count) / (2 * count),
                                    GIFText::Saving);
    }
}

TGIFImage::TGIFImage()
    : images_(std::make_unique<TGIFImageList>(this)), header_(std::make_unique<TGIFHeader>(this)) {
    // Needs both members in place: ComposeScreenFlags comes back through the image to read the
    // frames and the global table.
    RemoveAllFrames();
}

TGIFImage::~TGIFImage() {
    // A dying frame looks itself up through Images(), so the frames must go while images_ is still
    // intact, not during its own destruction.
    RemoveAllFrames();
}

void TGIFImage::Assign(const TPersistent* source) {
    if (source == this) return;
    if (source == nullptr) {
        RemoveAllFrames();
        return;
    }
    // Emptying first sets the screen to 0 x 0, so the new frame sizes it without a warning about a
    // screen that is too small.
    RemoveAllFrames();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->Assign(source);
    } catch (const EConvertError&) {
        // The source may still know how to assign itself to an image.
        frame.reset();
        TPersistent::Assign(source);
        return;
    }
    AppendFrame(std::move(frame));
}

int TGIFImage::AppendFrame(const TPersistent& source) {
    if (dynamic_cast<const TGraphic*>(&source) == nullptr)
        throw GIFException(GIFText::UnsupportedObject);
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(&source);
    return AppendFrame(std::move(frame));
}

int TGIFImage::AppendFrame(std::unique_ptr<TGIFSubImage> frame) {
    if (!frame) throw GIFException(GIFText::UnsupportedObject);
    // Done before the frame is listed: if its bounds are refused, the exception frees the frame
    // and the list stays as it was.
    if (frame->Image() != this) frame->MoveToImage(*this);
    int index = images_->Add(std::move(frame));
    Changed();
    return index;
}

void TGIFImage::RemoveAllFrames() {
    images_->Clear();
    header_->ColorMap().RemoveAllColors();
    // The fields are set directly because SetWidth and SetHeight would call Changed() for each.
    header_->Descriptor().ScreenWidth = 0;
    header_->Descriptor().ScreenHeight = 0;
    header_->ComposeScreenFlags();
}

namespace {
// Sets one side of the logical screen, side, to value: GIFException when
// value is more than a GIF holds, or when a frame's far edge on that side
// (farEdge(frame)) lies past it. Answers whether the side changed.
template <typename FarEdge>
bool SetScreenSide(const TGIFImageList& frames, std::uint16_t& side, int value, FarEdge farEdge,
                   const char* tooSmall) {
    if (value < 0 || value > TGIFSubImage::kMaxExtent) throw GIFException(GIFText::TooLarge);
    for (int i = 0; i < frames.Count(); ++i)
        if (farEdge(frames.Frame(i)) > value) throw GIFException(tooSmall);
    if (value == side) return false;
    side = static_cast<std::uint16_t>(value);
    return true;
}
}  // namespace

void TGIFImage::SetWidth(int value) {
    const auto right = [](const TGIFSubImage& frame) { return frame.Left() + frame.Width(); };
    if (SetScreenSide(*images_, header_->Descriptor().ScreenWidth, value, right,
                      GIFText::ImageWidthTooSmall))
        Changed();
}

void TGIFImage::SetHeight(int value) {
    const auto bottom = [](const TGIFSubImage& frame) { return frame.Top() + frame.Height(); };
    if (SetScreenSide(*images_, header_->Descriptor().ScreenHeight, value, bottom,
                      GIFText::ImageHeightTooSmall))
        Changed();
}

int TGIFImage::RequiredVersion() const {
    int version = 0;
    for (int i = 0; i < images_->Count() && version < 2; ++i)
        version = std::max(version, images_->Frame(i).RequiredVersion());
    return version;
}

int TGIFImage::MaxBitDepth() const {
    int depth = header_->ColorMap().BitDepth();
    for (int i = 0; i < images_->Count(); ++i)
        depth = std::max(depth, images_->Frame(i).ColorMap().BitDepth());
    return depth;
}

int TGIFImage::MaxResolution() const {
    return MaxBitDepth() - 1;
}

void TGIFImage::SaveToStream(TStream& stream) {
    NotifyProgress(TProgressStage::Starting, 0, GIFText::Saving);
    TOutputBuffer buffer(stream);
    try {
        header_->SaveToStream(buffer);
        images_->SaveToStream(buffer);
        TGIFTrailer(this).SaveToStream(buffer);
        // Flushed inside the try block, so a failure here also ends the progress report at 0 and
        // reaches the caller.
        buffer.Flush();
    } catch (...) {
        // What was written before the failure still reaches the stream.
        try {
            buffer.Flush();
        } catch (...) {
        }
        // The inner catch drops a second flush error, so the rethrow passes on the first failure.
        NotifyProgress(TProgressStage::Ending, 0, GIFText::Saving);
        throw;
    }
    NotifyProgress(TProgressStage::Ending, 100, GIFText::Saving);
}

void TGIFImage::LoadFromStream(TStream&) {
    throw GIFException(GIFText::ReadingUnsupported);
}

void TGIFImage::ReportWarning(TPersistent* sender, int severity, const std::string& message) {
    if (WarningHandler) WarningHandler(sender, severity, message);
}

namespace {
// GIF images in the picture-format registry, for the run of the program.
const TFormatRegistration kGIFFormat("GIF", "GIF Image", TGraphicClass::Of<TGIFImage>());
}  // namespace

}  // namespace fax2gif
