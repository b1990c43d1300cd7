#pragma once
// The two conversion passes and the naming of their output files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tiff/TIFFReader.h"

namespace fax2gif {

class TPersistent;
class TQORVTIFFFile;

// Scale of the small set, in thousandths.
inline constexpr std::uint16_t kSmallScale = 125;

// The pattern a pass names its pages with: a file of several pages whose
// pattern has no "%" gets "%d" before the extension (out.gif: out%d.gif).
std::string PagePattern(const std::string& outputPattern, int pageCount);
// The name of page index (from 0) under a page pattern: the pattern
// formatted with the page number index + 1. EConvertError for a pattern
// whose directives cannot take the page number.
std::string PageFileName(const std::string& pagePattern, int index);
// The names of a pass's pages, in page order: the page pattern of
// outputPattern formatted with each page number. EConvertError when the
// pattern cannot take the page number, or when it gives two pages the same
// name (a pattern without a number, as a%%.gif, on a file of several pages).
std::vector<std::string> PageFileNames(const std::string& outputPattern, int pageCount);
// The name of the small set: "-small" before the extension. A "." inside a
// "%" directive does not start an extension: when the last "." of the name
// lies in one ("%.2d"), "-small" goes before that directive (scan%.2d gives
// scan-small%.2d), so that it never splits a directive.
std::string SmallName(const std::string& outputName);

// Receives each page's image with the name of its file: its bitmap
// (TBitmap), or at full size the changing elements of its rows (TPageChanges).
using TPageSink = std::function<void(const TPersistent& page, const std::string& fileName)>;

// The passes over a loaded file: every page in order, at full size or
// shrunk to scale / 1000, handed to sink under its name. A page's bitmap is
// released once the sink has taken it. A page not decoded yet is decoded
// straight to the changing elements of its rows, the same rows its bitmap
// would hold; only pages better held as bitmaps (see
// TQORVTIFFGraphic::DecodePageChanges) get one. Answer the number of pages.
// Before the first page, the names of all pages are made and checked
// (PageFileNames); the full-size pass, the first of a run, also checks
// those of the small set, so that no name fails once files are written.
int ConvertPages(TQORVTIFFFile& file, const std::string& outputPattern, const TPageSink& sink);
int ConvertPagesScaled(TQORVTIFFFile& file, const std::string& outputPattern, std::uint16_t scale,
                       const TPageSink& sink);

// Writes a page's image (TBitmap or TPageChanges) as a GIF file.
void SavePageAsGif(const TPersistent& page, const std::string& fileName);

// ConvertToGif writes every page of a TIFF file, given as its bytes or by
// name, as a GIF file at full size under the names outputPattern gives
// (PageFileNames); ConvertToGifScaled writes every page shrunk to
// scale / 1000 instead. Each writes one set only: the program's run, both
// sets from one reading of the input, is RunConversion. Before the first
// file, EFCreateError naming the first name of a page that would replace a
// TIFF file, or the named input (RefuseToReplaceProtectedFiles). Answer the
// number of pages.
int ConvertToGif(const TTIFFBytes& input, const std::string& outputPattern);
int ConvertToGifScaled(const TTIFFBytes& input, const std::string& outputPattern,
                       std::uint16_t scale);
// The same over the named file, with the failures of the library's layers;
// the installed ConvertToGif and ConvertToGifScaled (fax2gif.h) run these.
int ConvertFileToGif(const std::string& inputPath, const std::string& outputPattern);
int ConvertFileToGifScaled(const std::string& inputPath, const std::string& outputPattern,
                           std::uint16_t scale);

// Both passes over the bytes of a TIFF file, or over an input, each over the
// file loaded from them anew: full size under outputPattern to fullSizeSink, then shrunk to
// 125/1000 under the "-small" name to smallSink. No page is decoded twice:
// the full-size pass shrinks every page it decodes while it has it, and the
// scaled pass, loading the same bytes, takes page i's small image for its
// page i, with the records and files that decoding it again would give.
// The input is closed after the first load: the second reads only what the
// first held. EOutOfMemory before the first page when the pages and their
// small images would take more than 64 MiB and 16 times the bytes held of
// the input. Answer the number of pages.
int ConvertBothPasses(const TTIFFBytes& input, const std::string& outputPattern,
                      const TPageSink& fullSizeSink, const TPageSink& smallSink);
int ConvertBothPasses(const TTIFFInputPtr& input, const std::string& outputPattern,
                      const TPageSink& fullSizeSink, const TPageSink& smallSink);

// Both passes over the named input, writing GIF files: its header is read
// first, then from a regular file only the bytes that the loads reference.
// The names of both sets are checked as ConvertToGif checks its names.
void RunConversion(const std::string& inputPath, const std::string& outputPattern);

}  // namespace fax2gif
