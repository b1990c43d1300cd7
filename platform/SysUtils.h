#pragma once
// Run-time helpers: the format routine for output names, the file-name
// extension rules, the machine's memory size and MulDiv.

#include <cstdint>
#include <string>

namespace fax2gif {

// Formats pattern with the single integer argument `arg`. Directives:
// "%" [index ":"] ["-"] [width] ["." precision] letter, with the letters d,
// u and x (upper-case hexadecimal) and "%%" for a percent sign. Any other
// letter raises EConvertError "Format '...' ungültig oder nicht kompatibel
// mit Argument"; a directive that needs a second argument raises
// EConvertError "Kein Argument für Format '...'". The pattern is only ever
// interpreted here.
std::string FormatPageName(const std::string& pattern, std::int32_t arg);

// The part of name from its last "." on, unless a "/", "\" or ":" follows
// that "."; otherwise empty.
std::string ExtractFileExt(const std::string& name);
// Replaces the extension of name by extension, or appends it.
std::string ChangeFileExt(const std::string& name, const std::string& extension);
// The name without its directory part.
std::string ExtractFileName(const std::string& path);

// Bytes of physical memory of the machine; 0 when the system does not say.
std::uint64_t PhysicalMemorySize();

// number * numerator / denominator with a 64-bit intermediate, rounded to the
// nearest integer, halves away from zero. -1 when denominator is 0 or the
// result does not fit.
std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

}  // namespace fax2gif
