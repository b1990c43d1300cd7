#pragma once
// GIF colour tables: at most 256 RGB entries whose positions are the colour
// indices of a frame's pixels. The image's header owns the global table,
// every frame owns a local one.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Graphic.h"

namespace fax2gif {

class TGIFHeader;
class TGIFSubImage;
class TStream;

struct TGIFColor {
    std::uint8_t Red, Green, Blue;
};

class TGIFColorMap : public TPersistent {
public:
    static constexpr int kMaxColors = 256;

    TGIFColorMap() = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;

    const char* ClassName() const override { return "TGIFColorMap"; }
    // Copies another table: entries, count, capacity and the sorted flag.
    void Assign(const TPersistent* source) override;

    virtual void ReportWarning(int severity, const std::string& message) = 0;
    // Sent after the entries were replaced. Nothing caches a display
    // palette here, so the default does nothing.
    virtual void TableChanged() {}

    // Frees the entries; count and capacity 0, not sorted. No notification.
    void RemoveAllColors();
    // Grows the capacity to hold count entries: 16 for up to 16, else the
    // next multiple of 32, at most 256. Present entries keep their values.
    void ReserveEntries(int count);
    // Replaces the entries by the palette's first (up to 256) entries.
    void LoadFromPalette(const TPalette& palette);
    // Appends a colour and answers its index; GIFException "Color table
    // overflow" when the table already holds 256 entries.
    int Add(const TGIFColor& color);

    // Bits needed to index the table: 0 when empty, else at least 1.
    int BitDepth() const;
    // Writes the entries as red, green, blue, padded with black entries to
    // 2^BitDepth entries. An empty table writes nothing.
    void WriteTable(TStream& stream) const;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value) { sorted_ = value; }
    const TGIFColor& operator[](int index) const { return entries_[index]; }
    TGIFColor& operator[](int index) { return entries_[index]; }

private:
    std::unique_ptr<TGIFColor[]> entries_;
    int count_ = 0;     // 0..256
    int capacity_ = 0;  // 0, 16 or a multiple of 32 up to 256
    bool sorted_ = false;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* header) : header_(header) {}
    const char* ClassName() const override { return "TGIFGlobalColorMap"; }
    void ReportWarning(int severity, const std::string& message) override;
    TGIFHeader* Header() const { return header_; }

private:
    TGIFHeader* header_;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage* frame) : frame_(frame) {}
    const char* ClassName() const override { return "TGIFLocalColorMap"; }
    void ReportWarning(int severity, const std::string& message) override;
    TGIFSubImage* Frame() const { return frame_; }

private:
    TGIFSubImage* frame_;
};

}  // namespace fax2gif
