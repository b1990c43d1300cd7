// The code reader: bit input in both fill orders, the run and mode codes
// with their special leaves, EOL skipping and the end-of-data counter.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fax/ModePairs.h"
#include "fax/RunPairs.h"
#include "fax/TIFFDECODER2.h"
#include "support/DecoderProbes.h"
#include "support/FaxBits.h"

using namespace fax2gif;

using faxtest::Pack;
using faxtest::TReaderProbe;

namespace {

struct TCodeCase {
    const char* bits;
    bool mode;   // read a mode code, else a run code
    int colour;  // for run codes
    int expected;
    int length;  // bits consumed
};

TEST(CodeReader, SpecialLeavesAndZeroRuns) {
    const TCodeCase cases[] = {
        {"00110101", false, 0, 0, 8},              // white run of 0 is a run, not a special code
        {"0000110111", false, 1, 0, 10},           // black run of 0
        {"000000000 1111111", false, 0, 3001, 9},  // nine zeros: EOL whatever follows
        {"000000000 1111111", false, 1, 3001, 9},
        {"0000000010 111", false, 0, 3000, 10},
        {"00000000110 11", false, 1, 3000, 11},
        {"000000001110 1", false, 0, 3000, 12},
        {"000000001111", false, 0, 3012, 12},
        {"000000001111", false, 1, 3012, 12},
        {"00000001000", false, 0, -1792, 11},  // extended make-up: same bits for both colours
        {"00000001000", false, 1, -1792, 11},
        {"000000011111", false, 1, -2560, 12},
        {"0000000 111", true, 0, 3001, 7},    // seven zeros in a mode position
        {"00000001 0000", true, 0, 3001, 7},  // the 1D extension code reads as EOL there
        {"00000010", true, 0, 3000, 8},
        {"000000110", true, 0, 3000, 9},
        {"0000001110", true, 0, 3000, 10},
        {"0000001111", true, 0, 3012, 10},
        {"1", true, 0, 3007, 1},
        {"011", true, 0, 3008, 3},
        {"000011", true, 0, 3009, 6},
        {"0000011", true, 0, 3010, 7},
        {"010", true, 0, 3006, 3},
        {"000010", true, 0, 3005, 6},
        {"0000010", true, 0, 3004, 7},
        {"001", true, 0, 3003, 3},
        {"0001", true, 0, 3011, 4},
    };
    for (const auto& c : cases) {
        TReaderProbe probe;
        probe.Start(Pack(c.bits));
        const int got = c.mode ? probe.ReadModeCode() : probe.ReadRunCode(c.colour);
        EXPECT_EQ(got, c.expected) << c.bits;
        EXPECT_EQ(probe.Consumed(), static_cast<std::uint64_t>(c.length)) << c.bits;
    }
}

// The run codes as the T.4 standard lists them, each followed by a marker
// bit: every one reads as its run length, in its colour, and consumes exactly
// its own bits. The listing is written out here, apart from the decoder's
// tables, so that a wrong entry there cannot pass.
struct TRunCodes {
    int run;
    const char* white;
    const char* black;
};

constexpr TRunCodes kStandardRunCodes[] = {
    // Terminating codes.
    {0, "00110101", "0000110111"},
    {1, "000111", "010"},
    {2, "0111", "11"},
    {3, "1000", "10"},
    {4, "1011", "011"},
    {5, "1100", "0011"},
    {6, "1110", "0010"},
    {7, "1111", "00011"},
    {8, "10011", "000101"},
    {9, "10100", "000100"},
    {10, "00111", "0000100"},
    {11, "01000", "0000101"},
    {12, "001000", "0000111"},
    {13, "000011", "00000100"},
    {14, "110100", "00000111"},
    {15, "110101", "000011000"},
    {16, "101010", "0000010111"},
    {17, "101011", "0000011000"},
    {18, "0100111", "0000001000"},
    {19, "0001100", "00001100111"},
    {20, "0001000", "00001101000"},
    {21, "0010111", "00001101100"},
    {22, "0000011", "00000110111"},
    {23, "0000100", "00000101000"},
    {24, "0101000", "00000010111"},
    {25, "0101011", "00000011000"},
    {26, "0010011", "000011001010"},
    {27, "0100100", "000011001011"},
    {28, "0011000", "000011001100"},
    {29, "00000010", "000011001101"},
    {30, "00000011", "000001101000"},
    {31, "00011010", "000001101001"},
    {32, "00011011", "000001101010"},
    {33, "00010010", "000001101011"},
    {34, "00010011", "000011010010"},
    {35, "00010100", "000011010011"},
    {36, "00010101", "000011010100"},
    {37, "00010110", "000011010101"},
    {38, "00010111", "000011010110"},
    {39, "00101000", "000011010111"},
    {40, "00101001", "000001101100"},
    {41, "00101010", "000001101101"},
    {42, "00101011", "000011011010"},
    {43, "00101100", "000011011011"},
    {44, "00101101", "000001010100"},
    {45, "00000100", "000001010101"},
    {46, "00000101", "000001010110"},
    {47, "00001010", "000001010111"},
    {48, "00001011", "000001100100"},
    {49, "01010010", "000001100101"},
    {50, "01010011", "000001010010"},
    {51, "01010100", "000001010011"},
    {52, "01010101", "000000100100"},
    {53, "00100100", "000000110111"},
    {54, "00100101", "000000111000"},
    {55, "01011000", "000000100111"},
    {56, "01011001", "000000101000"},
    {57, "01011010", "000001011000"},
    {58, "01011011", "000001011001"},
    {59, "01001010", "000000101011"},
    {60, "01001011", "000000101100"},
    {61, "00110010", "000001011010"},
    {62, "00110011", "000001100110"},
    {63, "00110100", "000001100111"},
    // Make-up codes.
    {64, "11011", "0000001111"},
    {128, "10010", "000011001000"},
    {192, "010111", "000011001001"},
    {256, "0110111", "000001011011"},
    {320, "00110110", "000000110011"},
    {384, "00110111", "000000110100"},
    {448, "01100100", "000000110101"},
    {512, "01100101", "0000001101100"},
    {576, "01101000", "0000001101101"},
    {640, "01100111", "0000001001010"},
    {704, "011001100", "0000001001011"},
    {768, "011001101", "0000001001100"},
    {832, "011010010", "0000001001101"},
    {896, "011010011", "0000001110010"},
    {960, "011010100", "0000001110011"},
    {1024, "011010101", "0000001110100"},
    {1088, "011010110", "0000001110101"},
    {1152, "011010111", "0000001110110"},
    {1216, "011011000", "0000001110111"},
    {1280, "011011001", "0000001010010"},
    {1344, "011011010", "0000001010011"},
    {1408, "011011011", "0000001010100"},
    {1472, "010011000", "0000001010101"},
    {1536, "010011001", "0000001011010"},
    {1600, "010011010", "0000001011011"},
    {1664, "011000", "0000001100100"},
    {1728, "010011011", "0000001100101"},
    // Extended make-up codes, the same for both colours.
    {1792, "00000001000", "00000001000"},
    {1856, "00000001100", "00000001100"},
    {1920, "00000001101", "00000001101"},
    {1984, "000000010010", "000000010010"},
    {2048, "000000010011", "000000010011"},
    {2112, "000000010100", "000000010100"},
    {2176, "000000010101", "000000010101"},
    {2240, "000000010110", "000000010110"},
    {2304, "000000010111", "000000010111"},
    {2368, "000000011100", "000000011100"},
    {2432, "000000011101", "000000011101"},
    {2496, "000000011110", "000000011110"},
    {2560, "000000011111", "000000011111"},
};

TEST(CodeReader, EveryRunCodeGivesItsLength) {
    int expectedRun = 0;
    for (const auto& code : kStandardRunCodes) {
        // The listing itself: every run length once, in order.
        ASSERT_EQ(code.run, expectedRun) << "listing out of order";
        expectedRun += expectedRun < 64 ? 1 : 64;
        for (int colour = 0; colour < 2; ++colour) {
            const std::string bits = colour == 0 ? code.white : code.black;
            TReaderProbe probe;
            probe.Start(Pack(bits + "1"));
            EXPECT_EQ(probe.ReadRunCode(colour), -code.run) << "colour " << colour << " " << bits;
            EXPECT_EQ(probe.Consumed(), bits.size()) << "colour " << colour << " " << bits;
            EXPECT_TRUE(probe.ReadBit()) << "colour " << colour << " " << bits;
        }
    }
    EXPECT_EQ(expectedRun, 2560 + 64);
}

// The table lookup gives the same leaves, consuming the same bits, as the
// walk of the code trees one bit at a time.
TEST(CodeReader, LookupMatchesBitSerialTreeWalk) {
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> data(1 + random() % 64);
        // Mostly zeros now and then, so that the long codes and the EOL
        // area are reached too.
        const unsigned density = random() % 4;
        for (auto& b : data) {
            b = static_cast<std::uint8_t>(random());
            for (unsigned k = 0; k < density; ++k) b &= static_cast<std::uint8_t>(random());
        }
        const bool reverse = round % 2 == 1;
        TReaderProbe fast(reverse), serial(reverse);
        fast.Start(data);
        serial.Start(data);
        auto nextBit = [&] { return serial.ReadBit(); };
        while (fast.Available() > 0) {
            const auto kind = static_cast<unsigned>(random() % 3);
            int a, b;
            if (kind == 2) {
                a = fast.ReadModeCode();
                b = fax::WalkTree(fax::kModeTree, nextBit);
            } else {
                a = fast.ReadRunCode(static_cast<int>(kind));
                b = fax::WalkTree(kind == 0 ? fax::kWhiteTree : fax::kBlackTree, nextBit);
            }
            ASSERT_EQ(a, b) << "round " << round;
            ASSERT_EQ(fast.Consumed(), serial.Consumed()) << "round " << round;
            ASSERT_EQ(fast.Available(), serial.Available()) << "round " << round;
        }
    }
}

TEST(CodeReader, AvailableCountsBytesAsTheyAreEntered) {
    TReaderProbe probe;
    probe.Start({0xA5, 0x0F, 0xF0});
    EXPECT_EQ(probe.Available(), 3);
    std::string bits;
    for (int i = 1; i <= 26; ++i) {
        bits += probe.ReadBit() ? '1' : '0';
        const int expected = i <= 8 ? 3 : i <= 16 ? 2 : i <= 24 ? 1 : 0;
        EXPECT_EQ(probe.Available(), expected) << "after bit " << i;
        // The data's end: no data bit left after the 24th bit, a filler bit
        // taken with the 25th.
        EXPECT_EQ(probe.DataBitsLeft(), 24 - i) << "after bit " << i;
        EXPECT_EQ(probe.NoDataLeft(), i >= 24) << "after bit " << i;
        EXPECT_EQ(probe.FillerTaken(), i >= 25) << "after bit " << i;
    }
    EXPECT_EQ(bits, "10100101000011111111000000");  // filler bits are 0
    TReaderProbe empty;
    empty.Start({});
    EXPECT_EQ(empty.Available(), 0);
    EXPECT_TRUE(empty.NoDataLeft());
    EXPECT_TRUE(empty.FillerTaken());
}

TEST(CodeReader, FillOrderTwoReadsEachByteLeastSignificantBitFirst) {
    TReaderProbe probe(true);
    // 0xAC reversed is 0x35: the white run-of-0 code 00110101.
    probe.Start({0xAC, 0x01});
    EXPECT_EQ(probe.ReadRunCode(0), 0);
    EXPECT_TRUE(probe.ReadBit());
    std::vector<std::uint8_t> bytes = {0x01, 0x80, 0x3C};
    ReverseBits(bytes.data(), 3);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x80, 0x01, 0x3C}));
    InvertBytes(bytes.data(), 2);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x7F, 0xFE, 0x3C}));
}

struct TSkipCase {
    const char* bits;
    int eolCount;
    std::uint64_t consumed;
};

TEST(CodeReader, SkipEOL) {
    const TSkipCase cases[] = {
        {"00000000000000000 1 0101", 0, 18},          // seventeen zeros and the 1: fill bits
        {"000 1 0101", 1, 4},                         // the rest of an EOL already begun
        {"1 000000000001 11", 1, 1},                  // begun EOL: only up to the next 1
        {"1101 0000000000 1 000000000001 1", 0, 27},  // ten zeros are no EOL: skipped
        {"000000000001", 0, 12},
        // Fill longer than a refill holds.
        {"0000000000 0000000000 0000000000 0000000000 0000000000 0000000000 0000000 1 0101", 0, 68},
        {"0000000000 0000000000 0000000000 0000000000 0000000000 000000 1 0101", 1, 57},
        {"0000000000 0000000000 0000000000 0000000000 0000000000 0000000000 0000000000 0000000000 "
         "0000000000 0000000000 0000000000 0000000000 1",
         1, 121},
    };
    for (const auto& c : cases) {
        TReaderProbe probe;
        probe.Start(Pack(c.bits));
        int count = c.eolCount;
        probe.SkipEOL(count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(probe.Consumed(), c.consumed) << c.bits;
    }
    // Without eleven consecutive zeros everything is consumed, and one
    // filler bit: the decoders stop there.
    TReaderProbe probe;
    probe.Start(Pack("1010 0000 0000 0100 0001 1000"));
    int count = 0;
    probe.SkipEOL(count);
    EXPECT_TRUE(probe.FillerTaken());
    EXPECT_EQ(probe.Consumed(), 25u);
}

// The word-wise EOL search against its bit-serial definition.
TEST(CodeReader, SkipEOLMatchesBitSerialSearch) {
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> data(random() % 24);
        for (auto& b : data) b = static_cast<std::uint8_t>(random() & random() & random());
        const std::size_t skip = data.empty() ? 0 : random() % (data.size() * 8);
        const int startCount = static_cast<int>(random() % 2);
        TReaderProbe fast, serial;
        fast.Start(data);
        serial.Start(data);
        for (std::size_t i = 0; i < skip; ++i) {
            fast.ReadBit();
            serial.ReadBit();
        }
        int count = startCount;
        fast.SkipEOL(count);
        if (startCount == 0) {
            for (int zeros = 0; zeros < 11 && serial.Available() > 0;)
                zeros = serial.ReadBit() ? 0 : zeros + 1;
        }
        while (serial.Available() > 0 && !serial.ReadBit()) {
        }
        ASSERT_EQ(fast.Consumed(), serial.Consumed()) << "round " << round;
    }
}

// The check that lets loops skip the tests of the data's end: true only
// while at least 64 data bits are left, false at most within 144 bits of
// the end, and it reads nothing: the bits that follow are the data's.
TEST(CodeReader, PrepareFarHoldsOnlyFarFromTheEnd) {
    std::mt19937 random(2024);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> data(random() % 48);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        const bool reverse = round % 2 == 1;
        TReaderProbe probe(reverse), serial(reverse);
        probe.Start(data);
        serial.Start(data);
        for (std::size_t bit = 0; bit < data.size() * 8; ++bit) {
            // Now and then more than one check between reads, as the
            // decoders make them.
            for (int k = 0; k < 1 + static_cast<int>(random() % 2); ++k) {
                const bool far = probe.PrepareFarFromEnd();
                const std::int64_t left = probe.DataBitsLeft();
                ASSERT_EQ(probe.Consumed(), bit) << "round " << round;
                ASSERT_TRUE(!far || left >= 64) << "round " << round << ", bit " << bit;
                ASSERT_TRUE(far || left < 144) << "round " << round << ", bit " << bit;
            }
            ASSERT_EQ(probe.ReadBit(), serial.ReadBit()) << "round " << round << ", bit " << bit;
        }
    }
}

// Each index of a pair lookup yields the two runs that two run codes read
// from its bits yield, of the table's colours, where both are terminating
// codes within those bits; else no pair.
TEST(CodeReader, RunPairsAreTwoTerminatingCodes) {
    struct TCase {
        const char* name;
        const decltype(fax::kWhiteBlackPairs)& table;
        const decltype(fax::kWhiteTree)& first;
        const decltype(fax::kWhiteTree)& second;
    };
    const TCase cases[] = {
        {"white, black", fax::kWhiteBlackPairs, fax::kWhiteTree, fax::kBlackTree},
        {"black, white", fax::kBlackWhitePairs, fax::kBlackTree, fax::kWhiteTree}};
    for (const TCase& c : cases) {
        int pairs = 0;
        for (unsigned index = 0; index < c.table.size(); ++index) {
            int taken = 0;
            // Past the indexed bits, 1 bits: a code that needs them is no
            // pair.
            auto nextBit = [&] {
                const int k = taken++;
                return k >= fax::kRunPairBits || ((index >> (fax::kRunPairBits - 1 - k)) & 1) != 0;
            };
            const int first = fax::WalkTree(c.first, nextBit);
            const int firstBits = taken;
            const int second = fax::WalkTree(c.second, nextBit);
            const bool pair = first <= 0 && first > -64 && second <= 0 && second > -64 &&
                              taken <= fax::kRunPairBits;
            const fax::TRunPair& entry = c.table[index];
            if (!pair) {
                ASSERT_EQ(entry.Bits, 0) << c.name << ", index " << index;
                continue;
            }
            ++pairs;
            ASSERT_EQ(entry.First, -first) << c.name << ", index " << index;
            ASSERT_EQ(entry.Second, -second) << c.name << ", index " << index;
            ASSERT_EQ(entry.FirstBits, firstBits) << c.name << ", index " << index;
            ASSERT_EQ(entry.Bits, taken) << c.name << ", index " << index;
        }
        // Most pairs of short runs fit: far more than half of the indices.
        EXPECT_GT(pairs, 3000) << c.name;
    }
}

// Each index of the mode pair lookup yields the mode code of its bits and,
// where that is a vertical or pass code, the vertical or pass code after it
// that the same bits hold.
TEST(CodeReader, ModePairsAreTwoVerticalOrPassCodes) {
    auto verticalOrPass = [](int code) { return code >= fax::kVerticalL3 && code <= fax::kPass; };
    int pairs = 0;
    for (unsigned index = 0; index < fax::kModePairs.size(); ++index) {
        int taken = 0;
        // Past the indexed bits, 1 bits: a code that needs them is no pair.
        auto nextBit = [&] {
            const int k = taken++;
            return k >= fax::kModeMaxBits || ((index >> (fax::kModeMaxBits - 1 - k)) & 1) != 0;
        };
        const int first = fax::WalkTree(fax::kModeTree, nextBit);
        const int firstBits = taken;
        const fax::TModePair& entry = fax::kModePairs[index];
        if (firstBits <= fax::kModeMaxBits) {
            ASSERT_EQ(entry.Value, first) << "index " << index;
            ASSERT_EQ(entry.Length, firstBits) << "index " << index;
        }
        const int second = verticalOrPass(first) ? fax::WalkTree(fax::kModeTree, nextBit) : 0;
        if (!verticalOrPass(first) || !verticalOrPass(second) || taken > fax::kModeMaxBits) {
            ASSERT_EQ(entry.Second, 0) << "index " << index;
            continue;
        }
        ++pairs;
        ASSERT_EQ(entry.Second & 7, taken - firstBits) << "index " << index;
        ASSERT_EQ(fax::kVerticalL3 + (entry.Second >> 3), second) << "index " << index;
    }
    // Two codes of V0, the most frequent, already fill a quarter.
    EXPECT_GT(pairs, 700);
}

}  // namespace
