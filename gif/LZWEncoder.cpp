#include "gif/LZWEncoder.h"

#include <algorithm>
#include <vector>

#include "gif/BitmapImport.h"
#include "gif/GIFException.h"
#include "platform/Streams.h"

namespace fax2gif {

namespace {
// Frees a string table on every way out of the pixel loop.
template <typename T>
struct ResetOnExit {
    std::unique_ptr<T>& owned;
    ~ResetOnExit() { owned.reset(); }
};

// The two-value string table of the last frame, kept for the next one, so
// that a file's frames do not each map and clear a fresh table of some
// 300 KB. Reset makes a kept table as good as a new one.
std::unique_ptr<TBitRunTable>& SpareBitRunTable() {
    thread_local std::unique_ptr<TBitRunTable> spare;
    return spare;
}

// Takes the spare table or a new one, and gives it back on every way out.
// The clear code that starts every frame resets it.
struct TBitRunTableLoan {
    std::unique_ptr<TBitRunTable>& owned;
    explicit TBitRunTableLoan(std::unique_ptr<TBitRunTable>& into) : owned(into) {
        owned = std::move(SpareBitRunTable());
        if (!owned) owned = std::make_unique<TBitRunTable>();
    }
    ~TBitRunTableLoan() { SpareBitRunTable() = std::move(owned); }
    TBitRunTableLoan(const TBitRunTableLoan&) = delete;
    TBitRunTableLoan& operator=(const TBitRunTableLoan&) = delete;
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
    pageRuns_ = nullptr;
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
    pageRuns_ = nullptr;
    struct Forget {
        const TPackedRows*& rows;
        ~Forget() { rows = nullptr; }
    } forget{packedRows_};
    Run(destination, bits, rows.first != nullptr);
}

void TGIFEncoder::Encode(TStream& destination, int bits, const TPageRuns& page, int colorCount) {
    colorCount_ = colorCount;
    width_ = page.Width();
    height_ = page.Height();
    interlaced_ = false;
    pixels_ = nullptr;
    packedRows_ = nullptr;
    pageRuns_ = &page;
    struct Forget {
        const TPageRuns*& page;
        ~Forget() { page = nullptr; }
    } forget{pageRuns_};
    Run(destination, bits, page.Rows() == page.Height());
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

    try {
        if (havePixels && width_ > 0 && height_ > 0) EncodePixels();
    } catch (...) {
        // The whole bytes of the codes so far reach the writer, which emits
        // them when it goes.
        packer.Drain();
        throw;
    }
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
    throw GIFException(GIFText::ColorNotInTable);
}

void TLZWEncoder::EmitCode(int code) {
    EmitAndWiden(code);
}

void TLZWEncoder::EmitClear() {
    TGIFEncoder::EmitClear();
    if (hashTable_) hashTable_->Reset();
    if (bitRunTable_) bitRunTable_->Reset();
    nextCode_ = resetCode_ + 2;
}

void TLZWEncoder::EncodePixels() {
    if (packedRows_ == nullptr && pageRuns_ == nullptr) {
        EncodeWithHashTable();
        return;
    }
    // Pixels 0 and 1 are in the table from two colours on.
    if (table_ == TLZWStringTable::BitRunTable && colorCount_ >= 2) {
        if (packedRows_ != nullptr) {
            TBitRuns runs(*packedRows_, width_, height_);
            EncodeBitRuns(runs);
        } else {
            TRowRuns runs(*pageRuns_);
            EncodeBitRuns(runs);
        }
        return;
    }
    // The hash table reads index bytes.
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    std::vector<std::uint8_t> unpacked(count);
    std::vector<std::uint8_t> row(pageRuns_ != nullptr ? (width_ + 7) / 8 : 0);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* bits =
            packedRows_ != nullptr ? packedRows_->first + y * packedRows_->stride : row.data();
        if (pageRuns_ != nullptr) pageRuns_->PackRow(y, row.data());
        UnpackBitRow(bits, width_, unpacked.data() + static_cast<std::size_t>(y) * width_);
    }
    pixels_ = unpacked.data();
    EncodeWithHashTable();
    pixels_ = nullptr;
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

namespace {
// The lengths of the runs of a source of run ends (TBitRuns, TRowRuns) in
// batches: each batch ends in a 0, and after the last run there is only a
// 0. No run is empty, so that a 0 marks both.
template <typename Runs>
class TRunLengths {
public:
    static constexpr std::size_t kBatch = 1024;
    static_assert(kBatch >= Runs::kMinBatch);

    explicit TRunLengths(Runs& runs) : runs_(runs) {}

    // Writes the next batch into lengths, which has room for kBatch + 1.
    // Out of line, so as not to crowd the registers of the encoder's loop.
    [[gnu::noinline]] void Refill(std::uint64_t* lengths) {
        const std::size_t have = runs_.Fill(lengths, kBatch);
        // Each end less the one before it; the last one of the batch is
        // where the next batch starts.
        const std::uint64_t start = position_;
        if (have > 0) position_ = lengths[have - 1];
        for (std::size_t i = have; i-- > 1;) lengths[i] -= lengths[i - 1];
        if (have > 0) lengths[0] -= start;
        lengths[have] = 0;
    }

private:
    Runs& runs_;
    std::uint64_t position_ = 0;  // where the next run starts
};
}  // namespace

// The strings of the hash table (EncodeWithHashTable), found run by run in
// TBitRunTable: the match is the string at `from + run - 1` of the chain
// that extends it by the run's value, as long as the chain is long enough;
// a run of the other value follows on the branch of the string found, whose
// length the string's slot holds. Apart from the end of a match, the steps
// are written without branches that depend on the pixels. The code widths
// and the packer's state are locals here, so that they stay in registers.
template <typename Runs>
void TLZWEncoder::EncodeBitRuns(Runs& runs) {
    TBitRunTableLoan loan{bitRunTable_};
    TBitRunTable& table = *bitRunTable_;
    int pixel = runs.First();
    EmitClear();

    TCodePacker& packer = *packer_;
    TCodePacker::TState bits = packer.State();
    int width = codeWidth_;
    int limit = codeLimit_;
    int nextCode = nextCode_;
    const int startWidth = startCodeWidth_;
    const int resetCode = resetCode_;
    // EmitAndWiden on the locals.
    const auto emit = [&packer, &bits, &width, &limit, &nextCode](int code) {
        packer.Put(bits, static_cast<std::uint32_t>(code), width);
        if (nextCode > limit) {
            ++width;
            limit = width == kMaxCodeWidth ? 4096 : (1 << width) - 1;
        }
    };

    TRunLengths<Runs> source(runs);
    std::uint64_t lengths[TRunLengths<Runs>::kBatch + 1];
    std::size_t next = 0;  // the next run's length in lengths
    source.Refill(lengths);

    const TBitRunTable::TSlot* slots = table.Slots();
    const std::uint16_t* codes = table.Codes();
    int match = pixel;
    try {
        std::uint64_t left = lengths[next++] - 1;  // pixels of the current run not yet matched
        // The match's slot; the first pixel's string.
        std::uint32_t at = table.RunChain(pixel) + 1;
        // The chain (its header's slot) that extends the match by the
        // current run's value, its length, and the match's place in it.
        std::uint32_t chain = table.RunChain(pixel);
        std::uint32_t size = slots[chain].size;
        std::uint32_t from = 1;
        bool more = true;
        if (left == 0) {
            // The first run was the first pixel alone.
            left = lengths[next++];
            if (left == 0) {
                source.Refill(lengths);
                next = 0;
                left = lengths[next++];
            }
            more = left != 0;
            pixel ^= 1;
            chain = 0;  // the one-pixel strings have no branches yet
            size = 0;
            from = 0;
        }
        while (more) {
            // Whole runs as long as the chains hold them.
            for (;;) {
                if (left > size - from) break;
                at = chain + from + static_cast<std::uint32_t>(left);
                const TBitRunTable::TSlot found = slots[at];
                left = lengths[next++];
                if (left == 0) [[unlikely]] {
                    source.Refill(lengths);
                    next = 0;
                    left = lengths[next++];
                    if (left == 0) {
                        match = codes[at];
                        more = false;  // the last run ended the match
                        break;
                    }
                }
                pixel ^= 1;
                chain = found.link;
                size = found.size;
                from = 0;
            }
            if (!more) break;
            // The match becomes the chain's longest string, unless the chain
            // is empty (or the match is its longest string already), and one
            // more pixel of the run follows it: the match plus that pixel is
            // a new string.
            const std::uint32_t room = size - from;
            at = room > 0 ? chain + size : at;
            match = codes[at];
            left -= room;
            emit(match);
            if (nextCode >= kMaxCode) [[unlikely]] {
                // The clear code; its width is the start width again.
                packer.Put(bits, static_cast<std::uint32_t>(resetCode), width);
                width = startWidth;
                limit = (1 << width) - 1;
                table.Reset();
                nextCode = resetCode + 2;
            } else {
                table.Store(chain, at, nextCode);
                ++nextCode;
            }
            // The pixel starts the next match; the run goes on, or the next
            // one of the other value starts on the pixel's branch.
            match = pixel;
            const std::uint32_t own = table.RunChain(pixel);
            at = own + 1;
            --left;
            const bool done = left == 0;
            std::uint64_t following = lengths[next];
            next += done ? 1 : 0;
            if ((done ? following : 1) == 0) [[unlikely]] {
                source.Refill(lengths);
                next = 0;
                following = lengths[next++];
                if (following == 0) break;
            }
            const TBitRunTable::TSlot first = slots[at];
            const std::uint32_t ownSize = slots[own].size;
            left = done ? following : left;
            chain = done ? first.link : own;
            size = done ? first.size : ownSize;
            pixel ^= done ? 1 : 0;
            from = done ? 0 : 1;
        }
    } catch (...) {
        packer.SetState(bits);
        throw;
    }
    packer.SetState(bits);
    codeWidth_ = width;
    codeLimit_ = limit;
    nextCode_ = nextCode;
    EmitAndWiden(match);
}

}  // namespace fax2gif
