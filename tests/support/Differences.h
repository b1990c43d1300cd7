#pragma once
// Assertions for large buffers (pages, images, GIF files): on a mismatch
// they say where the two first differ and what each holds there, instead of
// printing the start of both buffers or only that they are not equal.
//
//   EXPECT_TRUE(testsupport::SameBytes(file, expected)) << name;
//   EXPECT_TRUE(testsupport::SamePixels(got, expected, width)) << "page " << n;

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Bitmap.h"
#include "support/TestSupport.h"

namespace testsupport {

namespace detail {

inline std::size_t FirstDifference(std::span<const std::uint8_t> got,
                                   std::span<const std::uint8_t> expected) {
    const std::size_t common = std::min(got.size(), expected.size());
    const auto at = std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(common),
                                  expected.begin());
    return static_cast<std::size_t>(at.first - got.begin());
}

}  // namespace detail

// Byte sequences: the first index at which they differ and the two bytes
// there, or where the shorter one ends.
inline ::testing::AssertionResult SameBytes(std::span<const std::uint8_t> got,
                                            std::span<const std::uint8_t> expected) {
    const std::size_t at = detail::FirstDifference(got, expected);
    if (at == got.size() && at == expected.size()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << got.size() << " bytes, expected " << expected.size() << "; ";
    if (at < got.size() && at < expected.size())
        failure << "first difference at byte " << at << ": " << int{got[at]} << ", expected "
                << int{expected[at]};
    else
        failure << "the same up to byte " << at << ", where the shorter ends";
    return failure;
}

// Images of one byte a pixel, `width` pixels a row: how many pixels differ,
// and the row, column and the two values of the first.
inline ::testing::AssertionResult SamePixels(std::span<const std::uint8_t> got,
                                             std::span<const std::uint8_t> expected, int width) {
    if (got.size() != expected.size())
        return ::testing::AssertionFailure() << got.size() << " pixels, expected "
                                             << expected.size() << " (" << width << " a row)";
    const std::size_t at = detail::FirstDifference(got, expected);
    if (at == got.size()) return ::testing::AssertionSuccess();
    std::size_t differing = 0;
    for (std::size_t i = at; i < got.size(); ++i) differing += got[i] != expected[i];
    const auto row = at / static_cast<std::size_t>(width);
    const auto column = at % static_cast<std::size_t>(width);
    return ::testing::AssertionFailure()
           << differing << " of " << got.size() << " pixels differ; the first at row " << row
           << ", column " << column << ": " << int{got[at]} << ", expected " << int{expected[at]};
}

// A 1-bit bitmap (a 1 bit is white) as one byte a pixel, 1 for black.
inline std::vector<std::uint8_t> BlackPixels(const fax2gif::TBitmap& bitmap) {
    const auto width = static_cast<std::size_t>(bitmap.Width());
    std::vector<std::uint8_t> pixels(width * static_cast<std::size_t>(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (std::size_t x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] =
                ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
    }
    return pixels;
}

// A PBM page (a 1 bit is black) as one byte a pixel, 1 for black.
inline std::vector<std::uint8_t> BlackPixels(const Pbm& page) {
    const auto width = static_cast<std::size_t>(page.width);
    const std::size_t stride = (width + 7) / 8;
    std::vector<std::uint8_t> pixels(width * static_cast<std::size_t>(page.height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(page.height); ++y)
        for (std::size_t x = 0; x < width; ++x)
            pixels[y * width + x] = (page.bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
    return pixels;
}

}  // namespace testsupport
