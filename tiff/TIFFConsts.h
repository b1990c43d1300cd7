#pragma once
// Error codes and message texts of the TIFF library.

#include <cstdint>

namespace fax2gif {

namespace TIFFConsts {

inline constexpr std::int32_t ErrBitmapNot1Bit = 15004;
inline constexpr std::int32_t ErrInvalidFile = 15008;
inline constexpr std::int32_t ErrUnsupportedCompression = 15012;
inline constexpr std::int32_t ErrHeightChange = 15016;
inline constexpr std::int32_t ErrWidthChange = 15020;

inline constexpr const char* MsgBitmapNot1Bit = "Bitmap must 1 Bit/Pixel";
inline constexpr const char* MsgInvalidFile = "Invalid TIFF-File";
inline constexpr const char* MsgUnsupportedCompression = "unsupported compression";
inline constexpr const char* MsgHeightChange = "height changes not allowed";
inline constexpr const char* MsgWidthChange = "width changes not allowed";

// The message text of an error code; empty for an unknown code.
const char* MessageOf(std::int32_t code);

}  // namespace TIFFConsts

}  // namespace fax2gif
