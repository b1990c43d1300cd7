#pragma once
// A GIF image in memory: the header with the logical screen and global
// colour table, and the frames in file order. Assigning a bitmap makes one
// frame of it; saving writes a complete GIF file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gif/ColorMap.h"
#include "gif/GIFException.h"
#include "gif/GIFHeader.h"
#include "gif/GIFItem.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFTrailer.h"
#include "platform/Graphic.h"

namespace fax2gif {

// Receives the warnings of an image and its blocks.
using TGIFWarningEvent =
    std::function<void(TPersistent* sender, int severity, const std::string& message)>;

// The frames of an image.
class TGIFImageList : public TGIFList {
public:
    using TGIFList::TGIFList;
    const char* ClassName() const override { return "TGIFImageList"; }
    int Add(std::unique_ptr<TGIFSubImage> frame) { return AddItem(std::move(frame)); }
    TGIFSubImage& Frame(int index) const { return static_cast<TGIFSubImage&>(Item(index)); }
    // Every frame, with a progress report after each.
    void SaveToStream(TStream& stream) override;
};

// Registered in the picture-format registry for "GIF" as "GIF Image".
class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    const char* ClassName() const override { return "TGIFImage"; }

    // Replaces the frames by one frame made from source; nullptr empties
    // the image. After a failure the image holds no frames.
    void Assign(const TPersistent* source) override;
    // Appends a new frame made from a graphic; GIFException "Object type not
    // supported for operation" for anything else, a frame included: a
    // frame is handed over whole, below. Answers the frame's index.
    int AppendFrame(const TPersistent& source);
    // Appends the frame itself and takes it over. A frame made for another
    // image, or for none, becomes this image's: its warnings come here and
    // the logical screen grows to cover it. GIFException "Object type not
    // supported for operation" for no frame.
    int AppendFrame(std::unique_ptr<TGIFSubImage> frame);
    // No frames, an empty global table, a screen of 0 x 0.
    void RemoveAllFrames();

    bool GetEmpty() const override { return images_->Count() == 0; }
    int GetWidth() const override { return header_->Descriptor().ScreenWidth; }
    int GetHeight() const override { return header_->Descriptor().ScreenHeight; }
    // GIFException when a frame reaches beyond the new size (the screen is
    // then unchanged) or the size exceeds 65535.
    void SetWidth(int value) override;
    void SetHeight(int value) override;

    // 0 without frames, else the highest version a frame needs.
    int RequiredVersion() const;
    // The largest BitDepth of the global and the local tables.
    int MaxBitDepth() const;
    // The largest BitDepth - 1 of the same tables; -1 when all are empty.
    int MaxResolution() const;

    void SaveToStream(TStream& stream) override;
    // GIFException: this program writes GIF files but does not read them.
    void LoadFromStream(TStream& stream) override;

    // Hands a warning to WarningHandler, if one is set.
    virtual void ReportWarning(TPersistent* sender, int severity, const std::string& message);
    void NotifyProgress(TProgressStage stage, int percent, const std::string& message) {
        Progress(stage, percent, message);
    }

    TGIFHeader& Header() const { return *header_; }
    TGIFImageList& Images() const { return *images_; }

    // 1 would select a run-length encoder, which this program lacks; every
    // value writes LZW.
    std::uint8_t EncoderChoice = 0;
    TGIFWarningEvent WarningHandler;

private:
    std::unique_ptr<TGIFImageList> images_;
    std::unique_ptr<TGIFHeader> header_;
};

}  // namespace fax2gif
