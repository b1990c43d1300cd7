#include "driver/PageRescaling.h"

#include "platform/Bitmap.h"
#include "platform/PageRuns.h"
#include "tiff/TIFFImage.h"

namespace {
// RescalePage with the page's image `source` (its bitmap, or the changing
// elements of its rows), copied by copy(N, destination rectangle).
template <typename Copy>
void Rescale(TQORVTIFFGraphic& page, int sw, int sh, Copy copy, std::uint16_t resolution,
             std::uint16_t targetWidth, std::uint16_t targetHeight) {
    // A white 1-bit bitmap of the target size: made 1-bit before it is
    // sized, so that no bitmap of the device's format is made and converted.
    TBitmap small;
    small.SetMonochrome(true);
    small.SetPixelFormat(TPixelFormat::pf1bit);
    small.SetSize(targetWidth, targetHeight);

    const int tw = small.Width(), th = small.Height();
    // Shrink to the full target, or keep the size and centre (the odd margin
    // pixel goes right or down).
    const int x = sw < tw ? (tw - sw) / 2 : 0;
    const int w = sw < tw ? sw : tw;
    const int y = sh < th ? (th - sh) / 2 : 0;
    const int h = sh < th ? sh : th;

    small.Canvas().CopyMode = TCopyMode::cmWhiteness;
    small.Canvas().CopyRect(TRect{0, 0, tw, th}, small.Canvas(), TRect{0, 0, 0, 0});
    small.Canvas().CopyMode = TCopyMode::cmSrcCopy;
    copy(small, TRect{x, y, x + w, y + h});

    page.SetBitmap(small);
    TTIFFPageInfo info = page.GetPageInfo();
    info.Compression = TCoding::T6;
    if (resolution != 0) {
        info.XResNumerator = info.YResNumerator = resolution;
        info.XResDenominator = info.YResDenominator = 1;
    }
    page.SetPageInfo(info);
}
}  // namespace

void RescalePage(TQORVTIFFGraphic& page, std::uint16_t resolution, std::uint16_t targetWidth,
                 std::uint16_t targetHeight) {
    TBitmap& source = page.Bitmap();
    const int sw = source.Width(), sh = source.Height();
    Rescale(
        page, sw, sh,
        [&](TBitmap& small, const TRect& rect) {
            small.Canvas().CopyRect(rect, source.Canvas(), TRect{0, 0, sw, sh});
        },
        resolution, targetWidth, targetHeight);
}

void RescalePage(TQORVTIFFGraphic& page, const TPageRuns& rows, std::uint16_t resolution,
                 std::uint16_t targetWidth, std::uint16_t targetHeight) {
    Rescale(
        page, rows.Width(), rows.Height(),
        [&](TBitmap& small, const TRect& rect) {
            // Rows that cannot be shrunk straight into the rectangle are
            // copied from their bitmap.
            if (rows.ShrinkInto(small, rect)) return;
            TBitmap source;
            source.SetPixelFormat(TPixelFormat::pf1bit);
            source.SetSize(rows.Width(), rows.Height());
            for (int y = 0; y < rows.Height(); ++y) rows.PackRow(y, source.ScanLine(y));
            small.Canvas().CopyRect(rect, source.Canvas(),
                                    TRect{0, 0, rows.Width(), rows.Height()});
        },
        resolution, targetWidth, targetHeight);
}
