#pragma once
// The in-memory model of one TIFF image file directory (entries, the entry
// list with its tag lookups and byte-order conversion, field-type sizes) and
// the two small owning lists a page loader fills: 32-bit values and the
// page's compressed strips.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphic.h"
#include "tiff/TIFFReader.h"

namespace fax2gif {

// Tags the page loader reads.
namespace TIFFTag {
inline constexpr std::uint16_t ImageWidth = 256;
inline constexpr std::uint16_t ImageLength = 257;
inline constexpr std::uint16_t BitsPerSample = 258;
inline constexpr std::uint16_t Compression = 259;
inline constexpr std::uint16_t PhotometricInterpretation = 262;
inline constexpr std::uint16_t FillOrder = 266;
inline constexpr std::uint16_t StripOffsets = 273;
inline constexpr std::uint16_t RowsPerStrip = 278;
inline constexpr std::uint16_t StripByteCounts = 279;
inline constexpr std::uint16_t XResolution = 282;
inline constexpr std::uint16_t YResolution = 283;
inline constexpr std::uint16_t T4Options = 292;
inline constexpr std::uint16_t TileWidth = 322;
inline constexpr std::uint16_t TileLength = 323;
inline constexpr std::uint16_t TileOffsets = 324;
inline constexpr std::uint16_t TileByteCounts = 325;
inline constexpr std::uint16_t ResolutionUnit = 296;
inline constexpr std::uint16_t Software = 305;
inline constexpr std::uint16_t ColorMap = 320;
}  // namespace TIFFTag

// Field types by their TIFF numbers.
namespace TIFFType {
inline constexpr std::uint16_t Byte = 1;
inline constexpr std::uint16_t Ascii = 2;
inline constexpr std::uint16_t Short = 3;
inline constexpr std::uint16_t Long = 4;
inline constexpr std::uint16_t Rational = 5;
inline constexpr std::uint16_t SByte = 6;
inline constexpr std::uint16_t Undefined = 7;
inline constexpr std::uint16_t SShort = 8;
inline constexpr std::uint16_t SLong = 9;
}  // namespace TIFFType

// Bytes per value of a field type: the TIFF 6.0 types 1 to 12 have their
// sizes; type 0 and every undefined type count 0 bytes, so they carry no
// values.
std::uint32_t TypeSize(std::uint16_t fieldType);

// One directory entry. The value field is kept twice: as the 32-bit number
// (converted for "MM" files by TIFDList::SwapByteOrder) and as the four
// bytes in the order they stand in the file.
class TIFD : public TPersistent {
public:
    static constexpr std::size_t kRawSize = 12;

    const char* ClassName() const override { return "TIFD"; }

    // Fills the entry from the 12 bytes of a file entry, each field read as
    // a little-endian number.
    void SetRaw(const std::uint8_t (&raw)[kRawSize]);

    std::uint16_t Tag = 0;
    std::uint16_t FieldType = 0;
    std::uint32_t ValueCount = 0;
    std::uint32_t ValueOffset = 0;
    std::array<std::uint8_t, 4> RawValue{};
};

// The entries of one directory in file order; lookups find the first entry
// with a tag.
class TIFDList : public TPersistent {
public:
    const char* ClassName() const override { return "TIFDList"; }

    // Appends the entry (nothing for a null entry); answers its position,
    // or -1 when nothing was appended.
    int Add(std::unique_ptr<TIFD> entry);
    int Count() const { return static_cast<int>(entries_.size()); }
    // The entry at index, or nullptr outside 0 .. Count() - 1.
    TIFD* Items(int index) const;
    int IndexOfTag(std::uint16_t tag) const;
    // The first entry with the tag, or nullptr.
    TIFD* Find(std::uint16_t tag) const;
    std::uint32_t CountOf(std::uint16_t tag, std::uint32_t defaultValue) const;
    // The entry's value field; a single BYTE keeps its low 8 bits, a single
    // SHORT or SSHORT its low 16 bits (no sign extension).
    std::uint32_t ValueOf(std::uint16_t tag, std::uint32_t defaultValue) const;
    // Converts every entry of a directory read from an "MM" file.
    void SwapByteOrder();
    void Clear() { entries_.clear(); }

private:
    std::vector<std::unique_ptr<TIFD>> entries_;
};

class TOffset : public TPersistent {
public:
    explicit TOffset(std::uint32_t value = 0) : Value(value) {}
    const char* ClassName() const override { return "TOffset"; }
    std::uint32_t Value;
};

class TValueList : public TPersistent {
public:
    ~TValueList() override { Clear(); }
    const char* ClassName() const override { return "TValueList"; }

    void Add(std::uint32_t value);
    int Count() const { return static_cast<int>(values_.size()); }
    TOffset* Items(int index) const;
    // Frees the values, the last first.
    void Clear();

private:
    std::vector<std::unique_ptr<TOffset>> values_;
};

// One strip of compressed image data. The bytes stay in the input they were
// loaded from, which the strip keeps alive; a strip of 0 bytes refers to
// nothing.
class TStripItem : public TPersistent {
public:
    TStripItem() = default;
    // The size bytes of the input from offset, as far as they lie in it;
    // they are read now when the input does not hold them yet.
    TStripItem(TTIFFInputPtr input, std::uint64_t offset, std::uint32_t size, std::uint32_t rows);
    // The same from the bytes of a whole file in memory.
    TStripItem(TTIFFBytes image, std::uint64_t offset, std::uint32_t size, std::uint32_t rows);

    const char* ClassName() const override { return "TStripItem"; }

    // Image rows the strip is said to hold.
    std::uint32_t Rows() const { return rows_; }
    void SetRows(std::uint32_t rows) { rows_ = rows; }
    // Bytes held, and their start (nullptr when Size() is 0).
    std::uint32_t Size() const { return size_; }
    const std::uint8_t* Data() const;

private:
    TTIFFInputPtr input_;
    std::uint64_t offset_ = 0;
    std::uint32_t size_ = 0;
    std::uint32_t rows_ = 0;
};

// The strips of a page in order. Strips are held by value: a hostile file
// may describe very many of them.
class TStripList : public TPersistent {
public:
    ~TStripList() override { Clear(); }
    const char* ClassName() const override { return "TStripList"; }

    int Add(TStripItem item);
    int Count() const { return static_cast<int>(strips_.size()); }
    // The strip at index, or nullptr outside 0 .. Count() - 1.
    const TStripItem* Items(int index) const;
    // Frees the strips, the last first.
    void Clear();

private:
    std::vector<TStripItem> strips_;
};

}  // namespace fax2gif
