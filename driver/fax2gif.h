#pragma once
// The fax2gif library for C++ callers: the bytes of a CCITT fax TIFF file
// in, a GIF87a image of every page out, at full size and shrunk to
// 125/1000, byte for byte what the fax2gif program writes to its files.
// Failures are one exception type, ConversionError, which carries what
// the program's failure report prints. Needs C++20 (std::span).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace fax2gif {

// The two sets of GIF images the program writes: every page at full size,
// then every page shrunk to 125/1000 (the files named with "-small").
enum class GifSet : int { FullSize = 0, Small = 1 };

// The GIF images of one page, as the bytes of the program's files.
struct PageGifs {
    std::vector<std::uint8_t> fullSize;
    std::vector<std::uint8_t> small;
};

// A failed conversion: the class name and the message of the program's
// failure report ("EReadError", "Stream-Read-Fehler"), and the code
// address that the report shows: as the file of the program or library
// gives it, the same on every run.
class ConversionError : public std::runtime_error {
public:
    ConversionError(std::string className, std::string message, std::uintptr_t address);
    ConversionError(const ConversionError&);
    ConversionError& operator=(const ConversionError&);
    ~ConversionError() override;

    const std::string& ClassName() const noexcept;
    const std::string& Message() const noexcept;
    std::uintptr_t Address() const noexcept;
    // The two lines the program prints for this failure, each ended by a
    // line feed, with programPath's file name as the module.
    std::string Report(const std::string& programPath) const;

private:
    std::string className_;
    std::string message_;
    std::uintptr_t address_;
};

// Receives each GIF image as it is made: the page, counted from 1, its set,
// and the image's bytes, valid during the call only. All full-size images
// come first, in page order, then all small ones. An exception the sink
// throws ends the conversion and leaves it unchanged.
using GifSink = std::function<void(int page, GifSet set, std::span<const std::uint8_t> gif)>;

// Makes the GIF image of every page of the TIFF file held in tiff, first
// all at full size, then all shrunk to 125/1000, the bytes the program
// writes to its files, and hands each to sink as it is made; answers the
// number of pages. Each image is released once the sink has it, so that a
// file of many pages never holds all its images at once. ConversionError
// on failure.
int ConvertTiff(std::span<const std::uint8_t> tiff, const GifSink& sink);
// The same, answering every page's two images.
std::vector<PageGifs> ConvertTiff(std::span<const std::uint8_t> tiff);

// What the program does: reads the TIFF file at inputPath once and writes
// every page's two GIF files under the names the output pattern gives
// (GifFileName). Files written before a failure stay. ConversionError on
// failure.
void ConvertTiffFile(const std::string& inputPath, const std::string& outputPattern);

// The program's two passes one at a time, each reading the file at
// inputPath anew: ConvertToGif writes every page at full size under the
// names outputPattern gives, ConvertToGifScaled every page shrunk to
// scale / 1000 (the program's small set is scale 125 under the "-small"
// name). Each refuses, before its first file, to replace the input or a
// TIFF file. Answer the number of pages; ConversionError on failure.
int ConvertToGif(const std::string& inputPath, const std::string& outputPattern);
int ConvertToGifScaled(const std::string& inputPath, const std::string& outputPattern,
                       std::uint16_t scale);

// The name the program gives page `page` (from 1) of a file of pageCount
// pages in a set, under an output pattern: out.gif gives out.gif and
// out-small.gif for one page, out1.gif and out-small1.gif for several.
// ConversionError "EConvertError" for a pattern the program refuses.
std::string GifFileName(const std::string& outputPattern, int pageCount, int page, GifSet set);

// Runs body; answers 0 when it returns. When it throws, prints the
// program's two-line failure report on standard output (with programPath's
// file name as the module) and answers 1, also when standard output
// cannot take the report.
int RunWithFailureReport(const std::string& programPath, const std::function<void()>& body);

// The library's version, "MAJOR.MINOR.PATCH".
const char* Version() noexcept;

}  // namespace fax2gif
