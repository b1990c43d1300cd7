#include "driver/PageRescaling.h"

#include "driver/ChangesShrink.h"
#include "platform/Bitmap.h"
#include "platform/PageChanges.h"
#include "tiff/TIFFImage.h"

namespace fax2gif {

namespace {
// A white 1-bit bitmap of the target size onto which the page's image of
// sw x sh pixels is copied by copy(small, rectangle): shrunk to the full
// target, or kept at its size and centred (the odd margin pixel goes right
// or down).
template <typename Copy>
void MakeSmall(int sw, int sh, Copy copy, std::uint16_t targetWidth, std::uint16_t targetHeight,
               TBitmap& small) {
    // Made 1-bit before it is sized, so that no bitmap of the device's
    // format is made and converted.
    small.Assign(nullptr);
    small.SetMonochrome(true);
    small.SetPixelFormat(TPixelFormat::pf1bit);
    small.SetSize(targetWidth, targetHeight);

    const int tw = small.Width(), th = small.Height();
    const int x = sw < tw ? (tw - sw) / 2 : 0;
    const int w = sw < tw ? sw : tw;
    const int y = sh < th ? (th - sh) / 2 : 0;
    const int h = sh < th ? sh : th;

    small.Canvas().CopyMode = TCopyMode::cmWhiteness;
    small.Canvas().CopyRect(TRect{0, 0, tw, th}, small.Canvas(), TRect{0, 0, 0, 0});
    small.Canvas().CopyMode = TCopyMode::cmSrcCopy;
    copy(small, TRect{x, y, x + w, y + h});
}
}  // namespace

void ShrinkPage(TBitmap& source, std::uint16_t targetWidth, std::uint16_t targetHeight,
                TBitmap& small) {
    const int sw = source.Width(), sh = source.Height();
    MakeSmall(
        sw, sh,
        [&](TBitmap& into, const TRect& rect) {
            into.Canvas().CopyRect(rect, source.Canvas(), TRect{0, 0, sw, sh});
        },
        targetWidth, targetHeight, small);
}

void ShrinkPage(const TPageChanges& rows, std::uint16_t targetWidth, std::uint16_t targetHeight,
                TBitmap& small) {
    MakeSmall(
        rows.Width(), rows.Height(),
        [&](TBitmap& into, const TRect& rect) {
            // Rows that cannot be shrunk straight into the rectangle are
            // copied from their bitmap.
            if (ShrinkChangesInto(rows, into, rect)) return;
            TBitmap source;
            source.SetPixelFormat(TPixelFormat::pf1bit);
            source.SetSize(rows.Width(), rows.Height());
            for (int y = 0; y < rows.Height(); ++y) rows.PackRow(y, source.ScanLine(y));
            into.Canvas().CopyRect(rect, source.Canvas(), TRect{0, 0, rows.Width(), rows.Height()});
        },
        targetWidth, targetHeight, small);
}

void SetSmallPage(TQORVTIFFGraphic& page, const TBitmap& small, std::uint16_t resolution) {
    page.SetBitmap(small);
    TTIFFPageInfo info = page.GetPageInfo();
    info.Compression = TCoding::T6;
    if (resolution != 0) {
        info.XResNumerator = info.YResNumerator = resolution;
        info.XResDenominator = info.YResDenominator = 1;
    }
    page.SetPageInfo(info);
}

void RescalePage(TQORVTIFFGraphic& page, std::uint16_t resolution, std::uint16_t targetWidth,
                 std::uint16_t targetHeight) {
    TBitmap small;
    ShrinkPage(page.Bitmap(), targetWidth, targetHeight, small);
    SetSmallPage(page, small, resolution);
}

void RescalePage(TQORVTIFFGraphic& page, const TPageChanges& rows, std::uint16_t resolution,
                 std::uint16_t targetWidth, std::uint16_t targetHeight) {
    TBitmap small;
    ShrinkPage(rows, targetWidth, targetHeight, small);
    SetSmallPage(page, small, resolution);
}

}  // namespace fax2gif
