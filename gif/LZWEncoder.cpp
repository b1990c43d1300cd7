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
    pageChanges_ = nullptr;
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
    pageChanges_ = nullptr;
    struct Forget {
        const TPackedRows*& rows;
        ~Forget() { rows = nullptr; }
    } forget{packedRows_};
    Run(destination, bits, rows.first != nullptr);
}

void TGIFEncoder::Encode(TStream& destination, int bits, const TPageChanges& page, int colorCount) {
    colorCount_ = colorCount;
    width_ = page.Width();
    height_ = page.Height();
    interlaced_ = false;
    pixels_ = nullptr;
    packedRows_ = nullptr;
    pageChanges_ = &page;
    struct Forget {
        const TPageChanges*& page;
        ~Forget() { page = nullptr; }
    } forget{pageChanges_};
    Run(destination, bits, page.Rows() == page.Height());
}

void TGIFEncoder::Run(TStream& destination, int bits, bool havePixels) {
    // Every pixel value must be a literal code below the clear code.
    minCodeSize_ = std::max(bits, 2);
    if (bits < 0 || bits > 8 || colorCount_ < 1 || colorCount_ > (1 << minCodeSize_))
        throw GIFException(GIFText::InvalidCodeSize);
    const std::uint8_t codeSize = static_cast<std::uint8_t>(minCodeSize_);
    destination.WriteBuffer(&codeSize, 1);

    codeWidth_.start = minCodeSize_ + 1;
    codeWidth_.Restart();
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
    if (packedRows_ == nullptr && pageChanges_ == nullptr) {
        EncodeWithHashTable();
        return;
    }
    // Pixels 0 and 1 are in the table from two colours on.
    if (table_ == TLZWStringTable::BitRunTable && colorCount_ >= 2) {
        if (packedRows_ != nullptr) {
            TBitRuns runs(*packedRows_, width_, height_);
            EncodeBitRuns(runs);
        } else {
            TRowRuns runs(*pageChanges_);
            EncodeBitRuns(runs);
        }
        return;
    }
    // The hash table reads index bytes.
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    std::vector<std::uint8_t> unpacked(count);
    std::vector<std::uint8_t> row(pageChanges_ != nullptr ? (width_ + 7) / 8 : 0);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* bits =
            packedRows_ != nullptr ? packedRows_->first + y * packedRows_->stride : row.data();
        if (pageChanges_ != nullptr) pageChanges_->PackRow(y, row.data());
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
    TBitRunTableLoan loan{bitRunTable_};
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
