#pragma once
// Shrinking a decoded page for the small set of GIF files.

#include <cstdint>

namespace fax2gif {

class TBitmap;
class TPageChanges;
class TQORVTIFFGraphic;

// Gives the page a new white 1-bit bitmap of targetWidth x targetHeight and
// copies the whole page into it: shrunk, black winning, in a direction
// where the page is larger, centred at full size where it is smaller. The
// record then describes a T.6 page of that size; a resolution other than 0
// becomes both its resolutions (per inch, denominator 1). A target of 0
// leaves an empty bitmap that is still 1 bit per pixel.
void RescalePage(TQORVTIFFGraphic& page, std::uint16_t resolution, std::uint16_t targetWidth,
                 std::uint16_t targetHeight);
// The same with rows as the page's image in place of its bitmap: the rows
// the bitmap would hold, held as their changing elements.
void RescalePage(TQORVTIFFGraphic& page, const TPageChanges& rows, std::uint16_t resolution,
                 std::uint16_t targetWidth, std::uint16_t targetHeight);

// The two steps of RescalePage. The page's image (its bitmap, or its rows'
// changing elements) copied into a new white 1-bit bitmap `small` of the
// target size, shrunk or centred as RescalePage does:
void ShrinkPage(TBitmap& source, std::uint16_t targetWidth, std::uint16_t targetHeight,
                TBitmap& small);
void ShrinkPage(const TPageChanges& rows, std::uint16_t targetWidth, std::uint16_t targetHeight,
                TBitmap& small);
// and small taken as the page's bitmap, with the record RescalePage leaves.
void SetSmallPage(TQORVTIFFGraphic& page, const TBitmap& small, std::uint16_t resolution);

}  // namespace fax2gif
