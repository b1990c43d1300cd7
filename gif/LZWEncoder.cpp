#include "gif/LZWEncoder.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "gif/BitmapImport.h"
#include "gif/GIFException.h"
#include "platform/Streams.h"

namespace fax2gif {

namespace {
// Runs `atExit` when the scope ends, however it ends.
template <typename F>
class TOnExit {
public:
    explicit TOnExit(F atExit) : atExit_(std::move(atExit)) {}
    ~TOnExit() { atExit_(); }
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;

private:
    F atExit_;
};

// The thread's string table of each kind from its last frame, kept for the
// next one, so that a file's frames do not each allocate and clear a fresh
// table (some 300 KB for the two-value table). The clear code that starts
// every frame makes a kept table as good as a new one.
template <typename Table>
std::unique_ptr<Table>& SpareTable() {
    thread_local std::unique_ptr<Table> spare;
    return spare;
}

// Lends the thread's spare table, or a new one, to `owned` until the
// answer goes out of scope, however the frame ends.
template <typename Table>
[[nodiscard]] auto LendTable(std::unique_ptr<Table>& owned) {
    owned = std::move(SpareTable<Table>());
    if (!owned) owned = std::make_unique<Table>();
    return TOnExit{[&owned] { SpareTable<Table>() = std::move(owned); }};
}
}  // namespace

bool TGIFEncoder::TSource::Complete() const {
    if (packedRows != nullptr) return packedRows->first != nullptr;
    if (pageChanges != nullptr) return pageChanges->Rows() == pageChanges->Height();
    return pixels != nullptr;
}

void TGIFEncoder::Encode(TStream& destination, int bits, int width, int height, bool interlaced,
                         const std::uint8_t* pixels, int colorCount) {
    Run(destination, bits, {width, height, interlaced, pixels, nullptr, nullptr}, colorCount);
}

void TGIFEncoder::Encode(TStream& destination, int bits, int width, int height,
                         const TPackedRows& rows, int colorCount) {
    Run(destination, bits, {width, height, false, nullptr, &rows, nullptr}, colorCount);
}

void TGIFEncoder::Encode(TStream& destination, int bits, const TPageChanges& page, int colorCount) {
    Run(destination, bits, {page.Width(), page.Height(), false, nullptr, nullptr, &page},
        colorCount);
}

void TGIFEncoder::Run(TStream& destination, int bits, const TSource& source, int colorCount) {
    // Every pixel value must be a literal code below the clear code.
    minCodeSize_ = std::max(bits, 2);
    if (bits < 0 || bits > 8 || colorCount < 1 || colorCount > (1 << minCodeSize_))
        throw GIFException(GIFText::InvalidCodeSize);
    const std::uint8_t codeSize = static_cast<std::uint8_t>(minCodeSize_);
    destination.WriteBuffer(&codeSize, 1);

    TGIFWriter writer(destination);
    TCodePacker packer(writer);
    // The source and the packer are the caller's and this call's: no
    // pointer to them outlives it.
    source_ = source;
    colorCount_ = colorCount;
    packer_ = &packer;
    TOnExit forget{[this] {
        source_ = {};
        packer_ = nullptr;
    }};
    codeWidth_.start = minCodeSize_ + 1;
    codeWidth_.Restart();
    resetCode_ = 1 << minCodeSize_;
    endCode_ = resetCode_ + 1;
    pixelsLeft_ = source_.interlaced ? source_.width : std::int64_t{source_.width} * source_.height;
    row_ = 0;
    pass_ = 0;

    try {
        if (source_.Complete() && source_.width > 0 && source_.height > 0) EncodePixels();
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

void TGIFEncoder::EmitClear() {
    resetPending_ = true;
    EmitCode(resetCode_);
}

bool TGIFEncoder::AdvancePixel() {
    if (--pixelsLeft_ >= 1) return true;
    if (!source_.interlaced || pass_ > 3) return false;
    // Interlaced rows: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    static constexpr int kFirstRow[4] = {0, 4, 2, 1};
    static constexpr int kRowStep[4] = {8, 8, 4, 2};
    pixelsLeft_ = source_.width;
    row_ += kRowStep[pass_];
    while (row_ >= source_.height) {
        if (++pass_ > 3) return false;
        row_ = kFirstRow[pass_];
    }
    pixelPos_ = source_.pixels + static_cast<std::size_t>(row_) * source_.width;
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
    if (source_.pixels != nullptr) {
        EncodeWithHashTable();
        return;
    }
    // Pixels 0 and 1 are in the table from two colours on.
    if (table_ != TLZWStringTable::BitRunTable || colorCount_ < 2) {
        EncodeUnpacked();
    } else if (source_.packedRows != nullptr) {
        TBitRuns runs(*source_.packedRows, source_.width, source_.height);
        EncodeBitRuns(runs);
    } else {
        TRowRuns runs(*source_.pageChanges);
        EncodeBitRuns(runs);
    }
}

void TLZWEncoder::EncodeUnpacked() {
    const int width = source_.width, height = source_.height;
    const TPackedRows* packed = source_.packedRows;
    std::vector<std::uint8_t> unpacked(static_cast<std::size_t>(width) * height);
    std::vector<std::uint8_t> row(packed == nullptr ? (width + 7) / 8 : 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* bits =
            packed != nullptr ? packed->first + y * packed->stride : row.data();
        if (packed == nullptr) source_.pageChanges->PackRow(y, row.data());
        UnpackBitRow(bits, width, unpacked.data() + static_cast<std::size_t>(y) * width);
    }
    // Run forgets the source on its way out.
    source_.pixels = unpacked.data();
    EncodeWithHashTable();
}

void TLZWEncoder::EncodeWithHashTable() {
    const auto loan = LendTable(hashTable_);
    EmitClear();
    const std::uint8_t* pixels = source_.pixels;
    int match = pixels[0];
    pixelPos_ = pixels + 1;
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
// The lengths of the runs of a source of runs (TBitRuns, TRowRuns) in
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
        lengths[runs_.Fill(lengths, kBatch)] = 0;
    }

private:
    Runs& runs_;
};

// The lengths of the runs in turn, from the batches that TRunLengths writes
// into an array of the caller's. The queue itself never leaves the
// encoder's loop, so that its position stays in a register: the packer's
// byte stores could alias anything whose address gets out.
template <typename Runs>
class TRunQueue {
public:
    TRunQueue(TRunLengths<Runs>& source, std::uint64_t* lengths)
        : source_(source), lengths_(lengths) {
        source_.Refill(lengths_);
    }

    // The next run's length; false after the last run.
    [[gnu::always_inline]] bool Take(std::uint64_t& length) {
        length = lengths_[next_++];
        if (length == 0) [[unlikely]] {
            source_.Refill(lengths_);
            next_ = 0;
            length = lengths_[next_++];
            return length != 0;
        }
        return true;
    }
    // The same when `take`, without a branch on it: otherwise the queue
    // stays where it is and length means nothing.
    [[gnu::always_inline]] bool TakeIf(bool take, std::uint64_t& length) {
        length = lengths_[next_];
        next_ += take ? 1 : 0;
        if ((take ? length : 1) == 0) [[unlikely]] {
            source_.Refill(lengths_);
            next_ = 0;
            length = lengths_[next_++];
            return length != 0;
        }
        return true;
    }

private:
    TRunLengths<Runs>& source_;
    std::uint64_t* lengths_;  // kBatch + 1 entries
    std::size_t next_ = 0;    // the next run's length in lengths_
};

// Where EncodeBitRuns stands in the two-value table: the match, as the slot
// of its string, and the pixels of the current run not yet matched, with
// the chain that extends the match by the run's value, its length and the
// match's place in it. A local of the encoder's loop, held in registers.
// Apart from the end of a match, the steps are written without branches
// that depend on the pixels.
class TBitRunMatch {
public:
    TBitRunMatch(const TBitRunTable& table, int pixel)
        : table_(table), slots_(table.Slots()), codes_(table.Codes()), pixel_(pixel) {}

    // The code that ends the frame, once a step has answered false.
    int Code() const { return match_; }
    std::uint32_t Chain() const { return chain_; }
    std::uint32_t At() const { return at_; }

    // The first pixel's string; false when the frame has no more pixels.
    template <typename Queue>
    [[gnu::always_inline]] bool Start(Queue& queue) {
        queue.Take(left_);
        --left_;
        at_ = table_.RunChain(pixel_) + 1;
        chain_ = table_.RunChain(pixel_);
        size_ = slots_[chain_].Size();
        from_ = 1;
        if (left_ != 0) return true;
        // The first run was the first pixel alone.
        const bool more = queue.Take(left_);
        pixel_ ^= 1;
        chain_ = 0;  // the one-pixel strings have no branches yet
        size_ = 0;
        from_ = 0;
        return more;
    }

    // Whole runs as long as the chains hold them: the match is the string
    // at `from + run - 1` of the chain, and a run of the other value goes
    // on along the branch of the string found, whose length the string's
    // slot holds. False when the last run ended the match.
    template <typename Queue>
    [[gnu::always_inline]] bool FollowRuns(Queue& queue) {
        for (;;) {
            if (left_ > size_ - from_) return true;
            at_ = chain_ + from_ + static_cast<std::uint32_t>(left_);
            const TBitRunTable::TSlot found = slots_[at_];
            if (!queue.Take(left_)) [[unlikely]] {
                match_ = codes_[at_];
                return false;
            }
            pixel_ ^= 1;
            chain_ = found.Link();
            size_ = found.Size();
            from_ = 0;
        }
    }

    // The match becomes the chain's longest string, unless the chain is
    // empty (or the match is its longest string already), and one more
    // pixel of the run follows it: the match plus that pixel is a new
    // string, to be entered at Chain() and At(). Answers the match's code.
    [[gnu::always_inline]] int LongestString() {
        const std::uint32_t room = size_ - from_;
        at_ = room > 0 ? chain_ + size_ : at_;
        left_ -= room;
        return codes_[at_];
    }

    // The pixel after the new string starts the next match; the run goes
    // on, or the next one of the other value starts on the pixel's branch.
    // False when the pixel was the frame's last.
    template <typename Queue>
    [[gnu::always_inline]] bool Restart(Queue& queue) {
        match_ = pixel_;
        const std::uint32_t own = table_.RunChain(pixel_);
        at_ = own + 1;
        --left_;
        const bool done = left_ == 0;
        std::uint64_t following;
        if (!queue.TakeIf(done, following)) [[unlikely]]
            return false;
        const TBitRunTable::TSlot first = slots_[at_];
        const std::uint32_t ownSize = slots_[own].Size();
        left_ = done ? following : left_;
        chain_ = done ? first.Link() : own;
        size_ = done ? first.Size() : ownSize;
        pixel_ ^= done ? 1 : 0;
        from_ = done ? 0 : 1;
        return true;
    }

private:
    const TBitRunTable& table_;
    const TBitRunTable::TSlot* slots_;
    const std::uint16_t* codes_;
    int pixel_;                // the current run's value
    int match_ = pixel_;       // the code to end with
    std::uint64_t left_ = 0;   // pixels of the current run not yet matched
    std::uint32_t at_ = 0;     // the match's slot
    std::uint32_t chain_ = 0;  // the chain (its header's slot) that extends the match
    std::uint32_t size_ = 0;   // its length
    std::uint32_t from_ = 0;   // the match's place in it
};
}  // namespace

// EmitAndWiden on locals: the packer's state and the code widths of
// EncodeBitRuns, kept in registers while its loop runs.
struct TLZWEncoder::TBitRunCodes {
    explicit TBitRunCodes(const TLZWEncoder& encoder)
        : packer(*encoder.packer_),
          bits(packer.State()),
          width(encoder.codeWidth_),
          nextCode(encoder.nextCode_),
          nextChange(NextChange()),
          resetCode(encoder.resetCode_) {}

    // Emits the match's code, then enters the string at `at` plus one more
    // pixel as the next code, into the chain (its header's slot), or emits
    // the clear code when the codes are used up. One comparison per code
    // tells whether the width changes or the clear code is due.
    [[gnu::always_inline]] void EmitAndEnter(int code, TBitRunTable& table, std::uint32_t chain,
                                             std::uint32_t at) {
        packer.Put(bits, static_cast<std::uint32_t>(code), width.bits);
        if (nextCode >= nextChange) [[unlikely]] {
            if (ChangeWidth(table)) return;
        }
        table.Store(chain, at, nextCode);
        ++nextCode;
    }
    // The width after the code just emitted, and the clear code when it is
    // due; true after the clear code.
    bool ChangeWidth(TBitRunTable& table) {
        width.AfterCode(nextCode, false);
        const bool clear = nextCode >= kMaxCode;
        if (clear) {
            packer.Put(bits, static_cast<std::uint32_t>(resetCode), width.bits);
            width.AfterCode(nextCode, true);
            table.Reset();
            nextCode = resetCode + 2;
        }
        nextChange = NextChange();
        return clear;
    }
    // The first code at which the width grows or the clear code is due.
    int NextChange() const { return std::min(width.limit + 1, kMaxCode); }
    // Hands the packer's state back, and the widths to the encoder.
    void Finish(TLZWEncoder& encoder) const {
        packer.SetState(bits);
        encoder.codeWidth_ = width;
        encoder.nextCode_ = nextCode;
    }

    TCodePacker& packer;
    TCodePacker::TState bits;
    TCodeWidth width;
    int nextCode;
    int nextChange;
    const int resetCode;
};

// The strings of the hash table (EncodeWithHashTable), found run by run in
// TBitRunTable (TBitRunMatch); each new one is entered and its match
// emitted on locals (TBitRunCodes).
template <typename Runs>
void TLZWEncoder::EncodeBitRuns(Runs& runs) {
    const auto loan = LendTable(bitRunTable_);
    TBitRunTable& table = *bitRunTable_;
    const int first = runs.First();
    EmitClear();

    TBitRunCodes out(*this);
    TRunLengths<Runs> source(runs);
    std::uint64_t lengths[TRunLengths<Runs>::kBatch + 1];
    TRunQueue<Runs> queue(source, lengths);
    TBitRunMatch match(table, first);
    try {
        for (bool more = match.Start(queue); more && match.FollowRuns(queue);) {
            out.EmitAndEnter(match.LongestString(), table, match.Chain(), match.At());
            more = match.Restart(queue);
        }
    } catch (...) {
        out.packer.SetState(out.bits);
        throw;
    }
    out.Finish(*this);
    EmitAndWiden(match.Code());
}

}  // namespace fax2gif
