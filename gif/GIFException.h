#pragma once
// The GIF module's exception and the fixed English texts of its failures,
// warnings and progress reports.

#include "platform/Exceptions.h"

namespace fax2gif {

FAX2GIF_EXCEPTION_CLASS(GIFException, EInvalidGraphic);

namespace GIFText {
inline constexpr const char* UnsupportedObject = "Object type not supported for operation";
inline constexpr const char* ImageWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* ImageHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* ExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* UnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* ColorNotInTable = "Color not in color table";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* InvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* TooLarge =
    "Image too large for GIF: width and height must not exceed 65535 pixels";
inline constexpr const char* InvalidCodeSize = "Invalid LZW code size for the colour count";
inline constexpr const char* StringTableFull = "LZW string table full";
inline constexpr const char* ReadingUnsupported = "Reading GIF files is not supported";
inline constexpr const char* Saving = "Saving...";
inline constexpr const char* Converting = "Converting...";
}  // namespace GIFText

// Warning severities passed to the image's warning handler.
namespace GIFSeverity {
inline constexpr int Warning = 1;
}

}  // namespace fax2gif
