#include "gif/LZWEncoder.h"

#include <algorithm>
#include <vector>

#include "gif/BitmapImport.h"
#include "gif/GIFException.h"
#include "platform/Streams.h"

namespace {
// Frees a string table on every way out of the pixel loop.
template <typename T>
struct ResetOnExit {
    std::unique_ptr<T>& owned;
    ~ResetOnExit() { owned.reset(); }
};
}  // namespace

void TGIFEncoder::Encode(TStream& destination, int bits, int width, int height, bool interlaced,
                         const std::uint8_t* pixels, int colorCount) {
    colorCount_ = colorCount;
    width_ = width;
    height_ = height;
    interlaced_ = interlaced;
    pixels_ = pixels;
    packedRows_ = nullptr;
    Run(destination, bits, pixels != nullptr);
}

void TGIFEncoder::Encode(TStream& destination, int bits, int width, int height,
                         const TPackedRows& rows, int colorCount) {
    colorCount_ = colorCount;
    width_ = width;
    height_ = height;
    interlaced_ = false;
    pixels_ = nullptr;
    packedRows_ = &rows;
    struct Forget {
        const TPackedRows*& rows;
        ~Forget() { rows = nullptr; }
    } forget{packedRows_};
    Run(destination, bits, rows.first != nullptr);
}

void TGIFEncoder::Run(TStream& destination, int bits, bool havePixels) {
    // Every pixel value must be a literal code below the clear code.
    minCodeSize_ = std::max(bits, 2);
    if (bits < 0 || bits > 8 || colorCount_ < 1 || colorCount_ > (1 << minCodeSize_))
        throw GIFException(GIFText::InvalidCodeSize);
    const std::uint8_t codeSize = static_cast<std::uint8_t>(minCodeSize_);
    destination.WriteBuffer(&codeSize, 1);

    startCodeWidth_ = minCodeSize_ + 1;
    codeWidth_ = startCodeWidth_;
    codeLimit_ = (1 << codeWidth_) - 1;
    resetCode_ = 1 << minCodeSize_;
    endCode_ = resetCode_ + 1;
    pixelsLeft_ = interlaced_ ? width_ : std::int64_t{width_} * height_;
    row_ = 0;
    pass_ = 0;

    TGIFWriter writer(destination);
    TCodePacker packer(writer);
    packer_ = &packer;
    struct Detach {
        TCodePacker*& packer;
        ~Detach() { packer = nullptr; }
    } detach{packer_};

    if (havePixels && width_ > 0 && height_ > 0) EncodePixels();
    EmitCode(endCode_);
    writer.Close();

    const std::uint8_t terminator = 0;
    destination.WriteBuffer(&terminator, 1);
}

void TGIFEncoder::EmitCode(int code) {
    PackCode(code);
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
    packer_->FlushWholeBytes();
    throw GIFException(GIFText::ColorNotInTable);
}

void TLZWEncoder::EmitCode(int code) {
    EmitAndWiden(code);
}

void TLZWEncoder::EmitClear() {
    TGIFEncoder::EmitClear();
    if (hashTable_) hashTable_->Reset();
    if (codeTree_) codeTree_->Reset();
    if (bitRunTable_) bitRunTable_->Reset();
    nextCode_ = resetCode_ + 2;
}

void TLZWEncoder::EncodePixels() {
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    if (packedRows_ != nullptr) {
        // Pixels 0 and 1 are in the table from two colours on.
        if (table_ == TLZWStringTable::CodeTree && colorCount_ >= 2) {
            EncodeBitRuns();
            return;
        }
        // The other tables read index bytes.
        std::vector<std::uint8_t> unpacked(count);
        for (int y = 0; y < height_; ++y)
            UnpackBitRow(packedRows_->first + y * packedRows_->stride, width_,
                         unpacked.data() + static_cast<std::size_t>(y) * width_);
        pixels_ = unpacked.data();
        if (table_ == TLZWStringTable::CodeTree) {
            TIndexBytes bytes(pixels_, count);
            EncodeRuns(bytes);
        } else {
            EncodeWithHashTable();
        }
        pixels_ = nullptr;
        return;
    }
    // The code tree reads the pixels in memory order; interlaced frames
    // take the reference table.
    if (table_ == TLZWStringTable::CodeTree && !interlaced_) {
        TIndexBytes bytes(pixels_, count);
        EncodeRuns(bytes);
    } else {
        EncodeWithHashTable();
    }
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
        EmitAndWiden(match);
        match = pixel;
        if (nextCode_ >= kMaxCode) {
            TLZWEncoder::EmitClear();
        } else {
            hashTable_->Store(key, nextCode_);
            ++nextCode_;
        }
    }
    EmitAndWiden(match);
}

void TLZWEncoder::EncodeRuns(const TIndexBytes& source) {
    // A local copy: its position stays in registers, since no byte written
    // to the output can alias it.
    TIndexBytes pixels = source;
    codeTree_ = std::make_unique<TCodeTree>(colorCount_);
    ResetOnExit<TCodeTree> release{codeTree_};
    TCodeTree& tree = *codeTree_;
    EmitClear();
    const int first = pixels.Peek();
    pixels.Skip(1);
    if (first >= colorCount_) RaiseColorNotInTable();
    TCodeTree::TMatch match = tree.Root(first);
    while (!pixels.AtEnd()) {
        const int pixel = pixels.Peek();
        if (pixel >= colorCount_) RaiseColorNotInTable();
        // The run of pixels equal to this one extends the match as far as
        // the table has strings for.
        const TCodeTree::TExtension more = tree.Extend(match, pixel);
        const auto room = static_cast<std::size_t>(more.length - more.from);
        if (room > 0) {
            const std::size_t run = pixels.CountRun(room + 1, pixel);
            if (run <= room) {
                match = TCodeTree::At(more, pixel, more.from + static_cast<int>(run));
                pixels.Skip(run);
                continue;
            }
            // One more equal pixel follows the longest string: a new one.
            match = TCodeTree::At(more, pixel, more.length);
            pixels.Skip(room);
        }
        EmitAndWiden(match.code);
        if (nextCode_ >= kMaxCode) {
            TLZWEncoder::EmitClear();
        } else {
            tree.Store(match, pixel, nextCode_);
            ++nextCode_;
        }
        match = tree.Root(pixel);
        pixels.Skip(1);
    }
    EmitAndWiden(match.code);
}

// The same strings as EncodeRuns, found run by run: the match is the string
// at `from + run - 1` of the chain that extends it by the run's value, as
// long as the chain is long enough; a run of the other value follows on the
// branch of the string found.
void TLZWEncoder::EncodeBitRuns() {
    bitRunTable_ = std::make_unique<TBitRunTable>();
    ResetOnExit<TBitRunTable> release{bitRunTable_};
    TBitRunTable& table = *bitRunTable_;
    TBitRuns runs(*packedRows_, width_, height_);
    EmitClear();

    // Run lengths in batches.
    constexpr std::size_t kBatch = 1024;
    std::uint64_t lengths[kBatch];
    std::size_t have = 0, next = 0;
    // The length of the next run, 0 after the last.
    auto nextRun = [&]() -> std::uint64_t {
        if (next == have) {
            have = runs.Fill(lengths, kBatch);
            next = 0;
            if (have == 0) return 0;
        }
        return lengths[next++];
    };

    int pixel = runs.First();
    std::uint64_t left = nextRun();  // pixels of the current run not yet matched
    // The match: its code and its entry in the table.
    int match = pixel;
    std::uint32_t entry = table.PixelEntry(pixel);
    --left;
    // The chain that extends the match by the current run's value, and the
    // match's place in it.
    int chain = TBitRunTable::RunChain(pixel);
    std::uint32_t from = 1;
    if (left == 0) {
        left = nextRun();
        pixel ^= 1;
        chain = table.Entry(entry).branch;
        from = 0;
    }
    while (left != 0) {
        const TBitRunTable::TChain& c = table.Chain(chain);
        const std::uint32_t room = c.length - from;
        if (left <= room) {
            // The whole run: the next run, of the other value, goes on
            // from the branch of the string found.
            entry = c.start + from + static_cast<std::uint32_t>(left) - 1;
            const TBitRunTable::TEntry found = table.Entry(entry);
            match = found.code;
            left = nextRun();
            pixel ^= 1;
            chain = found.branch;
            from = 0;
            continue;
        }
        if (room > 0) {
            entry = c.start + c.length - 1;
            match = table.Entry(entry).code;
            left -= room;
        }
        // The longest string is followed by one more pixel of the run: the
        // match plus that pixel is a new string.
        EmitAndWiden(match);
        if (nextCode_ >= kMaxCode) {
            TLZWEncoder::EmitClear();
        } else {
            if (chain == 0) chain = table.NewBranch(entry);
            table.Append(chain, nextCode_);
            ++nextCode_;
        }
        match = pixel;
        entry = table.PixelEntry(pixel);
        if (--left != 0) {
            chain = TBitRunTable::RunChain(pixel);
            from = 1;
        } else {
            left = nextRun();
            pixel ^= 1;
            chain = table.Entry(entry).branch;
            from = 0;
        }
    }
    EmitAndWiden(match);
}
