// The library's C++ entry points: ConvertTiff runs both conversion passes
// over bytes in memory and hands each GIF image to the caller,
// ConvertTiffFile runs the program's conversion of a file into GIF files.
// Failures of every layer become one ConversionError.

#include <fax2gif/fax2gif.h>

#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "driver/Conversion.h"
#include "gif/GIFImage.h"
#include "platform/CodeAddress.h"
#include "platform/Exceptions.h"
#include "platform/FailureReport.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace fax2gif {

ConversionError::ConversionError(std::string className, std::string message, std::uintptr_t address)
    : std::runtime_error(message),
      className_(std::move(className)),
      message_(std::move(message)),
      address_(LinkTimeAddress(address)) {}
ConversionError::ConversionError(const ConversionError&) = default;
ConversionError& ConversionError::operator=(const ConversionError&) = default;
ConversionError::~ConversionError() = default;

const std::string& ConversionError::ClassName() const noexcept {
    return className_;
}
const std::string& ConversionError::Message() const noexcept {
    return message_;
}
std::uintptr_t ConversionError::Address() const noexcept {
    return address_;
}
std::string ConversionError::Report(const std::string& programPath) const {
    return FormatFailureReport(className_, ExtractFileName(programPath), address_, message_);
}

namespace {
// What a sink threw, carried through the passes unchanged: the passes see
// a type no layer catches, and the caller gets its own exception back.
struct TSinkFailure {};

// Runs body, turning the failures of the library's layers into
// ConversionError with the class and message the program would report.
template <typename Body>
auto Translated(Body&& body, std::exception_ptr* sinkFailure = nullptr) {
    const auto here = reinterpret_cast<std::uintptr_t>(&Version);
    try {
        return body();
    } catch (const TSinkFailure&) {
        std::rethrow_exception(*sinkFailure);
    } catch (const Exception& e) {
        throw ConversionError(e.ClassName(), e.Message(), e.Address());
    } catch (const std::bad_alloc&) {
        throw ConversionError("EOutOfMemory", PlatformText::OutOfMemory, here);
    } catch (const ConversionError&) {
        throw;
    } catch (const std::exception& e) {
        throw ConversionError("Exception", e.what(), here);
    }
}

// A page sink that writes the page's GIF into memory and hands it on with
// its page number, counted per set.
class TMemorySink {
public:
    TMemorySink(const GifSink& sink, GifSet set, std::exception_ptr& failure)
        : sink_(sink), set_(set), failure_(failure) {}

    void operator()(const TPersistent& page, const std::string&) {
        TGIFImage image;
        image.Assign(&page);
        stream_.Clear();
        image.SaveToStream(stream_);
        try {
            sink_(++pages_, set_, stream_.Bytes());
        } catch (...) {
            failure_ = std::current_exception();
            throw TSinkFailure{};
        }
    }

private:
    const GifSink& sink_;
    GifSet set_;
    std::exception_ptr& failure_;
    int pages_ = 0;
    TMemoryStream stream_;  // one image after the other in the same memory
};

// Names the passes check but no file takes: distinct for every page.
constexpr const char* kMemoryPattern = "%d.gif";
}  // namespace

int ConvertTiff(std::span<const std::uint8_t> tiff, const GifSink& sink) {
    std::exception_ptr sinkFailure;
    return Translated(
        [&] {
            const TTIFFBytes bytes =
                std::make_shared<const std::vector<std::uint8_t>>(tiff.begin(), tiff.end());
            TMemorySink full(sink, GifSet::FullSize, sinkFailure);
            TMemorySink small(sink, GifSet::Small, sinkFailure);
            return ConvertBothPasses(bytes, kMemoryPattern, std::ref(full), std::ref(small));
        },
        &sinkFailure);
}

std::vector<PageGifs> ConvertTiff(std::span<const std::uint8_t> tiff) {
    std::vector<PageGifs> pages;
    ConvertTiff(tiff, [&](int page, GifSet set, std::span<const std::uint8_t> gif) {
        if (set == GifSet::FullSize) pages.emplace_back();
        PageGifs& gifs = pages[static_cast<std::size_t>(page - 1)];
        (set == GifSet::FullSize ? gifs.fullSize : gifs.small).assign(gif.begin(), gif.end());
    });
    return pages;
}

void ConvertTiffFile(const std::string& inputPath, const std::string& outputPattern) {
    Translated([&] { RunConversion(inputPath, outputPattern); });
}

int ConvertToGif(const std::string& inputPath, const std::string& outputPattern) {
    return Translated([&] { return ConvertFileToGif(inputPath, outputPattern); });
}

int ConvertToGifScaled(const std::string& inputPath, const std::string& outputPattern,
                       std::uint16_t scale) {
    return Translated([&] { return ConvertFileToGifScaled(inputPath, outputPattern, scale); });
}

std::string GifFileName(const std::string& outputPattern, int pageCount, int page, GifSet set) {
    return Translated([&] {
        if (page < 1 || page > pageCount)
            throw EInvalidOperation("Seite " + std::to_string(page) + " von " +
                                    std::to_string(pageCount) + " gibt es nicht");
        // Both sets' names are checked, as the program checks them before
        // its first file.
        const std::vector<std::string> full = PageFileNames(outputPattern, pageCount);
        const std::vector<std::string> small = PageFileNames(SmallName(outputPattern), pageCount);
        return (set == GifSet::Small ? small : full)[static_cast<std::size_t>(page - 1)];
    });
}

const char* Version() noexcept {
    return FAX2GIF_VERSION;
}

}  // namespace fax2gif
