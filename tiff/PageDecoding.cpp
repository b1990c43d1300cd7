#include "tiff/TIFFImage.h"

// Stand-in until the fax decoders are wired in: the page stays blank.
void TQORVTIFFGraphic::DecodePage() {
    ResetBitmap();
    FDecoded = true;
}
