// The decoders against a plain model of the same rules on random data: one
// bit read at a time with a byte counter, one tree step per bit, pixels set
// one by one, and b1 and b2 searched in a list of the changes of the row
// above as they were decoded, zero-length runs included. Where that row has
// no zero-length run, the searches must give what a search pixel by pixel
// on a copy of the row gives. Damaged data reaches every odd path (rows too
// long, runs past the row, negative vertical runs, a0 past the row), and
// both must agree on every byte. Rows decoded into rows further apart are
// those same rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fax/TIFFDECODER2.h"

using namespace fax2gif;

namespace {

class TModel {
public:
    TModel(int width, bool reverse, bool invert, const std::vector<std::uint8_t>& data,
           std::int64_t destSize)
        : width_(width), invert_(invert), data_(data), dest_(destSize, 0) {
        if (reverse)
            for (auto& b : data_) b = kReversedBytes[b];
        available_ = static_cast<std::int64_t>(data_.size());
        rowSize_ = (width + 7) / 8;
        remaining_ = width;
        lastBit_ = WhiteBit();
    }

    const std::vector<std::uint8_t>& Dest() const { return dest_; }
    // Searches on a reference row with a zero-length run, and searches
    // elsewhere whose result differed from the pixel search.
    int ZeroRunSearches() const { return zeroRunSearches_; }
    int PixelSearchMismatches() const { return pixelSearchMismatches_; }

    // The reader: moves to the next byte only when a bit of it is needed;
    // past the data, 0 bits.
    bool ReadBit() {
        if (bitIndex_ == 8 && available_ > 0) {
            ++readPos_;
            bitIndex_ = 0;
            --available_;
        }
        bool bit = false;
        if (readPos_ < data_.size() && bitIndex_ < 8)
            bit = (data_[readPos_] >> (7 - bitIndex_)) & 1;
        ++bitIndex_;
        ++bitsTaken_;
        return bit;
    }
    // No bit of the data left: every further bit is filler.
    bool AtEnd() const {
        return available_ == 0 || (available_ == 1 && bitIndex_ == 8) || data_.empty();
    }
    std::int64_t BitsLeft() const {
        return static_cast<std::int64_t>(data_.size()) * 8 - bitsTaken_;
    }
    // The other decoders' count of bits at the data's end: a window of 7
    // bits for mode codes, 12 and 13 for white and black run codes, filled
    // with zeros past the data; no bit at all for a code makes them fail.
    void NoteCode(std::int64_t left, int window) {
        if (left >= 64 || endFailed_) return;
        const std::int64_t length = left - BitsLeft();
        if (!endPadded_) {
            if (left < window || left == length) {
                endPadded_ = true;
                endWindow_ = left < window ? window - length : 0;
            }
        } else if (endWindow_ == 0) {
            endFailed_ = true;
        } else {
            endWindow_ = std::max<std::int64_t>(endWindow_, window) - length;
        }
    }
    // After the row's codes their next mode code is an EOL of zeros; the
    // row survives when a bit is left after it.
    bool RowSurvives(bool eolRead) {
        if (!eolRead) {
            if (!endPadded_ || endWindow_ == 0) return false;
            return std::max<std::int64_t>(endWindow_, 7) - 7 > 0 && !endFailed_;
        }
        return !endFailed_ && endWindow_ > 0;
    }
    void Skip(int bits) {
        for (int i = 0; i < bits; ++i) ReadBit();
    }
    int RunCode(int colour) {
        return fax::WalkTree(colour == 0 ? fax::kWhiteTree : fax::kBlackTree,
                             [&] { return ReadBit(); });
    }
    int ModeCode() {
        return fax::WalkTree(fax::kModeTree, [&] { return ReadBit(); });
    }
    void SkipEOL(int& count) {
        if (count == 0)
            for (int zeros = 0; zeros < 11 && available_ != 0;) zeros = ReadBit() ? 0 : zeros + 1;
        while (available_ != 0 && !ReadBit()) {
        }
        count = 0;
    }

    // The writer: pixels stored one by one, within the row and the limit.
    void PutRun(std::int64_t length, int zeroBits) {
        if (length < 0) return;
        const std::int64_t from = width_ - std::max<std::int64_t>(remaining_, 0);
        const int runBit = zeroBits == 0 ? 1 : 0;
        if (remaining_ > 0 && length > remaining_ && !crossed_) {
            crossed_ = true;
            crossBit_ = runBit;
            crossStart_ = runBit != lastBit_ ? from : changes_.empty() ? 0 : changes_.back();
        }
        if (length > width_)
            remaining_ = 0;
        else
            remaining_ -= length;
        const std::int64_t to = width_ - std::max<std::int64_t>(remaining_, 0);
        // A change where the run's bit value differs from the run before.
        const int bit = zeroBits == 0 ? 1 : 0;
        // (A run of no pixels at the row's end gives one too.)
        if ((from < width_ || (length == 0 && remaining_ == 0)) && bit != lastBit_) {
            changes_.push_back(from);
            lastBit_ = bit;
        }
        for (std::int64_t x = from; x < to; ++x) {
            const std::int64_t byte = row_ * rowSize_ + x / 8;
            const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
            if (byte < static_cast<std::int64_t>(dest_.size()))
                dest_[byte] = static_cast<std::uint8_t>(zeroBits == 0 ? dest_[byte] | mask
                                                                      : dest_[byte] & ~mask);
        }
    }
    void WriteRun(std::int64_t length, int colour) {
        PutRun(length, invert_ ? colour ^ 1 : colour);
    }
    void EndRow() {
        if (remaining_ > 0) PutRun(remaining_, 0);
        ++row_;
        remaining_ = width_;
        reference_ = changes_;
        changes_.clear();
        lastBit_ = WhiteBit();
        crossed_ = false;
        committed_ = false;
        passIndex_ = 0;
    }
    std::int64_t Pos() const { return width_ - remaining_; }
    // A black run that crossed the row's end is dropped from its start on;
    // a short row is made up with white of the coding, after a black run of
    // no pixels when a white run came last; a row without a run stays white.
    void FinishRow() {
        if (crossed_ && crossBit_ != WhiteBit()) {
            while (!changes_.empty() && changes_.back() > crossStart_) changes_.pop_back();
            remaining_ = width_ - crossStart_;
            lastBit_ = crossBit_;
        }
        if (remaining_ > 0) {
            const bool empty = Pos() == 0 && changes_.empty();
            if (lastBit_ == WhiteBit() && !empty) PutRun(0, WhiteBit());
            PutRun(remaining_, empty ? 0 : 1 - WhiteBit());
        }
        EndRow();
    }
    // At an EOL where a mode code was due: the rest in the current colour,
    // the pixels of the passes since its last change after it in the other.
    void FinishRowAtEOL() {
        const int zeroBits = invert_ ? colour_ ^ 1 : colour_;
        if (remaining_ <= 0) return FinishRow();
        const int bit = zeroBits == 0 ? 1 : 0;
        const std::int64_t passed =
            lastBit_ == bit ? Pos() - (changes_.empty() ? 0 : changes_.back()) : 0;
        const std::int64_t rest = remaining_;
        remaining_ += passed;
        PutRun(rest, zeroBits);
        PutRun(passed, zeroBits ^ 1);
        FinishRow();
    }
    void FailRow() {
        changes_.clear();
        remaining_ = width_;
        lastBit_ = WhiteBit();
        PutRun(width_, 0);
        EndRow();
    }
    bool HasRoom() const { return row_ * rowSize_ < static_cast<std::int64_t>(dest_.size()); }
    // The rows the data did not reach are white, as far as the buffer goes.
    void WhiteRest() {
        for (; HasRoom(); ++row_) {
            remaining_ = width_;
            PutRun(width_, 0);
        }
    }

    int WhiteBit() const { return invert_ ? 0 : 1; }

    // The searches in the changes of the row above (none for the first):
    // element k changes to black for even k, to white for odd k.
    std::int64_t RefAt(std::size_t k) const {
        return k < reference_.size() ? reference_[k] : width_;
    }
    std::int64_t FindB1(std::int64_t marker) {
        std::int64_t a0 = -1;
        if (marker != -1) {
            a0 = width_ - remaining_;
            if (a0 >= width_) return width_;
        }
        // Before the row's first run: the element after the last pass.
        if (!committed_) {
            const std::int64_t b1 = RefAt(passIndex_);
            CheckAgainstPixels(b1, PixelB1(marker));
            return b1;
        }
        std::int64_t b1 = width_;
        for (std::size_t k = static_cast<std::size_t>(colour_); k < reference_.size(); k += 2)
            if (reference_[k] > a0) {
                b1 = reference_[k];
                break;
            }
        CheckAgainstPixels(b1, PixelB1(marker));
        return b1;
    }
    std::int64_t FindB2(std::int64_t b1) {
        std::int64_t b2 = width_;
        for (std::size_t k = static_cast<std::size_t>(colour_); k < reference_.size(); k += 2)
            if (reference_[k] >= b1) {
                if (k + 1 < reference_.size()) b2 = reference_[k + 1];
                break;
            }
        CheckAgainstPixels(b2, PixelB2(b1));
        return b2;
    }
    void CheckAgainstPixels(std::int64_t found, std::int64_t byPixels) {
        if (std::adjacent_find(reference_.begin(), reference_.end()) != reference_.end())
            ++zeroRunSearches_;
        else if (found != byPixels)
            ++pixelSearchMismatches_;
    }

    // The searches pixel by pixel on a fresh copy of the row above (white
    // for the first).
    bool RefBit(std::int64_t x) const {
        if (row_ == 0) return true;
        const bool bit = (dest_[(row_ - 1) * rowSize_ + x / 8] >> (7 - x % 8)) & 1;
        return invert_ ? !bit : bit;
    }
    std::int64_t PixelB1(std::int64_t marker) const {
        std::int64_t a0 = -1;
        bool start = true;
        if (marker != -1) {
            a0 = width_ - remaining_;
            if (a0 >= width_) return width_;
            start = RefBit(a0);
        }
        const bool colourBit = colour_ == 0;
        std::int64_t p = a0 + 1;
        while (p < width_ && RefBit(p) == start) ++p;
        if (start != colourBit) {
            ++p;
            while (p < width_ && RefBit(p) != start) ++p;
        }
        return std::min<std::int64_t>(p, width_);
    }
    std::int64_t PixelB2(std::int64_t b1) const {
        const bool colourBit = colour_ == 0;
        std::int64_t p = b1 + 1;
        while (p < width_ && RefBit(p) != colourBit) ++p;
        return std::min<std::int64_t>(p, width_);
    }

    void Run(int code, int& pending, std::int64_t& marker) {
        WriteRun(-code, colour_);
        if (-code < 64) {
            colour_ ^= 1;
            if (pending > 0 && --pending == 0) marker = 0;
        }
    }
    void Mode(int code, int& pending, std::int64_t& marker) {
        if (code >= fax::kVerticalL3 && code <= fax::kVerticalR3) {
            const std::int64_t b1 = FindB1(marker);
            const std::int64_t a0 = width_ - remaining_;
            marker = a0;
            committed_ = true;
            WriteRun(b1 + (code - fax::kVertical0) - a0, colour_);
            colour_ ^= 1;
        } else if (code == fax::kPass) {
            const std::int64_t b1 = FindB1(marker);
            std::int64_t b2;
            if (committed_) {
                b2 = FindB2(b1);
            } else {
                b2 = RefAt(passIndex_ + 1);
                CheckAgainstPixels(b2, PixelB2(b1));
                if (b2 < width_) passIndex_ += 2;
            }
            const std::int64_t a0 = width_ - remaining_;
            marker = a0;
            WriteRun(b2 - a0, colour_);
        } else if (code == fax::kHorizontal) {
            pending = 2;
            committed_ = true;
        }
    }

    void DecodeT4() {
        int eol = 0;
        do {
            SkipEOL(eol);
            if (AtEnd()) break;
            colour_ = 0;
            for (;;) {
                const int code = RunCode(colour_);
                if (code <= 0) {
                    WriteRun(-code, colour_);
                    if (-code < 64) {
                        colour_ ^= 1;
                        if (remaining_ <= 0) break;  // the width: on to the next EOL
                    }
                } else {
                    if (code == fax::kEOL) ++eol;
                    break;
                }
                if (available_ == 0) break;
            }
            FinishRow();
        } while (available_ > 0 && HasRoom());
    }

    // Rows without EOLs, each from a byte boundary, ending once a
    // terminating code gives them the width.
    void DecodeAlignedT4() {
        do {
            if (AtEnd()) break;
            colour_ = 0;
            for (;;) {
                const int code = RunCode(colour_);
                if (code > 0) break;
                WriteRun(-code, colour_);
                if (-code < 64) {
                    colour_ ^= 1;
                    if (remaining_ <= 0) break;
                }
                if (available_ == 0) break;
            }
            FinishRow();
            if (bitIndex_ > 0) bitIndex_ = 8;  // the rest of the byte is skipped
        } while (available_ > 0 && HasRoom());
    }

    void DecodeT4TwoDim() {
        int eol = 0;
        do {
            SkipEOL(eol);
            if (AtEnd()) break;
            eol = 1;
            const bool oneDim = ReadBit();
            if (AtEnd()) break;
            endPadded_ = endFailed_ = false;
            endWindow_ = 0;
            std::int64_t marker = -1;
            int pending = 0;
            colour_ = 0;
            // How a two-dimensional row ends: 0 width, 1 EOL, 2 bad code,
            // 3 data exhausted.
            int end = 0;
            // In a one-dimensional row a white run of 0 right before a black
            // run of 0 is left out; the white one waits for the next code.
            bool heldWhite = false, madeUp = false;
            for (;;) {
                if (oneDim || pending > 0) {
                    const std::int64_t left = BitsLeft();
                    const int window = colour_ == 0 ? 12 : 13;
                    const int code = RunCode(colour_);
                    if (!oneDim) NoteCode(left, window);
                    bool terminating = code <= 0;
                    if (oneDim && code == 0 && colour_ == 0 && !madeUp) {
                        heldWhite = true;
                        colour_ = 1;
                    } else if (oneDim && code == 0 && heldWhite) {
                        heldWhite = false;
                        colour_ = 0;
                    } else if (code <= 0) {
                        if (heldWhite) WriteRun(0, 0);
                        heldWhite = false;
                        madeUp = -code >= 64;
                        terminating = !madeUp;
                        Run(code, pending, marker);
                    } else {
                        if (code == fax::kEOL) ++eol;
                        end = 2;
                        break;
                    }
                    if (oneDim && terminating && remaining_ <= 0) {
                        eol = 0;
                        break;
                    }
                    if (pending > 0 && available_ == 0) {
                        end = 2;
                        break;
                    }
                } else {
                    const std::int64_t left = BitsLeft();
                    const int code = ModeCode();
                    NoteCode(left, 7);
                    if (code == fax::kInvalidCode) {
                        eol = 0;
                        end = 2;
                        break;
                    }
                    if (code == fax::kEOL) {
                        end = 1;
                        break;
                    }
                    Mode(code, pending, marker);
                }
                if (!oneDim && pending == 0 && remaining_ <= 0) {
                    eol = 0;
                    break;
                }
                if (oneDim ? available_ == 0 : pending == 0 && AtEnd()) {
                    end = 3;
                    break;
                }
            }
            if (!EndT4Row(oneDim, heldWhite, end, marker != -1)) break;
        } while (available_ > 0 && HasRoom());
    }
    // The end of a T.4 row that ended as `end` says (see DecodeT4TwoDim);
    // false when decoding stops with it.
    bool EndT4Row(bool oneDim, bool heldWhite, int end, bool started) {
        if (oneDim) {
            if (heldWhite) WriteRun(0, 0);
            FinishRow();
        } else if (end == 3 || (end == 1 && AtEnd())) {
            if (RowSurvives(end == 1))
                FinishRowAtEOL();
            else
                FailRow();
            return false;
        } else if (end == 1 && started) {
            FinishRowAtEOL();
        } else {
            FinishRow();
        }
        return true;
    }

    void DecodeT6() {
        do {
            if (AtEnd() || width_ == 0) break;
            std::int64_t marker = -1;
            int pending = 0;
            colour_ = 0;
            int end = 0;   // 1 EOL where a mode code was due, 2 bad code
            int last = 0;  // the last mode code
            for (;;) {
                if (pending > 0) {
                    const int code = RunCode(colour_);
                    if (code <= 0) {
                        Run(code, pending, marker);
                    } else if (code == fax::kEOL) {
                        end = 2;
                        break;
                    }
                    if (pending > 0 && available_ == 0) {
                        end = 2;
                        break;
                    }
                } else {
                    const int code = ModeCode();
                    last = code;
                    if (code == fax::kInvalidCode) {
                        end = 2;
                        break;
                    }
                    if (code == fax::kEOL) {
                        end = 1;
                        break;
                    }
                    Mode(code, pending, marker);
                }
                if (remaining_ <= 0 && pending == 0) break;
                if (pending == 0 && AtEnd()) break;
            }
            if (end == 1 && marker == -1 && pending == 0) break;  // the data's codes end
            if (remaining_ <= 0 || end == 2) {
                FinishRow();
            } else if (row_ == firstRow_) {
                FailRow();
                break;
            } else if (end == 0 && available_ > 0 &&
                       (last == fax::kVerticalL3 || last == fax::kVerticalR3)) {
                FinishRow();  // the data ends right after a 7-bit code
            } else {
                FinishRowAtEOL();
                if (end == 1) Skip(17);
            }
        } while (available_ > 0 && HasRoom());
    }

private:
    std::int64_t width_;
    bool invert_;
    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> dest_;
    std::size_t readPos_ = 0;
    int bitIndex_ = 0;
    std::int64_t bitsTaken_ = 0;
    bool endPadded_ = false, endFailed_ = false;
    std::int64_t endWindow_ = 0;
    std::int64_t available_;
    std::int64_t rowSize_;
    std::int64_t row_ = 0;
    std::int64_t remaining_;
    int colour_ = 0;
    std::vector<std::int64_t> changes_;    // of the current row
    std::vector<std::int64_t> reference_;  // of the row above
    int lastBit_;
    bool crossed_ = false;  // a run of the row went from inside it past its end:
    int crossBit_ = 0;      // its bit value and the start of that value's stretch
    std::int64_t crossStart_ = 0;
    bool committed_ = false;     // the row has a vertical or horizontal mode
    std::size_t passIndex_ = 0;  // before that, b1's index among the reference's changes
    std::int64_t firstRow_ = 0;
    int zeroRunSearches_ = 0;
    int pixelSearchMismatches_ = 0;
};

// Mostly plausible codes, now and then damaged: valid code words of all
// kinds strung together with random bits in between.
std::vector<std::uint8_t> RandomStream(std::mt19937& random, int coding) {
    std::vector<std::uint8_t> bytes;
    int used = 0;
    auto put = [&](unsigned bits, int length) {
        for (int i = length - 1; i >= 0; --i) {
            if (used % 8 == 0) bytes.push_back(0);
            if ((bits >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> (used % 8));
            ++used;
        }
    };
    auto code = [&](const fax::TFaxCode* table, std::size_t n) {
        const auto& c = table[random() % n];
        put(c.Bits, c.Length);
    };
    const int count = 20 + static_cast<int>(random() % 400);
    for (int i = 0; i < count; ++i) {
        const auto pick = static_cast<unsigned>(random() % 100);
        if (pick < 3)
            put(static_cast<unsigned>(random()), 1 + static_cast<int>(random() % 12));  // noise
        else if (pick < 8)
            put(1, 12 + static_cast<int>(random() % 6));  // EOL, maybe with fill
        else if (pick < 10)
            put(random() % 2, 1);  // a tag bit
        else if (pick < 12)
            code(fax::kRunSpecials, std::size(fax::kRunSpecials));  // bad codes
        else if (coding != 0 && pick < 55)
            code(fax::kModeCodes, std::size(fax::kModeCodes));
        else if (pick < 75)
            code(fax::kWhiteTerminating, std::size(fax::kWhiteTerminating));
        else if (pick < 92)
            code(fax::kBlackTerminating, std::size(fax::kBlackTerminating));
        else if (pick < 95)
            code(fax::kWhiteMakeUp, std::size(fax::kWhiteMakeUp));
        else if (pick < 98)
            code(fax::kBlackMakeUp, std::size(fax::kBlackMakeUp));
        else
            code(fax::kExtendedMakeUp, std::size(fax::kExtendedMakeUp));
    }
    return bytes;
}

// The model's and the decoder's pages from the data, for the coding (3:
// one-dimensional with aligned rows); answers the model's count of
// searches on reference rows with zero-length runs.
int ExpectAgreement(int coding, int width, bool reverse, bool invert,
                    const std::vector<std::uint8_t>& data, std::int64_t destSize,
                    const std::string& what) {
    TModel model(width, reverse, invert, data, destSize);
    std::unique_ptr<TCustomDecoder> decoder;
    if (coding == 0) {
        model.DecodeT4();
        decoder = std::make_unique<TT4Decoder>(width, reverse, invert);
    } else if (coding == 1) {
        model.DecodeT4TwoDim();
        decoder = std::make_unique<T2DT4Decoder>(width, reverse, invert);
    } else if (coding == 2) {
        model.DecodeT6();
        decoder = std::make_unique<TT6Decoder>(width, reverse, invert);
    } else {
        model.DecodeAlignedT4();
        decoder = std::make_unique<TT4Decoder>(width, reverse, invert, true);
    }
    model.WhiteRest();
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(destSize), 0xA5);
    decoder->Decode(data.data(), dest.data(), static_cast<std::int64_t>(data.size()), destSize);
    EXPECT_EQ(dest, model.Dest()) << what << ", coding " << coding << ", width " << width
                                  << (reverse ? ", reversed" : "") << (invert ? ", inverted" : "");
    EXPECT_EQ(model.PixelSearchMismatches(), 0) << what;
    return model.ZeroRunSearches();
}

TEST(DecoderModel, AgreesOnRandomData) {
    std::mt19937 random(31337);
    const int widths[] = {1, 5, 8, 13, 16, 40, 64, 65, 100, 217, 1728};
    int zeroRunSearches = 0;
    for (int round = 0; round < 4000; ++round) {
        const int coding = round % 4;  // 3: one-dimensional with aligned rows
        const int width = widths[random() % std::size(widths)];
        const bool reverse = random() % 4 == 0, invert = random() % 4 == 0;
        const auto data = RandomStream(random, coding % 3);
        const std::int64_t rowSize = (width + 7) / 8;
        // Room for a few rows, now and then ending inside a row.
        std::int64_t destSize = rowSize * static_cast<std::int64_t>(1 + random() % 12);
        if (random() % 5 == 0) destSize += static_cast<std::int64_t>(random() % rowSize);

        zeroRunSearches += ExpectAgreement(coding, width, reverse, invert, data, destSize,
                                           "round " + std::to_string(round));
        if (HasFailure()) return;
    }
    // The data reaches reference rows with zero-length runs.
    EXPECT_GT(zeroRunSearches, 100);
}

// The data's end anywhere in the last rows of a long strip: the decoders
// take most codes without the tests of the data's end and leave its last
// bits to a careful route; where they switch must not matter.
TEST(DecoderModel, AgreesWhereverTheDataEnds) {
    std::mt19937 random(8086);
    for (int round = 0; round < 60; ++round) {
        const int coding = round % 4;
        const int width = round % 3 == 0 ? 1728 : 100;
        const bool reverse = round % 5 == 1, invert = round % 7 == 2;
        std::vector<std::uint8_t> data;
        while (data.size() < 600) {
            const auto more = RandomStream(random, coding % 3);
            data.insert(data.end(), more.begin(), more.end());
        }
        const std::int64_t destSize = (width + 7) / 8 * 200;
        for (std::size_t cut = data.size() - 40; cut <= data.size(); ++cut) {
            const std::vector<std::uint8_t> part(data.begin(),
                                                 data.begin() + static_cast<std::ptrdiff_t>(cut));
            ExpectAgreement(
                coding, width, reverse, invert, part, destSize,
                "round " + std::to_string(round) + ", " + std::to_string(cut) + " bytes");
            if (HasFailure()) return;
        }
    }
}

}  // namespace

namespace {
std::unique_ptr<TCustomDecoder> NewDecoder(int coding, int width, bool reverse, bool invert) {
    if (coding == 0) return std::make_unique<TT4Decoder>(width, reverse, invert);
    if (coding == 1) return std::make_unique<T2DT4Decoder>(width, reverse, invert);
    if (coding == 2) return std::make_unique<TT6Decoder>(width, reverse, invert);
    return std::make_unique<TT4Decoder>(width, reverse, invert, true);
}
}  // namespace

// Rows decoded straight into rows further apart (a bitmap's scanlines) are
// the rows of a buffer without gaps, copied out; the bytes between them are
// never touched.
TEST(DecoderModel, RowsApartAreTheRowsOfABufferWithoutGaps) {
    std::mt19937 random(4711);
    const int widths[] = {1, 7, 8, 13, 64, 100, 1728};
    for (int round = 0; round < 2000; ++round) {
        const int coding = round % 4;
        const int width = widths[random() % std::size(widths)];
        const bool reverse = random() % 4 == 0, invert = random() % 4 == 0;
        const auto data = RandomStream(random, coding % 3);
        const std::size_t rowSize = (static_cast<std::size_t>(width) + 7) / 8;
        const std::size_t rows = 1 + random() % 12;
        const std::size_t pitch = rowSize + random() % 17;

        std::vector<std::uint8_t> packed(rows * rowSize, 0x5A);
        NewDecoder(coding, width, reverse, invert)
            ->Decode(data.data(), packed.data(), static_cast<std::int64_t>(data.size()),
                     static_cast<std::int64_t>(packed.size()));
        std::vector<std::uint8_t> apart(rows * pitch, 0xA5);
        NewDecoder(coding, width, reverse, invert)
            ->DecodeRows(data.data(), static_cast<std::int64_t>(data.size()), apart.data(),
                         static_cast<std::int64_t>(pitch), static_cast<std::int64_t>(rows));
        for (std::size_t r = 0; r < rows; ++r) {
            const auto row = apart.begin() + static_cast<std::ptrdiff_t>(r * pitch);
            ASSERT_TRUE(std::equal(row, row + static_cast<std::ptrdiff_t>(rowSize),
                                   packed.begin() + static_cast<std::ptrdiff_t>(r * rowSize)))
                << "round " << round << ", row " << r;
            ASSERT_TRUE(std::all_of(row + static_cast<std::ptrdiff_t>(rowSize),
                                    row + static_cast<std::ptrdiff_t>(pitch),
                                    [](std::uint8_t b) { return b == 0xA5; }))
                << "round " << round << ", after row " << r;
        }
    }
}
