#pragma once
// The picture-format registry: for a file extension, the graphic class that
// handles such files and a description of the format. The library's graphic
// classes register themselves when the program starts (the fax TIFF page for
// "tif" as "TIFF Class F", the GIF image for "GIF" as "GIF Image") and are
// removed again when it ends. A class's registration is part of the class's
// own code, so a program sees it when it links that class. Nothing in the
// conversion looks here: it names the classes it uses.

#include <memory>
#include <string>
#include <vector>

#include "platform/Graphic.h"

namespace fax2gif {

// A graphic class as a value: it makes empty graphics of its class. There
// is one value per class, so classes compare by address.
class TGraphicClass {
public:
    using TFactory = std::unique_ptr<TGraphic> (*)();

    template <class G>
    static const TGraphicClass& Of() {
        static const TGraphicClass graphicClass(
            []() -> std::unique_ptr<TGraphic> { return std::make_unique<G>(); });
        return graphicClass;
    }

    std::unique_ptr<TGraphic> Create() const { return create_(); }

    TGraphicClass(const TGraphicClass&) = delete;
    TGraphicClass& operator=(const TGraphicClass&) = delete;

private:
    explicit TGraphicClass(TFactory create) : create_(create) {}

    TFactory create_;
};

struct TFileFormat {
    std::string Extension;  // as registered, without the "."
    std::string Description;
    const TGraphicClass* GraphicClass;
};

class TPictureFormats {
public:
    // The process's registry, the one the library's classes register with.
    static TPictureFormats& Registry();

    // Adds a format; for an extension registered before, the latest
    // registration is the one found. A leading "." of extension is dropped.
    void Register(const std::string& extension, const std::string& description,
                  const TGraphicClass& graphicClass);
    // Removes every format of the class.
    void Unregister(const TGraphicClass& graphicClass);

    // The format of an extension, with or without its ".", letters in any
    // case; nullptr when none is registered (also for an empty extension).
    const TFileFormat* Find(const std::string& extension) const;
    // The format of a file name's extension (ExtractFileExt).
    const TFileFormat* FindForFile(const std::string& fileName) const;
    // Every format, in the order of registration.
    const std::vector<TFileFormat>& Formats() const { return formats_; }

private:
    std::vector<TFileFormat> formats_;
};

// Registers a format with the process's registry for as long as it lives;
// a static one registers a class for the run of the program.
class TFormatRegistration {
public:
    TFormatRegistration(const std::string& extension, const std::string& description,
                        const TGraphicClass& graphicClass);
    ~TFormatRegistration();
    TFormatRegistration(const TFormatRegistration&) = delete;
    TFormatRegistration& operator=(const TFormatRegistration&) = delete;

private:
    const TGraphicClass& graphicClass_;
};

}  // namespace fax2gif
