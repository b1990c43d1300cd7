#pragma once
// The black-wins shrink of a page held as its rows' changing elements.

namespace fax2gif {

class TBitmap;
class TPageChanges;
struct TRect;

// Copies the whole image onto dest's rectangle as dest's canvas copies a
// 1-bit bitmap of the page's rows with SRCCOPY (TCanvas::CopyRect), where
// the rectangle is no larger than the image in either direction: each
// destination pixel takes its share of the image, black winning. False,
// with nothing done, for a larger rectangle or a destination that is not
// 1 bit per pixel.
bool ShrinkChangesInto(const TPageChanges& page, TBitmap& dest, const TRect& rect);

}  // namespace fax2gif
