// libFuzzer target: the whole conversion of one TIFF file in memory, both
// passes, every GIF written to a memory stream; the passes run as the
// program runs them (the scaled pass taking the full-size pass's small
// images) and each alone (the scaled pass decoding every page), and the two
// must give the same files. The input is the TIFF file
// as the program would read it, so that every finding runs unchanged
// through the program too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "driver/Conversion.h"
#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace {

// Pages beyond this many pixels (a full fax page of 1728 x 2200 fits) are
// not converted, so that every run stays fast; the hostile test runs the
// program on pages up to the largest it converts.
constexpr std::uint64_t kPixelBudget = 4u << 20;

// Walks the directories as the file loader does, without decoding, and
// answers whether every page is within the pixel budget.
bool WithinBudget(const TTIFFBytes& bytes) {
    try {
        TTIFFReader reader(bytes);
        TTIFFFileHeader header = ReadTIFFHeader(reader);
        reader.Seek(header.FirstDirectory);
        std::unordered_set<std::uint64_t> visited{reader.Position()};
        for (int pages = 0; pages < 4096; ++pages) {
            TQORVTIFFGraphic page;
            page.SetDecodeOnLoad(false);
            page.SetByteOrder(header.ByteOrder);
            page.LoadDirectory(reader);
            TTIFFPageInfo info = page.GetPageInfo();
            // Rows count as at least 32 pixels, as the bitmap stores them.
            const std::uint64_t rowPixels = (static_cast<std::uint64_t>(info.Width) + 31) / 32 * 32;
            if (rowPixels * static_cast<std::uint64_t>(info.Height) > kPixelBudget) return false;
            std::uint32_t next = reader.ReadU32();
            if (next == 0 || next >= reader.Size() || !visited.insert(next).second) break;
            reader.Seek(next);
        }
    } catch (const Exception&) {
        // The conversion meets the same failure and reports it.
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    if (!WithinBudget(bytes)) return -1;
    // Each page's GIF goes into memory, as SavePageAsGif would write it.
    using TFiles = std::vector<std::vector<std::uint8_t>>;
    const auto toMemory = [](TFiles& files) -> TPageSink {
        return [&files](const TPersistent& page, const std::string&) {
            TGIFImage gif;
            gif.Assign(&page);
            TMemoryStream out;
            gif.SaveToStream(out);
            files.push_back(out.Bytes());
        };
    };
    // Each pass alone over the file loaded anew, then both as the program
    // runs them.
    TFiles full, small, fullAlone, smallAlone;
    try {
        TQORVTIFFFile file;
        file.LoadFromBytes(bytes);
        ConvertPages(file, "out.gif", toMemory(fullAlone));
    } catch (const Exception&) {
        // Refused input: the program reports these and exits with 1.
        return 0;
    }
    bool failed[2] = {false, false};
    try {
        TQORVTIFFFile file;
        file.LoadFromBytes(bytes);
        ConvertPagesScaled(file, "out-small.gif", kSmallScale, toMemory(smallAlone));
    } catch (const Exception&) {
        failed[0] = true;
    }
    try {
        ConvertBothPasses(bytes, "out.gif", toMemory(full), toMemory(small));
    } catch (const Exception&) {
        failed[1] = true;
    }
    if (full != fullAlone || small != smallAlone || failed[0] != failed[1]) __builtin_trap();
    return 0;
}
