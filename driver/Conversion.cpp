#include "driver/Conversion.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "driver/PageRescaling.h"
#include "driver/SmallPages.h"
#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/PageChanges.h"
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
// Leaves the page's bitmap empty or not as decoding the page would: taking
// the small image as its bitmap then leaves the record that rescaling the
// decoded page leaves (a page without an image gets a blank record first).
void AsDecoded(TQORVTIFFGraphic& page, bool empty) {
    page.ResetBitmap();
    if (empty) page.Bitmap().Assign(nullptr);
}
}  // namespace

int ConvertPages(TQORVTIFFFile& file, const std::string& outputPattern, const TPageSink& sink,
                 TSmallPages* keep) {
    const std::vector<std::string> names = PageFileNames(outputPattern, file.Count());
    PageFileNames(SmallName(outputPattern), file.Count());
    TPageChanges rows;  // one page after the other in the same memory
    for (int i = 0; i < file.Count(); ++i) {
        TQORVTIFFGraphic& page = *file.PageAt(i);
        if (!page.IsDecoded()) {
            // The rows its bitmap would hold, without making the bitmap.
            if (page.DecodePageChanges(rows)) {
                sink(rows, names[static_cast<std::size_t>(i)]);
                if (keep != nullptr) keep->Keep(i, page, rows);
                continue;
            }
            file.Pages(i);
            sink(page.Bitmap(), names[static_cast<std::size_t>(i)]);
            if (keep != nullptr) keep->Keep(i, page, page.Bitmap());
        } else {
            // Decoded before: its bitmap need not be what its strips hold.
            sink(page.Bitmap(), names[static_cast<std::size_t>(i)]);
        }
        page.ResetBitmap();
    }
    return file.Count();
}

int ConvertPagesScaled(TQORVTIFFFile& file, const std::string& outputPattern, std::uint16_t scale,
                       const TPageSink& sink, const TSmallPages* made) {
    const std::vector<std::string> names = PageFileNames(outputPattern, file.Count());
    TPageChanges rows;  // one page after the other in the same memory
    for (int i = 0; i < file.Count(); ++i) {
        // Page 0's record is read anew for every page: from page 1 on it
        // holds the resolution that rescaling page 0 wrote into it. The
        // record does not wait for page 0's decoding.
        const TTIFFPageInfo first = file.PageAt(0)->GetPageInfo();
        const std::uint32_t resolution =
            first.XResDenominator != 0 ? first.XResNumerator / first.XResDenominator : 0;
        const auto r = static_cast<std::uint16_t>(
            MulDiv(static_cast<std::int32_t>(resolution % 65536), scale, 1000));
        TQORVTIFFGraphic& page = *file.PageAt(i);
        // The small image the full-size pass made of the same page, or the
        // page decoded again: to the rows its bitmap would hold, or the
        // bitmap.
        const TSmallPages::TImage* small =
            made != nullptr && made->Scale() == scale && !page.IsDecoded() ? made->Find(i, page)
                                                                           : nullptr;
        if (small != nullptr) {
            AsDecoded(page, small->fromEmpty);
            SetSmallPage(page, *small->bitmap, r);
        } else {
            const bool fromRows = !page.IsDecoded() && page.DecodePageChanges(rows);
            if (!fromRows) file.Pages(i);
            const int width = fromRows ? rows.Width() : page.GetWidth();
            const int height = fromRows ? rows.Height() : page.GetHeight();
            const auto h = static_cast<std::uint16_t>(MulDiv(height, scale, 1000));
            const auto w = static_cast<std::uint16_t>(MulDiv(width, scale, 1000));
            if (fromRows) {
                AsDecoded(page, rows.Empty());
                RescalePage(page, rows, r, w, h);
            } else {
                RescalePage(page, r, w, h);
            }
        }
        sink(page.Bitmap(), names[static_cast<std::size_t>(i)]);
        page.ResetBitmap();
    }
    return file.Count();
}

void SavePageAsGif(const TPersistent& page, const std::string& fileName) {
    TGIFImage image;
    image.Assign(&page);
    image.SaveToFile(fileName);
}

int ConvertToGif(const TTIFFBytes& input, const std::string& outputPattern, TSmallPages* keep) {
    TQORVTIFFFile file;
    file.LoadFromBytes(input);
    return ConvertPages(file, outputPattern, SavePageAsGif, keep);
}

int ConvertToGifScaled(const TTIFFBytes& input, const std::string& outputPattern,
                       std::uint16_t scale, const TSmallPages* made) {
    TQORVTIFFFile file;
    file.LoadFromBytes(input);
    return ConvertPagesScaled(file, outputPattern, scale, SavePageAsGif, made);
}

int ConvertToGif(const std::string& inputPath, const std::string& outputPattern,
                 TSmallPages* keep) {
    return ConvertToGif(ReadFileImage(inputPath), outputPattern, keep);
}

int ConvertToGifScaled(const std::string& inputPath, const std::string& outputPattern,
                       std::uint16_t scale, const TSmallPages* made) {
    return ConvertToGifScaled(ReadFileImage(inputPath), outputPattern, scale, made);
}

void RunConversion(const std::string& inputPath, const std::string& outputPattern) {
    // The input is read once, to its end: both passes see the same bytes,
    // also when the input is a pipe or the file changes during the run.
    const TTIFFBytes input = ReadFileImage(inputPath);
    TSmallPages small(kSmallScale);
    ConvertToGif(input, outputPattern, &small);
    ConvertToGifScaled(input, SmallName(outputPattern), kSmallScale, &small);
}

}  // namespace fax2gif
