#pragma once
// A 1-bit image held as the changing elements of its rows, as the fax
// decoders find them: each row is its first pixel's bit value before any
// change and the positions, from left to right, at which the bit value
// flips. The same bits as a 1-bit bitmap's rows (1 = white with the 1-bit
// palette), at a fraction of the cost of storing every pixel for a fax
// page, and read again run by run.
//
// Rows are added from the top down; copies share them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Graphic.h"

namespace fax2gif {

// Writes the first `pixels` pixels of a row as a 1-bit bitmap row: (pixels
// + 7) / 8 bytes, the bits after the last pixel 0. The row is bit value
// `first` up to its first change and flips at each of the changing elements
// from begin to end, which do not decrease; elements at or past `pixels`
// are left out, and two at one position flip nothing. words is room the
// packing uses, grown as needed.
void PackChanges(int first, const std::int32_t* begin, const std::int32_t* end, std::int64_t pixels,
                 std::uint8_t* out, std::vector<std::uint64_t>& words);

class TPageChanges : public TPersistent {
public:
    // Raised by AddRow when the image would hold more changing elements
    // than it was started with room for.
    class EFull : public std::exception {
    public:
        const char* what() const noexcept override { return "TPageChanges full"; }
    };

    struct TRow {
        int first;                  // bit value up to the first change
        const std::int32_t* begin;  // changes, increasing, below the width
        const std::int32_t* end;
    };

    const char* ClassName() const override { return "TPageChanges"; }

    // An image of width x height without rows, for at most maxChanges
    // changing elements. The rows of copies stay as they are.
    void Start(int width, int height, std::size_t maxChanges);
    // Appends the next row. EFull when it would hold too many changes.
    void AddRow(int first, const std::int32_t* begin, const std::int32_t* end);
    // Appends count rows of one bit value.
    void AddRows(int bit, std::int64_t count);
    // Drops the rows from row `rows` on.
    void KeepRows(std::int64_t rows);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    std::int64_t Rows() const { return data_ ? static_cast<std::int64_t>(data_->rows.size()) : 0; }
    // In line: the encoder's runs and the shrink read every row.
    TRow Row(std::int64_t y) const {
        const TData& data = *data_;
        const auto row = static_cast<std::size_t>(y);
        const std::size_t from = row > 0 ? data.rows[row - 1] & ~kFirst : 0;
        const std::uint32_t entry = data.rows[row];
        return {(entry & kFirst) != 0 ? 1 : 0, data.changes.data() + from,
                data.changes.data() + (entry & ~kFirst)};
    }

    // The 1-bit palette: black, white.
    TPalette Palette() const;
    // Writes row y as a 1-bit bitmap row: (width + 7) / 8 bytes, the bits
    // after the last pixel 0.
    void PackRow(std::int64_t y, std::uint8_t* out) const;

    // From another TPageChanges: the same rows, shared.
    void Assign(const TPersistent* source) override;

private:
    // Per row the end of its changes among all changes, with its first bit
    // value in the top bit.
    static constexpr std::uint32_t kFirst = std::uint32_t{1} << 31;
    struct TData {
        std::vector<std::uint32_t> rows;
        std::vector<std::int32_t> changes;  // of all rows, in order
        std::size_t maxChanges = 0;         // below kFirst
    };
    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<TData> data_;
};

}  // namespace fax2gif
