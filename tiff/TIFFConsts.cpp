/*
 * Maps the five error codes to their message constants in one switch, so a new code also needs a
 * case here, or its text comes back empty.
 */
#include "tiff/TIFFConsts.h"

namespace fax2gif {

namespace TIFFConsts {

const char* MessageOf(std::int32_t code) {
    switch (code) {
        case ErrBitmapNot1Bit:
            return MsgBitmapNot1Bit;
        case ErrInvalidFile:
            return MsgInvalidFile;
        case ErrUnsupportedCompression:
            return MsgUnsupportedCompression;
        case ErrHeightChange:
            return MsgHeightChange;
        case ErrWidthChange:
            return MsgWidthChange;
        default:
            return "";
    }
}

}  // namespace TIFFConsts

}  // namespace fax2gif
