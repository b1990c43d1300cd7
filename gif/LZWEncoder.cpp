#include "gif/LZWEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "gif/GIFException.h"
#include "platform/Streams.h"

namespace {
// How many of the first `limit` bytes at p equal value; eight at a time.
std::size_t CountRun(const std::uint8_t* p, std::size_t limit, std::uint8_t value) {
    const std::uint64_t pattern = value * std::uint64_t{0x0101010101010101};
    std::size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + n, 8);
        if (std::uint64_t diff = word ^ pattern; diff != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return n + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
            else
                return n + static_cast<std::size_t>(std::countl_zero(diff)) / 8;
        }
    }
    while (n < limit && p[n] == value) ++n;
    return n;
}

// Frees a string table on every way out of the pixel loop.
template <typename T>
struct ResetOnExit {
    std::unique_ptr<T>& owned;
    ~ResetOnExit() { owned.reset(); }
};
}  // namespace

void TGIFEncoder::Encode(TStream& destination, int bits, int width, int height, bool interlaced,
                         const std::uint8_t* pixels, int colorCount) {
    if (bits < 0 || bits > 8) throw GIFException(GIFText::InvalidCodeSize);
    colorCount_ = colorCount;
    width_ = width;
    height_ = height;
    interlaced_ = interlaced;
    pixels_ = pixels;
    minCodeSize_ = std::max(bits, 2);

    const std::uint8_t codeSize = static_cast<std::uint8_t>(minCodeSize_);
    destination.WriteBuffer(&codeSize, 1);

    startCodeWidth_ = minCodeSize_ + 1;
    codeWidth_ = startCodeWidth_;
    codeLimit_ = (1 << codeWidth_) - 1;
    resetCode_ = 1 << minCodeSize_;
    endCode_ = resetCode_ + 1;
    pixelsLeft_ = interlaced ? width : std::int64_t{width} * height;
    row_ = 0;
    pass_ = 0;

    TGIFWriter writer(destination);
    TCodePacker packer(writer);
    packer_ = &packer;
    struct Detach {
        TCodePacker*& packer;
        ~Detach() { packer = nullptr; }
    } detach{packer_};

    if (pixels != nullptr && width > 0 && height > 0) EncodePixels();
    EmitCode(endCode_);
    writer.Close();

    const std::uint8_t terminator = 0;
    destination.WriteBuffer(&terminator, 1);
}

void TGIFEncoder::EmitCode(int code) {
    packer_->Put(static_cast<std::uint32_t>(code), codeWidth_);
    if (code == endCode_) packer_->Flush();
}

void TGIFEncoder::EmitClear() {
    resetPending_ = true;
    EmitCode(resetCode_);
}

bool TGIFEncoder::AdvancePixel() {
    if (--pixelsLeft_ >= 1) return true;
    if (!interlaced_ || pass_ > 3) return false;
    // Interlaced rows: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    static constexpr int kFirstRow[4] = {0, 4, 2, 1};
    static constexpr int kRowStep[4] = {8, 8, 4, 2};
    pixelsLeft_ = width_;
    row_ += kRowStep[pass_];
    while (row_ >= height_) {
        if (++pass_ > 3) return false;
        row_ = kFirstRow[pass_];
    }
    pixelPos_ = pixels_ + static_cast<std::size_t>(row_) * width_;
    return true;
}

void TGIFEncoder::RaiseColorNotInTable() {
    throw GIFException(GIFText::ColorNotInTable);
}

void TLZWEncoder::EmitCode(int code) {
    TGIFEncoder::EmitCode(code);
    if (nextCode_ > codeLimit_ || resetPending_) {
        if (resetPending_) {
            codeWidth_ = startCodeWidth_;
            codeLimit_ = (1 << codeWidth_) - 1;
            resetPending_ = false;
        } else {
            ++codeWidth_;
            codeLimit_ = codeWidth_ == kMaxCodeWidth ? 4096 : (1 << codeWidth_) - 1;
        }
    }
}

void TLZWEncoder::EmitClear() {
    TGIFEncoder::EmitClear();
    if (hashTable_) hashTable_->Reset();
    if (codeTree_) codeTree_->Reset();
    nextCode_ = resetCode_ + 2;
}

void TLZWEncoder::EncodePixels() {
    // The fast table reads the pixels in memory order; interlaced frames
    // take the reference path.
    if (table_ == TLZWStringTable::CodeTree && !interlaced_)
        EncodeWithCodeTree();
    else
        EncodeWithHashTable();
}

void TLZWEncoder::EncodeWithHashTable() {
    hashTable_ = std::make_unique<THashTable>();
    ResetOnExit<THashTable> release{hashTable_};
    EmitClear();
    int match = pixels_[0];
    pixelPos_ = pixels_ + 1;
    if (match >= colorCount_) RaiseColorNotInTable();
    while (AdvancePixel()) {
        const int pixel = *pixelPos_++;
        if (pixel >= colorCount_) RaiseColorNotInTable();
        const int key = match * 256 + pixel;
        const int code = hashTable_->Find(key);
        if (code != THashTable::kNotFound) {
            match = code;
            continue;
        }
        TLZWEncoder::EmitCode(match);
        match = pixel;
        if (nextCode_ >= kMaxCode) {
            TLZWEncoder::EmitClear();
        } else {
            hashTable_->Store(key, nextCode_);
            ++nextCode_;
        }
    }
    TLZWEncoder::EmitCode(match);
}

void TLZWEncoder::EncodeWithCodeTree() {
    codeTree_ = std::make_unique<TCodeTree>(colorCount_);
    ResetOnExit<TCodeTree> release{codeTree_};
    TCodeTree& tree = *codeTree_;
    EmitClear();
    const std::uint8_t* px = pixels_;
    const std::uint8_t* const end = pixels_ + static_cast<std::size_t>(width_) * height_;
    int match = *px++;
    if (match >= colorCount_) RaiseColorNotInTable();
    while (px < end) {
        const int pixel = *px;
        if (pixel >= colorCount_) RaiseColorNotInTable();
        if (tree.IsRunOf(match, pixel)) {
            // Take as many of the following equal pixels as the runs in
            // the table can absorb.
            const int have = tree.RunLength(match);
            const int longest = tree.LongestRun(pixel);
            const std::size_t room = static_cast<std::size_t>(longest - have);
            const std::size_t run =
                CountRun(px, std::min<std::size_t>(room + 1, static_cast<std::size_t>(end - px)),
                         static_cast<std::uint8_t>(pixel));
            if (run <= room) {
                match = tree.RunCode(pixel, have + static_cast<int>(run));
                px += run;
                continue;
            }
            // One more equal pixel follows the longest run: a new string.
            match = tree.RunCode(pixel, longest);
            px += room;
        } else if (const int child = tree.Child(match, pixel); child != 0) {
            match = child;
            ++px;
            continue;
        }
        TLZWEncoder::EmitCode(match);
        if (nextCode_ >= kMaxCode) {
            TLZWEncoder::EmitClear();
        } else {
            tree.Store(match, pixel, nextCode_);
            ++nextCode_;
        }
        match = pixel;
        ++px;
    }
    TLZWEncoder::EmitCode(match);
}
