/*
 * Expands output-name patterns for a page number, takes file names apart at extension or
 * directory, and supplies the memory size and a rounded 32-bit scaling. FormatPageName copies
 * plain characters and "%%" itself and hands other directives to a TPatternReader, whose position
 * and argument counter carry over from one directive to the next. A pattern that cannot be
 * expanded ends in Fail, which throws, so no partial name comes back.
 */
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

// The message quotes the pattern from its start up to end, the offset just past what was read, cut
// to 31 bytes.
[[noreturn]] void Fail(const std::string& pattern, std::size_t end, bool missingArgument) {
    std::string shown = pattern.substr(0, std::min<std::size_t>(end, 31));
    if (missingArgument) throw EConvertError("Kein Argument f\xC3\xBCr Format '" + shown + "'");
    throw EConvertError("Format '" + shown +
                        "' ung\xC3\xBCltig oder nicht kompatibel mit Argument");
}

std::string Digits(std::uint32_t value, unsigned base) {
    const char* glyphs = "0123456789ABCDEF";
    std::string out;
    // The test comes last so that 0 still yields one digit. In base 16, 26 gives "A" first, then
    // "1" in front of it: "1A".
    do {
        out.insert(out.begin(), glyphs[value % base]);
        value /= base;
    } while (value != 0);
    return out;
}

// Reads the directives of a pattern, "%[index:][-][width][.precision]letter"
// with the page number as the only argument.
class TPatternReader {
public:
    explicit TPatternReader(const std::string& pattern) : pattern_(pattern) {}

    bool AtEnd() const { return i_ >= pattern_.size(); }
    // Does no bounds check, so AtEnd must be false before the call.
    char Take() { return pattern_[i_++]; }
    // Takes c when it comes next.
    bool Skip(char c) {
        if (AtEnd() || pattern_[i_] != c) return false;
        ++i_;
        return true;
    }

    // Reads the directive after its '%' and answers the text it gives the
    // page number.
    std::string Directive(std::int32_t arg) {
        needsArgument_ = false;
        // This number may be an index or a width; only a following ':' tells. In "%0:5d" the 0
        // becomes the index and 5 is then read as the width.
        int width = Number();
        if (Skip(':')) {
            // An explicit index resets the counter, so "%d-%0:d" uses the page number twice, while
            // "%d-%d" fails at its second directive.
            nextArgument_ = needsArgument_ ? 1 : std::max(width, 0);
            width = -1;
            needsArgument_ = false;
        }
        // The minus sign stands before the width: after a width, "-" is
        // the conversion letter.
        bool left = false;
        if (width < 0) {
            left = Skip('-');
            width = Number();
        }
        // -1 stands for no precision; a bare '.' counts as 0.
        const int precision = Skip('.') ? std::max(Number(), 0) : -1;
        if (AtEnd()) Fail(pattern_, pattern_.size(), false);
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Take())));
        // Only argument 0 exists. This test precedes the letter check, so "%*z" reports the
        // missing argument, not the bad letter.
        if (needsArgument_ || nextArgument_ != 0) Fail(pattern_, i_, true);
        if (width > kMaxFieldWidth || precision > kMaxFieldWidth) Fail(pattern_, i_, false);
        std::string text = Converted(letter, precision, arg);
        ++nextArgument_;
        // Width pads with spaces and never cuts. A leading zero is just part of the number, so
        // "%03d" gives page 1 two spaces, not zeros.
        if (width > static_cast<int>(text.size())) {
            std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

private:
    // Reads a number or "*" (which takes an argument); -1 when absent.
    int Number() {
        if (Skip('*')) {
            needsArgument_ = true;  // only the page number exists
            return 0;
        }
        auto digit = [this] {
            return !AtEnd() && std::isdigit(static_cast<unsigned char>(pattern_[i_]));
        };
        if (!digit()) return -1;
        // The cap at each step keeps a long digit run from overflowing, yet above kMaxFieldWidth:
        // "99999" goes 9, 99, 999, 1025, 1025 and is refused as a width.
        long value = 0;
        while (digit()) value = std::min<long>(value * 10 + (Take() - '0'), kMaxFieldWidth + 1);
        return static_cast<int>(value);
    }

    // The page number as the letter gives it, zero-padded to the precision.
    std::string Converted(char letter, int precision, std::int32_t arg) const {
        std::string text;
        // The negation is done in 64 bits because -2147483648 has no positive 32-bit counterpart.
        if (letter == 'd') {
            text = Digits(
                static_cast<std::uint32_t>(arg < 0 ? -static_cast<std::int64_t>(arg) : arg), 10);
        } else if (letter == 'u' || letter == 'x') {
            text = Digits(static_cast<std::uint32_t>(arg), letter == 'u' ? 10 : 16);
        } else {
            Fail(pattern_, i_, false);
        }
        if (precision > static_cast<int>(text.size()))
            text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
        // Added after the zeros, so the sign is not counted in the precision: -5 with precision 3
        // gives "-005".
        if (letter == 'd' && arg < 0) text.insert(text.begin(), '-');
        return text;
    }

    const std::string& pattern_;
    std::size_t i_ = 0;
    int nextArgument_ = 0;  // the argument the next directive takes
    bool needsArgument_ = false;
};
}  // namespace

std::string FormatPageName(const std::string& pattern, std::int32_t arg) {
    std::string out;
    TPatternReader reader(pattern);
    while (!reader.AtEnd()) {
        const char c = reader.Take();
        if (c != '%')
            out += c;
        else if (reader.Skip('%'))
            out += '%';
        else
            out += reader.Directive(arg);
    }
    return out;
}

std::string ExtractFileExt(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    // A separator after the dot places the dot in a directory: "dir.d/out" has no extension.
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
    // Widened before multiplying, since the product may not fit a 32-bit long.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) return -1;
    std::int64_t product = std::int64_t{number} * numerator;
    // Half the divisor is added to the magnitude and the sign put back last, so both signs round
    // alike: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
    std::int64_t half = (denominator < 0 ? -std::int64_t{denominator} : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    std::int64_t magnitude = (product < 0 ? -product : product) + half;
    std::int64_t result = magnitude / (denominator < 0 ? -std::int64_t{denominator} : denominator);
    if (negative) result = -result;
    // The -1 returned here can also be an ordinary result, so callers cannot tell the two apart by
    // value.
    if (result > std::numeric_limits<std::int32_t>::max() ||
        result < std::numeric_limits<std::int32_t>::min())
        return -1;
    return static_cast<std::int32_t>(result);
}

}  // namespace fax2gif
