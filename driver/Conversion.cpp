#include "driver/Conversion.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "driver/PageRescaling.h"
#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PageChanges.h"
#include "platform/ProtectedFiles.h"
#include "platform/SysUtils.h"
#include "tiff/TIFFImage.h"

namespace fax2gif {

std::string PagePattern(const std::string& outputPattern, int pageCount) {
    if (pageCount > 1 && outputPattern.find('%') == std::string::npos)
        return ChangeFileExt(outputPattern, "%d" + ExtractFileExt(outputPattern));
    return outputPattern;
}

std::string PageFileName(const std::string& pagePattern, int index) {
    return FormatPageName(pagePattern, index + 1);
}

std::vector<std::string> PageFileNames(const std::string& outputPattern, int pageCount) {
    const std::string pattern = PagePattern(outputPattern, pageCount);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(std::max(pageCount, 0)));
    std::unordered_map<std::string, int> pageOfName;
    for (int i = 0; i < pageCount; ++i) {
        names.push_back(PageFileName(pattern, i));
        auto [named, fresh] = pageOfName.emplace(names.back(), i);
        if (!fresh)
            throw EConvertError(
                "Format '" + pattern + "' gibt den Seiten " + std::to_string(named->second + 1) +
                " und " + std::to_string(i + 1) + " denselben Dateinamen '" + names.back() + "'");
    }
    return names;
}

namespace {
// Where "-small" goes into a name: before its extension, or before the "%"
// directive that the extension's "." belongs to. A directive is "%", the
// characters of its index, flags, width and precision, and its letter;
// "%%" is a percent sign, not a directive.
std::size_t SmallInsertionPoint(const std::string& name) {
    const std::size_t extension = name.size() - ExtractFileExt(name).size();
    constexpr std::string_view kDirectiveBody = "0123456789*:-.";
    for (std::size_t i = 0; i < extension; ++i) {
        if (name[i] != '%') continue;
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t letter = i + 1;
        while (letter < name.size() && kDirectiveBody.find(name[letter]) != std::string_view::npos)
            ++letter;
        if (extension <= letter) return i;
        i = letter;
    }
    return extension;
}
}  // namespace

std::string SmallName(const std::string& outputName) {
    std::string name = outputName;
    return name.insert(SmallInsertionPoint(outputName), "-small");
}

namespace {
// The size of a page's small image at scale / 1000 of width x height,
// rounded, and at least 1 x 1: a page of a few pixels or of one row still
// gets an image that decoders read. The targets the scaled pass hands
// RescalePage.
struct TSmallSize {
    std::uint16_t width, height;
};
TSmallSize SmallSize(int width, int height, std::uint16_t scale) {
    return {static_cast<std::uint16_t>(std::max(MulDiv(width, scale, 1000), 1)),
            static_cast<std::uint16_t>(std::max(MulDiv(height, scale, 1000), 1))};
}

// What the full-size pass made of a page for the scaled pass: the page's
// image shrunk as the scaled pass shrinks it, and whether that image was
// empty. Both passes load the same bytes, so page i of one is page i of
// the other.
struct TSmallImage {
    TBitmap bitmap;
    bool fromEmpty = false;
};
using TSmallImages = std::vector<TSmallImage>;

// Keeps the small image of a page's image at full size (its bitmap or its
// rows' changing elements) in small, for the scaled pass.
template <typename Image>
void KeepSmallImage(Image& image, TSmallImage& small) {
    const TSmallSize size = SmallSize(image.Width(), image.Height(), kSmallScale);
    small.fromEmpty = image.Width() == 0 || image.Height() == 0;
    ShrinkPage(image, size.width, size.height, small.bitmap);
}

// EConvertError when a pattern's page names fail as PageFileNames says.
void CheckNames(const std::string& outputPattern, int pageCount) {
    static_cast<void>(PageFileNames(outputPattern, pageCount));
}

// Decodes the page's strips into its bitmap, unless it was decoded before.
void DecodeInPlace(TQORVTIFFGraphic& page) {
    if (!page.IsDecoded()) page.DecodePage();
}

// Hands one page's image at full size to sink under name, then to keep:
// the changing elements of its rows, or its bitmap for a page better held
// as one (DecodePageChanges). A page decoded before goes to sink alone, as
// its bitmap: that need not be what its strips hold.
template <typename Keep>
void FullSizePage(TQORVTIFFGraphic& page, const std::string& name, const TPageSink& sink,
                  TPageChanges& rows, Keep&& keep) {
    if (page.IsDecoded()) {
        sink(page.Bitmap(), name);
        return;
    }
    if (page.DecodePageChanges(rows)) {
        sink(rows, name);
        keep(rows);
        return;
    }
    DecodeInPlace(page);
    sink(page.Bitmap(), name);
    keep(page.Bitmap());
}

// The full-size pass: every page's image to sink under its name, then to
// keep with the page's index (keep(i, image)). The names of the small set
// are checked too: this pass is the first of a run, and no name may fail
// once files are written.
template <typename Keep>
int FullSizePass(TQORVTIFFFile& file, const std::string& outputPattern, const TPageSink& sink,
                 Keep&& keep) {
    const std::vector<std::string> names = PageFileNames(outputPattern, file.Count());
    CheckNames(SmallName(outputPattern), file.Count());
    TPageChanges rows;  // one page after the other in the same memory
    for (int i = 0; i < file.Count(); ++i) {
        TQORVTIFFGraphic& page = *file.PageAt(i);
        FullSizePage(page, names[static_cast<std::size_t>(i)], sink, rows,
                     [&](auto& image) { keep(i, image); });
        page.ResetBitmap();
    }
    return file.Count();
}

// Leaves the page's bitmap empty or not as decoding the page would: a small
// image taken as its bitmap then leaves the record that rescaling the
// decoded page leaves (a page without an image gets a blank record first).
void AsDecoded(TQORVTIFFGraphic& page, bool empty) {
    page.ResetBitmap();
    if (empty) page.Bitmap().Assign(nullptr);
}

// The resolution the scaled pass writes into page records: page 0's at
// scale / 1000. Page 0's record is read anew for every page, as the design
// of the pass asks, though only the records see it: from page 1 on it
// holds the resolution that rescaling page 0 wrote into it. The record
// does not wait for page 0's decoding.
std::uint16_t SmallResolution(const TQORVTIFFFile& file, std::uint16_t scale) {
    const TTIFFPageInfo first = file.PageAt(0)->GetPageInfo();
    const std::uint32_t resolution =
        first.XResDenominator != 0 ? first.XResNumerator / first.XResDenominator : 0;
    return static_cast<std::uint16_t>(
        MulDiv(static_cast<std::int32_t>(resolution % 65536), scale, 1000));
}

// Page i decoded, to the rows its bitmap would hold or to the bitmap, and
// rescaled to scale / 1000 with resolution r.
void DecodeAndRescale(TQORVTIFFFile& file, int i, std::uint16_t scale, std::uint16_t r,
                      TPageChanges& rows) {
    TQORVTIFFGraphic& page = *file.PageAt(i);
    if (!page.IsDecoded() && page.DecodePageChanges(rows)) {
        const TSmallSize size = SmallSize(rows.Width(), rows.Height(), scale);
        AsDecoded(page, rows.Empty());
        RescalePage(page, rows, r, size.width, size.height);
        return;
    }
    DecodeInPlace(page);
    const TSmallSize size = SmallSize(page.GetWidth(), page.GetHeight(), scale);
    RescalePage(page, r, size.width, size.height);
}

// Gives page i the small image the full-size pass kept of it, with the
// record that rescaling the decoded page leaves.
void TakeSmallImage(TQORVTIFFGraphic& page, const TSmallImage& made, std::uint16_t r) {
    AsDecoded(page, made.fromEmpty);
    SetSmallPage(page, made.bitmap, r);
}

// The scaled pass: shrink(i, r) makes page i's small image, at resolution
// r, and the page goes to sink under its name.
template <typename Shrink>
int ScaledPass(TQORVTIFFFile& file, const std::string& outputPattern, std::uint16_t scale,
               const TPageSink& sink, Shrink&& shrink) {
    const std::vector<std::string> names = PageFileNames(outputPattern, file.Count());
    for (int i = 0; i < file.Count(); ++i) {
        const std::uint16_t r = SmallResolution(file, scale);
        shrink(i, r);
        TQORVTIFFGraphic& page = *file.PageAt(i);
        sink(page.Bitmap(), names[static_cast<std::size_t>(i)]);
        page.ResetBitmap();
    }
    return file.Count();
}
}  // namespace

int ConvertPages(TQORVTIFFFile& file, const std::string& outputPattern, const TPageSink& sink) {
    return FullSizePass(file, outputPattern, sink, [](int, const auto&) {});
}

int ConvertPagesScaled(TQORVTIFFFile& file, const std::string& outputPattern, std::uint16_t scale,
                       const TPageSink& sink) {
    TPageChanges rows;  // one page after the other in the same memory
    return ScaledPass(file, outputPattern, scale, sink,
                      [&](int i, std::uint16_t r) { DecodeAndRescale(file, i, scale, r, rows); });
}

void SavePageAsGif(const TPersistent& page, const std::string& fileName) {
    TGIFImage image;
    image.Assign(&page);
    image.SaveToFile(fileName);
}

namespace {
// Before the first file of a run that writes files: EFCreateError when a
// name that a pass over file will write under one of the patterns would
// replace the input or a TIFF file.
void CheckOutputsSpareTiffFiles(const TQORVTIFFFile& file, const std::vector<std::string>& patterns,
                                const TFileIdentity& input) {
    for (const std::string& pattern : patterns)
        RefuseToReplaceProtectedFiles(PageFileNames(pattern, file.Count()), input);
}

int WriteFullSize(const TTIFFInputPtr& input, const std::string& outputPattern,
                  const TFileIdentity& source) {
    TQORVTIFFFile file;
    file.LoadFromInput(input);
    CheckOutputsSpareTiffFiles(file, {outputPattern}, source);
    return ConvertPages(file, outputPattern, SavePageAsGif);
}

int WriteScaled(const TTIFFInputPtr& input, const std::string& outputPattern, std::uint16_t scale,
                const TFileIdentity& source) {
    TQORVTIFFFile file;
    file.LoadFromInput(input);
    CheckOutputsSpareTiffFiles(file, {outputPattern}, source);
    return ConvertPagesScaled(file, outputPattern, scale, SavePageAsGif);
}
}  // namespace

int ConvertToGif(const TTIFFBytes& input, const std::string& outputPattern) {
    return WriteFullSize(std::make_shared<TTIFFInput>(input), outputPattern, {});
}

int ConvertToGifScaled(const TTIFFBytes& input, const std::string& outputPattern,
                       std::uint16_t scale) {
    return WriteScaled(std::make_shared<TTIFFInput>(input), outputPattern, scale, {});
}

int ConvertFileToGif(const std::string& inputPath, const std::string& outputPattern) {
    const TFileIdentity source = IdentityOf(inputPath);
    return WriteFullSize(TTIFFInput::Open(inputPath), outputPattern, source);
}

int ConvertFileToGifScaled(const std::string& inputPath, const std::string& outputPattern,
                           std::uint16_t scale) {
    const TFileIdentity source = IdentityOf(inputPath);
    return WriteScaled(TTIFFInput::Open(inputPath), outputPattern, scale, source);
}

namespace {
// Bytes a page's small image takes besides its rows: the record the passes
// keep it in, the bitmap's own bookkeeping and the heap's.
constexpr std::uint64_t kSmallImageCost = 256;

// What the pages of a file cost while the scaled pass runs: each page as
// loaded, and its small image, of rows of whole 8-byte words, as the pages'
// records give their sizes.
std::uint64_t PagesBytes(const TQORVTIFFFile& file) {
    std::uint64_t total = 0;
    for (int i = 0; i < file.Count(); ++i) {
        const TTIFFPageInfo info = file.PageAt(i)->GetPageInfo();
        const TSmallSize size = SmallSize(info.Width, info.Height, kSmallScale);
        total += (std::uint64_t{size.width} + 63) / 64 * 8 * size.height + kSmallImageCost +
                 TQORVTIFFFile::kPageCost;
    }
    return total;
}

// Ends the run with EOutOfMemory before its first file when its pages and
// their small images would take more than 64 MiB and 16 times the bytes
// held of the input: a hostile file of many large pages sharing one strip,
// or of very many small directories. No sound fax comes near it; a blank
// fax page, the least a page can hold, keeps some 20 times its own bytes.
void CheckPagesFit(const TQORVTIFFFile& file, std::uint64_t inputBytes) {
    if (PagesBytes(file) > (std::uint64_t{64} << 20) + 16 * inputBytes) RaiseOutOfMemory();
}
}  // namespace

namespace {
// Both passes; source, when given, is the input of a run that writes files,
// whose names are then checked before the first (CheckOutputsSpareTiffFiles).
int BothPasses(const TTIFFInputPtr& input, const std::string& outputPattern,
               const TPageSink& fullSizeSink, const TPageSink& smallSink,
               const TFileIdentity* source) {
    TSmallImages small;
    {
        TQORVTIFFFile file;
        file.LoadFromInput(input);
        // Everything the passes read is held now: the scaled pass, loading
        // the same bytes, sees them as the full-size pass did.
        input->Close();
        CheckPagesFit(file, input->HeldBytes());
        if (source != nullptr)
            CheckOutputsSpareTiffFiles(file, {outputPattern, SmallName(outputPattern)}, *source);
        small = TSmallImages(static_cast<std::size_t>(file.Count()));
        FullSizePass(file, outputPattern, fullSizeSink, [&](int i, auto& image) {
            KeepSmallImage(image, small[static_cast<std::size_t>(i)]);
        });
    }
    TQORVTIFFFile file;
    file.LoadFromInput(input);
    return ScaledPass(file, SmallName(outputPattern), kSmallScale, smallSink,
                      [&](int i, std::uint16_t r) {
                          TakeSmallImage(*file.PageAt(i), small[static_cast<std::size_t>(i)], r);
                      });
}
}  // namespace

int ConvertBothPasses(const TTIFFBytes& input, const std::string& outputPattern,
                      const TPageSink& fullSizeSink, const TPageSink& smallSink) {
    return BothPasses(std::make_shared<TTIFFInput>(input), outputPattern, fullSizeSink, smallSink,
                      nullptr);
}

int ConvertBothPasses(const TTIFFInputPtr& input, const std::string& outputPattern,
                      const TPageSink& fullSizeSink, const TPageSink& smallSink) {
    return BothPasses(input, outputPattern, fullSizeSink, smallSink, nullptr);
}

void RunConversion(const std::string& inputPath, const std::string& outputPattern) {
    // The input is read once: both passes see the same bytes, also when the
    // input is a pipe or the file changes during the run.
    const TFileIdentity source = IdentityOf(inputPath);
    BothPasses(TTIFFInput::Open(inputPath), outputPattern, SavePageAsGif, SavePageAsGif, &source);
}

}  // namespace fax2gif
