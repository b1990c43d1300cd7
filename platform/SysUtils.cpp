#include "platform/SysUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/Exceptions.h"

namespace fax2gif {

namespace {
// Widths and precisions above this are refused as invalid directives rather
// than producing names no file system takes.
constexpr int kMaxFieldWidth = 1024;

[[noreturn]] void Fail(const std::string& pattern, std::size_t end, bool missingArgument) {
    std::string shown = pattern.substr(0, std::min<std::size_t>(end, 31));
    if (missingArgument) throw EConvertError("Kein Argument f\xC3\xBCr Format '" + shown + "'");
    throw EConvertError("Format '" + shown +
                        "' ung\xC3\xBCltig oder nicht kompatibel mit Argument");
}

std::string Digits(std::uint32_t value, unsigned base) {
    const char* glyphs = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), glyphs[value % base]);
        value /= base;
    } while (value != 0);
    return out;
}
}  // namespace

std::string FormatPageName(const std::string& pattern, std::int32_t arg) {
    std::string out;
    int nextArgument = 0;
    std::size_t i = 0, n = pattern.size();
    while (i < n) {
        char c = pattern[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < n && pattern[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Reads a number or "*" (which takes an argument); -1 when absent.
        bool needsArgument = false;
        auto number = [&]() -> int {
            if (i < n && pattern[i] == '*') {
                ++i;
                needsArgument = true;  // only the page number exists
                return 0;
            }
            if (i >= n || !std::isdigit(static_cast<unsigned char>(pattern[i]))) return -1;
            long value = 0;
            while (i < n && std::isdigit(static_cast<unsigned char>(pattern[i]))) {
                value = std::min<long>(value * 10 + (pattern[i] - '0'), kMaxFieldWidth + 1);
                ++i;
            }
            return static_cast<int>(value);
        };
        int width = number();
        if (i < n && pattern[i] == ':') {
            ++i;
            nextArgument = std::max(width, 0);
            width = -1;
            if (needsArgument) nextArgument = 1;
            needsArgument = false;
        }
        // The minus sign stands before the width: after a width, "-" is
        // the conversion letter.
        bool left = false;
        if (width < 0) {
            if (i < n && pattern[i] == '-') {
                left = true;
                ++i;
            }
            width = number();
        }
        int precision = -1;
        if (i < n && pattern[i] == '.') {
            ++i;
            precision = std::max(number(), 0);
        }
        if (i >= n) Fail(pattern, n, false);
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i++])));
        if (needsArgument || nextArgument != 0) Fail(pattern, i, true);
        if (width > kMaxFieldWidth || precision > kMaxFieldWidth) Fail(pattern, i, false);
        std::string text;
        if (letter == 'd') {
            auto magnitude =
                static_cast<std::uint32_t>(arg < 0 ? -static_cast<std::int64_t>(arg) : arg);
            text = Digits(magnitude, 10);
            if (precision > static_cast<int>(text.size()))
                text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
            if (arg < 0) text.insert(text.begin(), '-');
        } else if (letter == 'u' || letter == 'x') {
            text = Digits(static_cast<std::uint32_t>(arg), letter == 'u' ? 10 : 16);
            if (precision > static_cast<int>(text.size()))
                text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
        } else {
            Fail(pattern, i, false);
        }
        ++nextArgument;
        if (width > static_cast<int>(text.size())) {
            std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

std::string ExtractFileExt(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    if (name.find_first_of("/\\:", dot) != std::string::npos) return {};
    return name.substr(dot);
}

std::string ChangeFileExt(const std::string& name, const std::string& extension) {
    std::string ext = ExtractFileExt(name);
    return name.substr(0, name.size() - ext.size()) + extension;
}

std::string ExtractFileName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t PhysicalMemorySize() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) return -1;
    std::int64_t product = std::int64_t{number} * numerator;
    std::int64_t half = (denominator < 0 ? -std::int64_t{denominator} : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    std::int64_t magnitude = (product < 0 ? -product : product) + half;
    std::int64_t result = magnitude / (denominator < 0 ? -std::int64_t{denominator} : denominator);
    if (negative) result = -result;
    if (result > std::numeric_limits<std::int32_t>::max() ||
        result < std::numeric_limits<std::int32_t>::min())
        return -1;
    return static_cast<std::int32_t>(result);
}

}  // namespace fax2gif
