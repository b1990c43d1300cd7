#pragma once
// A tiny TIFF writer for test fixtures: pages as lists of directory entries
// plus strip bytes, laid out in either byte order. Tests patch the returned
// bytes (next-directory offsets, header) to build broken files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One directory entry. `values` are numbers of the entry's type (RATIONAL:
// numerator, denominator, ...); `rawField` instead writes the 4-byte value
// field as a number in the file's byte order, whatever the type and count.
struct TiffField {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint32_t> values;
    std::optional<std::uint32_t> rawField;

    static TiffField Short(std::uint16_t tag, std::uint32_t v) { return {tag, 3, 1, {v}, {}}; }
    static TiffField Long(std::uint16_t tag, std::uint32_t v) { return {tag, 4, 1, {v}, {}}; }
    static TiffField Shorts(std::uint16_t tag, std::vector<std::uint32_t> v) {
        auto n = static_cast<std::uint32_t>(v.size());
        return {tag, 3, n, std::move(v), {}};
    }
    static TiffField Longs(std::uint16_t tag, std::vector<std::uint32_t> v) {
        auto n = static_cast<std::uint32_t>(v.size());
        return {tag, 4, n, std::move(v), {}};
    }
    static TiffField Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
        return {tag, 5, 1, {num, den}, {}};
    }
    // ASCII text with its terminator.
    static TiffField Ascii(std::uint16_t tag, const std::string& text) {
        TiffField f{tag, 2, static_cast<std::uint32_t>(text.size() + 1), {}, {}};
        for (char c : text) f.values.push_back(static_cast<unsigned char>(c));
        f.values.push_back(0);
        return f;
    }
    static TiffField Raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                         std::uint32_t field) {
        return {tag, type, count, {}, field};
    }
};

struct TiffPage {
    std::vector<TiffField> fields;
    // Strip bytes; when not empty and the page has no StripOffsets or
    // TileOffsets field, StripOffsets and StripByteCounts (LONG) are added
    // for them. Otherwise they are written one after the other from the
    // end of what comes before (offset 8 for the first page).
    std::vector<std::vector<std::uint8_t>> strips;
};

struct TiffFile {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> directoryOffsets;
    // Position of each directory's next-directory offset.
    std::vector<std::uint32_t> nextOffsetPositions;
    bool bigEndian = false;

    void PutU16(std::size_t at, std::uint16_t v) {
        bytes[at + (bigEndian ? 1 : 0)] = static_cast<std::uint8_t>(v);
        bytes[at + (bigEndian ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
    }
    void PutU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + (bigEndian ? 3 - i : i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    // Points directory `from`'s next-directory offset at `to`.
    void Link(std::size_t from, std::uint32_t to) { PutU32(nextOffsetPositions.at(from), to); }
};

inline TiffFile BuildTiff(const std::vector<TiffPage>& pages, bool bigEndian = false) {
    TiffFile file;
    file.bigEndian = bigEndian;
    std::vector<std::uint8_t>& out = file.bytes;
    auto put = [&](std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * (bigEndian ? size - 1 - i : i))));
    };
    auto typeSize = [](std::uint16_t type) -> int {
        switch (type) {
            case 1:
            case 2:
            case 6:
            case 7:
                return 1;
            case 3:
            case 8:
                return 2;
            case 4:
            case 9:
            case 11:
                return 4;
            default:
                return 4;  // RATIONAL: written as pairs of 4-byte numbers
        }
    };
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    put(42, 2);
    put(0, 4);  // first directory, patched below
    std::uint32_t previousNext = 4;
    for (const TiffPage& page : pages) {
        std::vector<TiffField> fields = page.fields;
        bool hasOffsets = false;
        for (const auto& f : fields) hasOffsets |= f.tag == 273 || f.tag == 324;
        if (!page.strips.empty() && !hasOffsets) {
            TiffField offsets = TiffField::Longs(273, {});
            TiffField counts = TiffField::Longs(279, {});
            for (const auto& strip : page.strips) {
                offsets.values.push_back(static_cast<std::uint32_t>(out.size()));
                counts.values.push_back(static_cast<std::uint32_t>(strip.size()));
                out.insert(out.end(), strip.begin(), strip.end());
            }
            offsets.count = counts.count = static_cast<std::uint32_t>(page.strips.size());
            fields.push_back(offsets);
            fields.push_back(counts);
        } else {
            for (const auto& strip : page.strips) out.insert(out.end(), strip.begin(), strip.end());
        }
        // Out-of-line values first, then the directory.
        std::vector<std::uint32_t> fieldValue(fields.size());
        std::vector<bool> inlineValue(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TiffField& f = fields[i];
            if (f.rawField) continue;
            int size = typeSize(f.type);
            if (f.values.size() * static_cast<std::size_t>(size) <= 4) {
                inlineValue[i] = true;
                continue;
            }
            if (out.size() % 2) out.push_back(0);
            fieldValue[i] = static_cast<std::uint32_t>(out.size());
            for (std::uint32_t v : f.values) put(v, size);
        }
        if (out.size() % 2) out.push_back(0);
        auto here = static_cast<std::uint32_t>(out.size());
        file.directoryOffsets.push_back(here);
        file.PutU32(previousNext, here);
        put(fields.size(), 2);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const TiffField& f = fields[i];
            put(f.tag, 2);
            put(f.type, 2);
            put(f.count, 4);
            if (f.rawField) {
                put(*f.rawField, 4);
            } else if (inlineValue[i]) {
                int size = typeSize(f.type);
                std::size_t used = 0;
                for (std::uint32_t v : f.values) {
                    put(v, size);
                    used += static_cast<std::size_t>(size);
                }
                for (; used < 4; ++used) out.push_back(0);
            } else {
                put(fieldValue[i], 4);
            }
        }
        previousNext = static_cast<std::uint32_t>(out.size());
        file.nextOffsetPositions.push_back(previousNext);
        put(0, 4);
    }
    return file;
}

// The usual tags of a fax page: size, compression, resolution 204 x 196.
inline std::vector<TiffField> FaxFields(std::uint32_t width, std::uint32_t height,
                                        std::uint32_t compression = 4) {
    return {TiffField::Long(256, width),        TiffField::Long(257, height),
            TiffField::Short(259, compression), TiffField::Short(262, 0),
            TiffField::Long(278, height),       TiffField::Rational(282, 204, 1),
            TiffField::Rational(283, 196, 1),   TiffField::Short(296, 2)};
}

inline TiffPage FaxPage(std::uint32_t width, std::uint32_t height, std::uint32_t compression = 4) {
    return {FaxFields(width, height, compression), {{0x00, 0x10, 0x01}}};
}

}  // namespace testsupport
