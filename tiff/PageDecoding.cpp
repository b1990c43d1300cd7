#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "fax/TIFFDECODER2.h"
#include "platform/Exceptions.h"
#include "tiff/TIFFImage.h"

namespace fax2gif {

namespace {

// The largest page converted: 2^28 pixels, 16384 x 16384, with every row
// counted as at least one 32-bit word as the bitmap stores it. Its bitmap
// takes 32 MiB and its row changes up to four times that, so a larger page
// would cost gigabytes and seconds for a few bytes of file; such pages fail
// before anything is sized for them.
constexpr std::uint64_t kMaxPagePixels = std::uint64_t{1} << 28;

// Bytes of coded data below which a page is never taken as dense.
constexpr std::uint64_t kDenseFloor = 16384;

bool PageTooLarge(std::int32_t width, std::int32_t height) {
    const std::uint64_t rowPixels = (static_cast<std::uint64_t>(std::max(width, 0)) + 31) / 32 * 32;
    return rowPixels * static_cast<std::uint64_t>(std::max(height, 0)) > kMaxPagePixels;
}

std::unique_ptr<TCustomDecoder> NewDecoder(TCoding coding, std::int32_t width, bool reverse,
                                           bool invert) {
    switch (coding) {
        case TCoding::T4OneDim:
            return std::make_unique<TT4Decoder>(width, reverse, invert);
        case TCoding::T4TwoDim:
            return std::make_unique<T2DT4Decoder>(width, reverse, invert);
        case TCoding::T6:
            return std::make_unique<TT6Decoder>(width, reverse, invert);
        case TCoding::ModifiedHuffman:
            return std::make_unique<TT4Decoder>(width, reverse, invert, true);
    }
    return nullptr;
}

bool KnownCoding(TCoding coding) {
    return coding == TCoding::T4OneDim || coding == TCoding::T4TwoDim || coding == TCoding::T6 ||
           coding == TCoding::ModifiedHuffman;
}

}  // namespace

// Decodes strip after strip into the bitmap, from the top down. Each strip is
// decoded straight into the bitmap rows that it can still fill (the lesser of
// its Rows and the rows left on the page), as if into a buffer of exactly
// those rows copied out row by row: the decoders stop when the rows are
// full, rows a strip claims beyond the page are never decoded, and rows of
// the strip that its data does not reach are white. A failure inside the
// strip loop ends it; the rows of earlier strips stay and the rest of the
// page stays white.
void TQORVTIFFGraphic::DecodePage() {
    ResetBitmap();
    const TTIFFPageInfo info = FPageInfo;
    if (KnownCoding(info.Compression)) {
        if (PageTooLarge(info.Width, info.Height)) RaiseOutOfMemory();
        // One step: sizing width and height apart would first allocate a
        // whole row of Width pixels even for a page of no rows.
        FBitmap.SetSize(info.Width, info.Height);
        try {
            const std::int64_t width = FBitmap.Width();
            const std::int64_t height = FBitmap.Height();
            const auto pitch = static_cast<std::int64_t>(FBitmap.Stride());
            const TStripList& strips = Strips();
            std::int64_t row = 0;
            for (int i = 0; i < strips.Count() && row < height; ++i) {
                const TStripItem& strip = *strips.Items(i);
                if (strip.Rows() == 0 || width == 0) continue;
                const std::int64_t rows = std::min<std::int64_t>(strip.Rows(), height - row);
                std::uint8_t* first = FBitmap.ScanLine(static_cast<int>(row));
                try {
                    auto decoder = NewDecoder(info.Compression, static_cast<std::int32_t>(width),
                                              info.FillOrder == 2, info.Inverted == 1);
                    decoder->DecodeRows(strip.Data(), CodedBytes(strip), first, pitch, rows);
                } catch (...) {
                    // A strip that fails leaves no row: its rows are white
                    // again, as the bitmap was made.
                    std::memset(first, 0xFF, static_cast<std::size_t>(rows * pitch));
                    throw;
                }
                row += rows;
            }
        } catch (const std::exception&) {
            // Decoding failures are not reported: the page keeps what it has.
        }
    }
    FDecoded = true;
}

// The same decoding into the changing elements of the page's rows, the
// page's bitmap and decoded state left alone. Pages narrower than a machine
// word, of an unknown coding, with dense coded data or with more changes
// than an eighth of their pixels are left to DecodePage: false.
bool TQORVTIFFGraphic::DecodePageRuns(TPageRuns& page) {
    const TTIFFPageInfo info = FPageInfo;
    if (!KnownCoding(info.Compression) || info.Width < 64) return false;
    if (PageTooLarge(info.Width, info.Height)) RaiseOutOfMemory();
    const std::int64_t width = info.Width;
    const std::int64_t height = std::max(info.Height, 0);
    // Coded data of more than half a bit per pixel, and more than a small
    // page's, is a dense page (a halftone, noise) whose changes would most
    // likely overflow the room below and have the page decoded twice: it
    // goes to DecodePage at once.
    const TStripList& strips = Strips();
    std::uint64_t coded = 0;
    for (int i = 0; i < strips.Count(); ++i) coded += CodedBytes(*strips.Items(i));
    if (coded > static_cast<std::uint64_t>(width * height / 16) + kDenseFloor) return false;
    page.Start(info.Width, info.Height, static_cast<std::size_t>(width * height / 8 + 65536));
    try {
        for (int i = 0; i < strips.Count() && page.Rows() < height; ++i) {
            const TStripItem& strip = *strips.Items(i);
            if (strip.Rows() == 0) continue;
            const std::int64_t row = page.Rows();
            const std::int64_t rows = std::min<std::int64_t>(strip.Rows(), height - row);
            try {
                auto decoder = NewDecoder(info.Compression, static_cast<std::int32_t>(width),
                                          info.FillOrder == 2, info.Inverted == 1);
                decoder->DecodeRuns(strip.Data(), CodedBytes(strip), page, rows);
            } catch (const TPageRuns::EFull&) {
                throw;
            } catch (...) {
                // A strip that fails leaves no row.
                page.KeepRows(row);
                throw;
            }
        }
    } catch (const TPageRuns::EFull&) {
        return false;
    } catch (const std::exception&) {
        // Decoding failures are not reported: the page keeps what it has.
    }
    // Rows without a strip are white.
    page.AddRows(1, height - page.Rows());
    return true;
}

}  // namespace fax2gif
