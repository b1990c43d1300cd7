// The code reader: bit input in both fill orders, the run and mode codes
// with their special leaves, EOL skipping and the end-of-data counter.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fax/TIFFDECODER2.h"
#include "support/FaxBits.h"

using namespace fax2gif;

using faxtest::Pack;

namespace {

// A decoder whose input can be set directly, to drive the code reader.
class TReaderProbe : public TCustomDecoder {
public:
    explicit TReaderProbe(bool reverse = false) : TCustomDecoder(1728, reverse, false) {}
    void Decode(const std::uint8_t*, std::uint8_t*, std::int64_t, std::int64_t) override {}
    void Start(const std::vector<std::uint8_t>& data) {
        data_ = data;
        StartInput(data_.data(), static_cast<std::int64_t>(data_.size()));
    }
    std::uint64_t Consumed() const { return reader_.Consumed(); }

private:
    std::vector<std::uint8_t> data_;
};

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

// Every code of the tables, followed by a marker, reads as its run length
// and consumes exactly its own bits.
TEST(CodeReader, EveryRunCodeGivesItsLength) {
    struct TTable {
        const fax::TFaxCode* codes;
        std::size_t count;
        int colour;
    };
    const TTable tables[] = {
        {fax::kWhiteTerminating, std::size(fax::kWhiteTerminating), 0},
        {fax::kWhiteMakeUp, std::size(fax::kWhiteMakeUp), 0},
        {fax::kExtendedMakeUp, std::size(fax::kExtendedMakeUp), 0},
        {fax::kBlackTerminating, std::size(fax::kBlackTerminating), 1},
        {fax::kBlackMakeUp, std::size(fax::kBlackMakeUp), 1},
        {fax::kExtendedMakeUp, std::size(fax::kExtendedMakeUp), 1},
    };
    int total = 0;
    for (const auto& t : tables) {
        for (std::size_t i = 0; i < t.count; ++i) {
            const auto& code = t.codes[i];
            TReaderProbe probe;
            probe.Start(Pack(faxtest::CodeText(code) + "1"));
            EXPECT_EQ(probe.ReadRunCode(t.colour), -code.Value)
                << "colour " << t.colour << " run " << code.Value;
            EXPECT_TRUE(probe.ReadBit());
            ++total;
        }
    }
    EXPECT_EQ(total, 2 * 104);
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
    }
    EXPECT_EQ(bits, "10100101000011111111000000");  // filler bits are 0
    TReaderProbe empty;
    empty.Start({});
    EXPECT_EQ(empty.Available(), 0);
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
    };
    for (const auto& c : cases) {
        TReaderProbe probe;
        probe.Start(Pack(c.bits));
        int count = c.eolCount;
        probe.SkipEOL(count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(probe.Consumed(), c.consumed) << c.bits;
    }
    // Without eleven consecutive zeros everything is consumed and the data
    // counts as exhausted.
    TReaderProbe probe;
    probe.Start(Pack("1010 0000 0000 0100 0001 1000"));
    int count = 0;
    probe.SkipEOL(count);
    EXPECT_EQ(probe.Available(), 0);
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

}  // namespace
