#pragma once
// The GIF variant of LZW: codes of 3 to 12 bits, a clear code at the start
// and whenever the next code would be 4095, an end code at the finish. The
// encoder feeds the pixels (in interlaced row order if asked), looks strings
// up in a string table, and hands codes to the bit packer, which hands bytes
// to the sub-block writer.

#include <cstdint>
#include <memory>

#include "gif/BitRunTable.h"
#include "gif/CodePacker.h"
#include "gif/HashTable.h"
#include "gif/PixelRuns.h"
#include "gif/SubBlockWriter.h"

namespace fax2gif {

class TStream;

// The width of the codes written: the start width after a clear code, one
// bit more after a code once the code that the next new string gets is
// beyond what the width can express, and 12 bits at most.
struct TCodeWidth {
    static constexpr int kMaxBits = 12;

    int bits = 0;   // of the next code
    int start = 0;  // after a clear code: the minimum code size + 1
    int limit = 0;  // the largest code at this width: 2^bits - 1, but 4096 at 12 bits

    void Restart() {
        bits = start;
        limit = (1 << bits) - 1;
    }
    // After a code: `cleared` when it was the clear code, else nextCode is
    // the code that the next new string gets.
    void AfterCode(int nextCode, bool cleared) {
        if (nextCode <= limit && !cleared) [[likely]]
            return;
        if (cleared) {
            Restart();
        } else {
            ++bits;
            limit = bits == kMaxBits ? 4096 : (1 << bits) - 1;
        }
    }
};

// What the pixel encoders share: the frame, the code widths and the packer.
class TGIFEncoder {
public:
    TGIFEncoder() = default;
    TGIFEncoder(const TGIFEncoder&) = delete;
    TGIFEncoder& operator=(const TGIFEncoder&) = delete;
    virtual ~TGIFEncoder() = default;

    // Writes one frame's image data to destination: the minimum code size
    // (bits, at least 2), the codes in data sub-blocks, the terminator.
    // GIFException "Color not in color table" at the first pixel that is
    // not below colorCount.
    void Encode(TStream& destination, int bits, int width, int height, bool interlaced,
                const std::uint8_t* pixels, int colorCount);
    // The same for a frame of 1-bit pixels kept in packed rows: the bits are
    // the index values. Not interlaced.
    void Encode(TStream& destination, int bits, int width, int height, const TPackedRows& rows,
                int colorCount);
    // The same for a frame of 1-bit pixels held as the changing elements of
    // its rows (all of them there).
    void Encode(TStream& destination, int bits, const TPageChanges& page, int colorCount);

protected:
    // Appends a code at the current width (PackCode) and moves the width on
    // as the encoder's table grows.
    virtual void EmitCode(int code) = 0;
    virtual void EmitClear();
    virtual void EncodePixels() = 0;
    // The bit packer's part of EmitCode: the code at the current width, and
    // after the end code the last partly filled byte.
    void PackCode(int code) {
        packer_->Put(static_cast<std::uint32_t>(code), codeWidth_.bits);
        if (code == endCode_) packer_->Flush();
    }
    // Moves pixelPos_ to the next pixel in feeding order; false after the last.
    bool AdvancePixel();
    // GIFException "Color not in color table"; the complete bytes of the
    // codes so far still reach the writer (Run drains the packer).
    [[noreturn]] static void RaiseColorNotInTable();

    // The frame's pixels as Encode was given them: index bytes, packed
    // 1-bit rows or row changes, one of the three set.
    struct TSource {
        int width = 0;
        int height = 0;
        bool interlaced = false;  // index bytes only
        const std::uint8_t* pixels = nullptr;
        const TPackedRows* packedRows = nullptr;
        const TPageChanges* pageChanges = nullptr;

        // Every pixel is there to be read (a page's changes for all its rows).
        bool Complete() const;
    };

private:
    // Every Encode: takes the source and the colour count for this call,
    // then writes the minimum code size, the codes of the pixels (when the
    // source is complete) and the end code in sub-blocks, the terminator.
    void Run(TStream& destination, int bits, const TSource& source, int colorCount);

protected:
    static constexpr int kMaxCode = 4095;  // never assigned: the clear comes first

    int colorCount_ = 0;
    int minCodeSize_ = 0;
    TSource source_;                 // while Encode runs
    TCodePacker* packer_ = nullptr;  // valid while Encode runs
    bool resetPending_ = false;      // a clear code is being emitted
    TCodeWidth codeWidth_;
    int resetCode_ = 0;  // 2^minCodeSize_
    int endCode_ = 0;    // resetCode_ + 1
    const std::uint8_t* pixelPos_ = nullptr;
    std::int64_t pixelsLeft_ = 0;  // in the row (interlaced) or in the frame
    int row_ = 0;                  // interlaced order only
    int pass_ = 0;                 // interlace pass 0..3
};

// Which string table the LZW encoder looks strings up in. Both give the
// same codes. The hash table is the reference and takes every frame; the
// two-value run table is the fast one, for frames of 1-bit pixels (packed
// rows or row changes) with at least two colours, and leaves index bytes to
// the hash table.
enum class TLZWStringTable { HashTable, BitRunTable };

class TLZWEncoder : public TGIFEncoder {
public:
    explicit TLZWEncoder(TLZWStringTable table = TLZWStringTable::BitRunTable) : table_(table) {}

protected:
    // The code, then the width for the next one (TCodeWidth).
    void EmitCode(int code) override;
    // The clear code, then an empty table.
    void EmitClear() override;
    void EncodePixels() override;

private:
    // EmitCode without the virtual call, for the pixel loops.
    void EmitAndWiden(int code) {
        PackCode(code);
        codeWidth_.AfterCode(nextCode_, resetPending_);
        resetPending_ = false;
    }
    void EncodeWithHashTable();
    // The packed rows or row changes as index bytes, for the hash table.
    void EncodeUnpacked();
    // The pixel loop over the two-colour table, for the runs of 1-bit rows
    // (TBitRuns, TRowRuns).
    template <typename Runs>
    void EncodeBitRuns(Runs& runs);
    // Its code output (LZWEncoder.cpp).
    struct TBitRunCodes;

    TLZWStringTable table_;
    int nextCode_ = 0;  // the code the next new string gets
    std::unique_ptr<THashTable> hashTable_;
    std::unique_ptr<TBitRunTable> bitRunTable_;
};

}  // namespace fax2gif
