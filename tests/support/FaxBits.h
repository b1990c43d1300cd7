#pragma once
// Helpers for the fax decoding tests: bit strings written as text, runs
// encoded with the T.4 code tables, and packed rows built from runs.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fax/CodeTables.h"

using namespace fax2gif;

namespace faxtest {

// "0000 0000 0001" -> the bits, most significant first; spaces are ignored.
// The last byte is padded with 0 bits.
inline std::vector<std::uint8_t> Pack(const std::string& bits) {
    std::vector<std::uint8_t> bytes;
    int n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
        ++n;
    }
    return bytes;
}

inline std::string CodeText(const fax::TFaxCode& code) {
    std::string s;
    for (int i = code.Length - 1; i >= 0; --i) s += ((code.Bits >> i) & 1) ? '1' : '0';
    return s;
}

template <std::size_t N>
const fax::TFaxCode& Find(const fax::TFaxCode (&codes)[N], int value) {
    for (const auto& c : codes)
        if (c.Value == value) return c;
    throw std::logic_error("no such code");
}

// The codes of a run of `length` pixels of the colour (0 white, 1 black):
// make-up codes as needed, then the terminating code.
inline std::string Run(int colour, int length) {
    std::string s;
    while (length >= 2624) {
        s += CodeText(Find(fax::kExtendedMakeUp, 2560)) + " ";
        length -= 2560;
    }
    if (length >= 1792) {
        s += CodeText(Find(fax::kExtendedMakeUp, length / 64 * 64)) + " ";
        length %= 64;
    } else if (length >= 64) {
        s += CodeText(Find(colour == 0 ? fax::kWhiteMakeUp : fax::kBlackMakeUp, length / 64 * 64)) +
             " ";
        length %= 64;
    }
    s += CodeText(Find(colour == 0 ? fax::kWhiteTerminating : fax::kBlackTerminating, length));
    return s + " ";
}
inline std::string W(int length) {
    return Run(0, length);
}
inline std::string B(int length) {
    return Run(1, length);
}
inline const std::string kEOLBits = "000000000001 ";

// The modified Huffman codes of a row of pixels (true = black) as runs from
// white, padded with 0 bits to a byte: a row of TIFF compression 2.
inline std::string MHRow(const std::vector<bool>& black) {
    std::string codes;
    bool colour = false;
    for (std::size_t x = 0;;) {
        std::size_t end = x;
        while (end < black.size() && black[end] == colour) ++end;
        codes += colour ? B(static_cast<int>(end - x)) : W(static_cast<int>(end - x));
        if (end == black.size()) break;
        colour = !colour;
        x = end;
    }
    std::size_t bits = 0;
    for (char c : codes) bits += c == '0' || c == '1';
    return codes + std::string((8 - bits % 8) % 8, '0');
}

// A packed row of `width` pixels from alternating runs, white first; pixels
// the runs do not reach are black (0-bits).
inline std::vector<std::uint8_t> Row(int width, const std::vector<int>& runs) {
    std::vector<std::uint8_t> row((width + 7) / 8, 0);
    int x = 0, colour = 0;
    for (int r : runs) {
        for (int i = 0; i < r && x < width; ++i, ++x)
            if (colour == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        colour ^= 1;
    }
    return row;
}

// Rows concatenated.
inline std::vector<std::uint8_t> Rows(std::initializer_list<std::vector<std::uint8_t>> rows) {
    std::vector<std::uint8_t> all;
    for (const auto& r : rows) all.insert(all.end(), r.begin(), r.end());
    return all;
}

}  // namespace faxtest
