// The decoders on hand-made strips: row structure, EOL handling, bad codes,
// the end of the data and of the buffer, and the reference-row searches.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fax/TIFFDECODER2.h"
#include "support/DecoderProbes.h"
#include "support/FaxBits.h"

using namespace fax2gif;

using faxtest::B;
using faxtest::kEOLBits;
using faxtest::Pack;
using faxtest::W;

namespace {

// The order counts: the garbage test turns round % 3 into one of these values, so a value put in
// front of T6 would change which codings that test runs.
enum class TCoding { T4OneDim, T4TwoDim, T6, AlignedT4 };

// The aligned coding is the one-dimensional decoder with its fourth argument set, not a class of
// its own. The caller owns the result; the tests below call Decode on the temporary, which lives
// until that statement ends.
std::unique_ptr<TCustomDecoder> MakeDecoder(TCoding coding, int width, bool reverse = false,
                                            bool invert = false) {
    switch (coding) {
        case TCoding::T4OneDim:
            return std::make_unique<TT4Decoder>(width, reverse, invert);
        case TCoding::T4TwoDim:
            return std::make_unique<T2DT4Decoder>(width, reverse, invert);
        case TCoding::AlignedT4:
            return std::make_unique<TT4Decoder>(width, reverse, invert, true);
        // T6 leaves the switch for the return below it, so no path reaches the end of the function
        // without a decoder.
        case TCoding::T6:
            break;
    }
    return std::make_unique<TT6Decoder>(width, reverse, invert);
}

// Decodes into a buffer of `rows` packed rows.
std::vector<std::uint8_t> DecodeRows(TCoding coding, int width, const std::string& bits, int rows,
                                     bool invert = false) {
    const auto data = Pack(bits);
    // Rows are rounded up to whole bytes, so width 20 takes 3 bytes a row. The 0xAA fill is
    // neither white nor black: a row the decoder leaves untouched differs from the white that the
    // table expects there.
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(rows) * ((width + 7) / 8), 0xAA);
    // Decode is given no row count. The size of the buffer is what limits the rows, so a case asks
    // for more or fewer rows through `rows` alone.
    MakeDecoder(coding, width, false, invert)
        ->Decode(data.data(), dest.data(), static_cast<std::int64_t>(data.size()),
                 static_cast<std::int64_t>(dest.size()));
    return dest;
}

const std::string kEOL = kEOLBits;
// Two-dimensional mode codes.
const std::string V0 = "1 ", VR1 = "011 ", VL1 = "010 ", H = "001 ", P = "0001 ";
// Six zeros before the first 1: one more than VL3 (0000010), so it is no pass, horizontal or
// vertical code, and too few for an EOL, which has eleven.
const std::string kBadMode = "00000010 ";
// Eight zeros before the first 1. Run codes have at most seven (1792 is 00000001000) and an EOL
// has eleven, so this is neither a run nor an EOL.
const std::string kBadRun = "0000000010 ";

// The bits followed by fill bits up to the next byte boundary: `fill` again
// and again, cut where the byte ends.
std::string Aligned(const std::string& bits, const std::string& fill = "0") {
    std::size_t n = 0;
    // Only the digits count as bits; the spaces merely separate the codes for the reader.
    for (char c : bits) n += c == '0' || c == '1';
    std::string padded = bits;
    // W(3) + B(17) is 4 + 10 = 14 bits, so two fill bits are added; bits that already end on a
    // byte boundary get none. A fill of "1" gives a decoder that reads on past the end of its row
    // something other than zeros to trip over.
    for (std::size_t i = 0; n % 8 != 0; ++i, ++n) padded += fill[i % fill.size()];
    return padded + " ";
}

struct TDecodeCase {
    const char* name;
    TCoding coding;
    int width;
    std::string bits;
    // Must equal the number of entries in `expected`, because the whole buffer is compared, rows
    // the data does not reach included.
    int destRows;
    std::vector<std::vector<int>>
        expected;  // runs of each row, white first; {} = not reached by the data (white)
};

// Where a row ends decides how the following bits are read, so most cases put a good row after the
// odd one. For example, in the T.6 case of W(16) + B(0), a B(0) left unread would be taken for the
// mode codes of row 1.
TEST(Decoders, RowsFromHandMadeStrips) {
    // 10 + 5 + 1713 = 1728. The last run needs a make-up code and a terminating code (1664 + 49).
    const std::string row = W(10) + B(5) + W(1713);
    // Runs past the width differ by colour. At width 8, W(6) + B(6) would reach 12, so the black
    // run is dropped and the row is all white; W(2) + B(3) + W(9) would reach 14, so the white run
    // is cut to 3. In the return-to-control case the first of the six EOLs ends row 0, the other
    // five give a white row each, and the row begun after the last is made up with white too,
    // which leaves only the eighth row unreached.
    const TDecodeCase cases[] = {
        // T.4 one-dimensional
        {"white 1728 as make-up and terminating code",
         TCoding::T4OneDim,
         1728,
         kEOL + W(1728) + kEOL,
         1,
         {{1728}}},
        {"white, black, white", TCoding::T4OneDim, 1728, kEOL + row + kEOL, 1, {{10, 5, 1713}}},
        {"fill zeros before an EOL",
         TCoding::T4OneDim,
         20,
         "0000000 " + kEOL + W(3) + B(17) + "0000000000000000001 " + W(20) + "00000000000001",
         2,
         {{3, 17}, {20}}},
        {"more fill zeros before an EOL than a refill holds",
         TCoding::T4OneDim,
         20,
         kEOL + W(3) + B(17) + std::string(60, '0') + kEOL + W(20) + std::string(130, '0') + kEOL,
         2,
         {{3, 17}, {20}}},
        {"EOL after EOL gives a white row",
         TCoding::T4OneDim,
         20,
         kEOL + W(2) + B(18) + kEOL + kEOL + W(1) + B(19) + kEOL,
         3,
         {{2, 18}, {20}, {1, 19}}},
        {"return to control: five white rows and one more begun",
         TCoding::T4OneDim,
         20,
         kEOL + W(2) + B(18) + kEOL + kEOL + kEOL + kEOL + kEOL + kEOL,
         8,
         {{2, 18}, {20}, {20}, {20}, {20}, {20}, {20}, {}}},
        {"bad code ends the row, decoding resumes at the next EOL",
         TCoding::T4OneDim,
         100,
         kEOL + W(0) + B(64) + kBadRun + "1101 1111 " + kEOL + W(30) + B(70) + kEOL,
         2,
         {{0, 64, 36}, {30, 70}}},
        {"data before the first EOL is skipped",
         TCoding::T4OneDim,
         20,
         "1011 0110 00001 " + kEOL + W(10) + B(10) + kEOL,
         1,
         {{10, 10}}},
        {"strip ending inside a row completes it with white",
         TCoding::T4OneDim,
         20,
         kEOL + W(5) + B(3),
         2,
         {{5, 3, 12}, {}}},
        {"strip without an EOL gives one white row",
         TCoding::T4OneDim,
         8,
         "1111 0000 1111",
         3,
         {{8}, {}, {}}},
        {"a black run past the width is dropped whole, next row at its own offset",
         TCoding::T4OneDim,
         8,
         kEOL + W(6) + B(6) + W(6) + kEOL + W(1) + B(7) + kEOL,
         2,
         {{8}, {1, 7}}},
        {"a white run past the width is cut, the codes after it skipped",
         TCoding::T4OneDim,
         8,
         kEOL + W(2) + B(3) + W(9) + B(2) + kEOL + W(1) + B(7) + kEOL,
         2,
         {{2, 3, 3}, {1, 7}}},
        // T.4 one-dimensional with aligned rows, no EOLs
        {"each row from a byte boundary",
         TCoding::AlignedT4,
         20,
         Aligned(W(3) + B(17)) + Aligned(W(20)) + Aligned(W(0) + B(20)),
         3,
         {{3, 17}, {20}, {0, 20}}},
        {"a row ends once a terminating code gives it the width; the rest of its byte is skipped",
         TCoding::AlignedT4,
         8,
         Aligned(W(5) + B(3), "1") + Aligned(W(1) + B(7), "1"),
         2,
         {{5, 3}, {1, 7}}},
        {"make-up codes do not end a row",
         TCoding::AlignedT4,
         128,
         Aligned(W(64) + B(64)) + Aligned(W(100) + B(28)),
         2,
         {{64, 64}, {100, 28}}},
        {"a bad code ends the row, the next starts at the next byte",
         TCoding::AlignedT4,
         16,
         Aligned(W(4) + B(3) + kBadRun) + Aligned(W(2) + B(14)),
         2,
         {{4, 3, 9}, {2, 14}}},
        {"data ending inside a row",
         TCoding::AlignedT4,
         16,
         Aligned(W(6) + B(10)) + W(3) + B(2),
         3,
         {{6, 10}, {3, 2, 11}, {}}},
        // T.6
        {"first row refers to white: V0 gives a white row",
         TCoding::T6,
         16,
         V0 + V0,
         2,
         {{16}, {16}}},
        {"V0 follows the reference row",
         TCoding::T6,
         16,
         H + W(4) + B(4) + V0 + V0 + V0 + V0,
         2,
         {{4, 4, 8}, {4, 4, 8}}},
        {"VR1 from b1 = 4 writes 5, then VL1 from b1 = 5 writes 4",
         TCoding::T6,
         16,
         H + W(4) + B(4) + V0 + VR1 + V0 + V0 + VL1 + V0 + V0,
         3,
         {{4, 4, 8}, {5, 3, 8}, {4, 4, 8}}},
        {"pass mode moves a0 to b2 keeping white",
         TCoding::T6,
         16,
         H + W(4) + B(4) + V0 + P + V0,
         2,
         {{4, 4, 8}, {16}}},
        {"horizontal mode with a make-up code",
         TCoding::T6,
         80,
         H + W(67) + B(2) + V0,
         1,
         {{67, 2, 11}}},
        {"a horizontal run that fills the row still reads the second run",
         TCoding::T6,
         16,
         H + W(16) + B(0) + H + W(3) + B(13),
         2,
         {{16}, {3, 13}}},
        {"vertical after the last change on the reference row meets b1 = width",
         TCoding::T6,
         8,
         V0 + H + W(7) + B(0) + VL1 + V0,
         2,
         {{8}, {7, 1}}},
        {"invalid mode code ends the row, the next row follows at once",
         TCoding::T6,
         16,
         H + W(4) + B(2) + kBadMode + H + W(1) + B(15),
         2,
         {{4, 2, 10}, {1, 15}}},
        {"bad codes in run positions are skipped",
         TCoding::T6,
         16,
         H + W(4) + kBadRun + B(12),
         1,
         {{4, 12}}},
        {"end of block ends decoding when the buffer is full",
         TCoding::T6,
         16,
         H + W(2) + B(14) + kEOL + kEOL,
         1,
         {{2, 14}}},
        {"end of block: its first EOL ends an empty row when there is room",
         TCoding::T6,
         16,
         H + W(2) + B(14) + kEOL + kEOL,
         2,
         {{2, 14}, {16}}},
        // T.4 two-dimensional
        {"tag 1 row then tag 0 row",
         TCoding::T4TwoDim,
         16,
         kEOL + "1 " + W(10) + B(6) + kEOL + "0 " + V0 + V0 + kEOL + "1 " + W(16) + kEOL,
         3,
         {{10, 6}, {10, 6}, {16}}},
        {"two-dimensional first row refers to the white row",
         TCoding::T4TwoDim,
         16,
         kEOL + "0 " + V0 + kEOL,
         1,
         {{16}}},
        {"invalid mode code: full EOL search before the next row",
         TCoding::T4TwoDim,
         16,
         kEOL + "0 " + H + W(4) + B(4) + kBadMode + "1111 0101 " + kEOL + "1 " + W(3) + B(13) +
             kEOL,
         2,
         {{4, 4, 8}, {3, 13}}},
        {"bad run code: only the rest of an EOL is skipped",
         TCoding::T4TwoDim,
         16,
         kEOL + "1 " + W(4) + B(4) + kBadRun + "1 " + "1 " + W(2) + B(14) + kEOL,
         2,
         {{4, 4, 8}, {2, 14}}},
        {"EOL with fill zeros between rows",
         TCoding::T4TwoDim,
         16,
         kEOL + "1 " + W(5) + B(11) + "000000000000000001 " + "0 " + V0 + V0 + kEOL,
         2,
         {{5, 11}, {5, 11}}},
        {"EOL with more fill zeros than a refill holds",
         TCoding::T4TwoDim,
         16,
         kEOL + "1 " + W(5) + B(11) + std::string(70, '0') + kEOL + "0 " + V0 + V0 + kEOL,
         2,
         {{5, 11}, {5, 11}}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> expected;
        for (const auto& runs : c.expected) {
            // An entry without runs stands for one white run over the full width.
            const auto rowBytes =
                faxtest::Row(c.width, runs.empty() ? std::vector<int>{c.width} : runs);
            expected.insert(expected.end(), rowBytes.begin(), rowBytes.end());
        }
        // Compares all rows at once and goes on after a mismatch, so one run of the test reports
        // each failing case by name.
        EXPECT_EQ(DecodeRows(c.coding, c.width, c.bits, c.destRows), expected) << c.name;
    }
}

TEST(Decoders, FillOrderTwoGivesTheSameRowsAndLeavesTheDataAsItWas) {
    // Rows one, two and four add up to 1728. The third opens with a black run's codes where a
    // white run is due, and its 2000 is past the width. That is no problem here, since the two
    // decodings are compared with each other and not with known rows.
    const std::string bits = kEOL + W(3) + B(700) + W(1025) + kEOL + W(1728) + kEOL + B(2000) +
                             W(0) + kEOL + W(9) + B(9) + W(9) + B(1701) + kEOL;
    for (TCoding coding : {TCoding::T4OneDim, TCoding::T6}) {
        // The T.6 stream has two rows. The first changes at 3 and 703; in the second, V0 repeats
        // the change at 3, VL1 moves the one at 703 to 702, and V0 runs to the width.
        const std::string stream =
            coding == TCoding::T6 ? H + W(3) + B(700) + H + W(1025) + B(0) + V0 + VL1 + V0 : bits;
        auto data = Pack(stream);
        // Four rows of 1728 / 8 = 216 bytes.
        std::vector<std::uint8_t> normal(4 * 216), reversed(4 * 216);
        MakeDecoder(coding, 1728)->Decode(data.data(), normal.data(), data.size(), normal.size());
        ReverseBits(data.data(), static_cast<std::int64_t>(data.size()));
        // Taken after the reversal, so the last check compares the data with exactly what the
        // second decoder was given. It fails if a decoder reverses the bits in place and leaves
        // them so.
        const auto before = data;
        MakeDecoder(coding, 1728, true)
            ->Decode(data.data(), reversed.data(), data.size(), reversed.size());
        EXPECT_EQ(normal, reversed);
        EXPECT_EQ(data, before);
    }
}

TEST(Decoders, InversionSwapsTheBitsOfDecodedRuns) {
    // The first V0 completes row 0; the other three code row 1 with changes at 4, 8 and 16. Both
    // rows have to be coded in full, because the white that EndRow adds to a row is not inverted
    // and would break the comparison.
    const std::string bits = H + W(4) + B(4) + V0 + V0 + V0 + V0;
    auto plain = DecodeRows(TCoding::T6, 16, bits, 2);
    auto inverted = DecodeRows(TCoding::T6, 16, bits, 2, true);
    // Undoes the inversion over the whole buffer. At width 16 each row fills its two bytes, so
    // there are no padding bits to differ.
    InvertBytes(inverted.data(), static_cast<std::int64_t>(inverted.size()));
    EXPECT_EQ(plain, inverted);
}

struct TSearchCase {
    const char* name;
    std::vector<int> reference;  // runs of the reference row, white first; ended by EndRow
    // Sets a0 for the search: the current row gets this many white pixels first.
    int written;                 // white pixels already decoded in the current row
    // The colour searched for, 0 for white and 1 for black, independent of what was written to the
    // current row.
    int colour;
    // -1 at the start of a row, where a change at pixel 0 may still be b1; 0 after that. On the
    // runs {0, 0, 4, 4, 8} with nothing written, -1 gives b1 = 0 and 0 gives b1 = 4.
    std::int64_t marker;
    // The width, 16, stands for a change that is not there.
    std::int64_t b1, b2;
    // False where the reference row is left for EndRow to complete, as the expected values then
    // depend on the inversion.
    bool sameWhenInverted;
};

// b1 and b2 as the decoders search them, on a reference row placed by hand.
TEST(T2DDecoder, FindB1B2) {
    // b1 has to lie right of a0 and change to the colour opposite to the current one. On {4, 4,
    // 8}, black at a0 = 2 passes over the change at 4, which goes to black, and takes 8, with b2 =
    // 16. White at a0 = 5 finds only the change at 8, which goes to white, so both are 16.
    const TSearchCase cases[] = {
        {"start of row, reference black at 4 to 7", {4, 4, 8}, 0, 0, -1, 4, 8, true},
        {"a0 on the black part's start, black", {4, 4, 8}, 4, 1, 0, 8, 16, true},
        {"a0 before a black part, current colour black", {4, 4, 8}, 2, 1, 0, 8, 16, true},
        {"a0 inside the black part, white", {4, 4, 8}, 5, 0, 0, 16, 16, true},
        {"b1 may be 0 at the start of a row", {0, 3, 13}, 0, 0, -1, 0, 3, true},
        {"zero-length pair at the start: b1 and b2 are both 0",
         {0, 0, 4, 4, 8},
         0,
         0,
         -1,
         0,
         0,
         true},
        {"past the zero-length pair", {0, 0, 4, 4, 8}, 0, 0, 0, 4, 8, true},
        {"b2 on a white run of no pixels right after b1", {4, 4, 0, 8}, 4, 1, 0, 8, 8, true},
        {"no change after a0", {4, 4, 8}, 15, 0, 0, 16, 16, true},
        {"a0 at the width", {4, 4, 8}, 16, 0, 0, 16, 16, true},
        // The row completed by EndRow holds 1-bits, which read as black when
        // inverting.
        {"EndRow fill", {4}, 0, 0, -1, 16, 16, false},
    };
    for (const auto& c : cases) {
        for (const int invert : {0, 1}) {
            std::vector<std::uint8_t> dest(64);
            // Inverting flips this argument together with the colour of each run put below; the
            // two have to agree for the search to find the same changes.
            TBitmapWriter w(dest.data(), 16, 64, 1 - invert);
            int colour = 0;
            for (int run : c.reference) {
                w.PutRun(run, colour ^ invert);
                // Flips after a run of no pixels too, so that the colours of the later runs stay
                // right.
                colour ^= 1;
            }
            // Ends the row, which makes it the reference row for what is written next, and fills
            // up a row whose runs fall short of 16.
            w.EndRow();
            w.PutRun(c.written, invert);
            const auto [b1, b2] = faxtest::TReferenceProbe::FindB1B2(w, c.marker, c.colour);
            // For the runs {4}, EndRow fills pixels 4 to 15. Inverted, that fill reads as a black
            // part, hence b1 = 4 and b2 = 16, where the plain row shows no change at all.
            if (invert && !c.sameWhenInverted) {
                EXPECT_EQ(b1, 4) << c.name;
                EXPECT_EQ(b2, 16) << c.name;
            } else {
                EXPECT_EQ(b1, c.b1) << c.name << (invert ? ", inverted" : "");
                EXPECT_EQ(b2, c.b2) << c.name << (invert ? ", inverted" : "");
            }
        }
    }
    // On the first row the reference row is the imaginary white row.
    std::vector<std::uint8_t> dest(64);
    // No row has been ended on this writer, so there are no pixels above to search, and both
    // positions have to come out as the width.
    TBitmapWriter first(dest.data(), 16, 64);
    EXPECT_EQ(faxtest::TReferenceProbe::FindB1B2(first, -1, 0).B1, 16);
    EXPECT_EQ(faxtest::TReferenceProbe::FindB1B2(first, -1, 0).B2, 16);
}

// Whatever the data, the decoders stay inside the buffer they are given and
// end.
TEST(Decoders, GarbageStaysInsideTheBuffer) {
    // A fixed seed, so the round number in a failure message is enough to find the same data
    // again.
    std::mt19937 random(7);
    // No pixels at all, widths on both sides of a byte boundary, usual page widths, and 1 << 30,
    // whose rows of 134217728 bytes are far larger than any buffer used here.
    const int widths[] = {0, 1, 7, 8, 9, 100, 1728, 5000, 1 << 30};
    for (int round = 0; round < 600; ++round) {
        const int width = widths[random() % std::size(widths)];
        // May be empty, in which case data() may be a null pointer.
        std::vector<std::uint8_t> data(random() % 400);
        const auto density = static_cast<unsigned>(random() % 3);
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(random());
            // Each further AND halves the share of 1-bits, from 1/2 to 1/4 to 1/8. The sparser
            // data has longer stretches of zeros, and with them more EOLs and fill.
            for (unsigned k = 0; k < density; ++k) b &= static_cast<std::uint8_t>(random());
        }
        // Seldom a whole number of rows, and possibly 0, so the decoders also meet buffers that
        // end inside a row.
        const std::size_t destSize = random() % 3000;
        // The 16 bytes at the end are a guard: the decoder is told of destSize bytes only, so a
        // changed 0x5A there means it wrote too far.
        std::vector<std::uint8_t> dest(destSize + 16, 0x5A);
        // Takes the first three codings in turn, 200 rounds each.
        const auto coding = static_cast<TCoding>(round % 3);
        MakeDecoder(coding, width, random() % 2 == 1, random() % 2 == 1)
            ->Decode(data.data(), dest.data(), static_cast<std::int64_t>(data.size()),
                     static_cast<std::int64_t>(destSize));
        for (std::size_t i = destSize; i < dest.size(); ++i)
            ASSERT_EQ(dest[i], 0x5A) << "round " << round << " wrote past the buffer";
    }
}

}  // namespace
