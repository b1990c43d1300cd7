// The run writer and the row extractor: packing runs into rows, cutting
// runs at the row's end and at the byte limit, and copying rows out.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fax/TIFFDECODER2.h"

using namespace fax2gif;

namespace {

struct TPut {
    int length;
    int zeroBits;  // 0 writes 1-bits, 1 only moves on
};

struct TWriterCase {
    const char* name;
    int width;
    std::vector<std::vector<TPut>> rows;  // runs of each row, each row ended by EndRow
    std::vector<std::uint8_t> expected;
    std::vector<std::int64_t> remainingBeforeEnd;  // Remaining() before each EndRow
};

TEST(BitmapWriter, PacksRuns) {
    const TWriterCase cases[] = {
        {"white 3, black 4, fill", 10, {{{3, 0}, {4, 1}}}, {0xE1, 0xC0}, {3}},
        {"white run of 0 changes nothing", 8, {{{0, 0}, {2, 1}, {0, 0}, {6, 0}}}, {0x3F}, {0}},
        {"whole row in one run", 16, {{{16, 0}}}, {0xFF, 0xFF}, {0}},
        {"run longer than the row counts as its rest",
         12,
         {{{2, 1}, {40, 0}}, {{3, 0}}},
         {0x3F, 0xF0, 0xFF, 0xF0},
         {0, 9}},
        {"too many pixels: remaining goes negative, next row at its own offset",
         10,
         {{{6, 0}, {7, 1}, {5, 0}}, {{1, 1}}},
         {0xFC, 0x00, 0x7F, 0xC0},
         {-8, 9}},
        {"negative run is ignored", 8, {{{-5, 0}, {4, 1}}}, {0x0F}, {4}},
        {"odd head, whole middle bytes, tail",
         30,
         {{{3, 1}, {22, 0}, {5, 1}}},
         {0x1F, 0xFF, 0xFF, 0x80},
         {0}},
        {"width 1", 1, {{{1, 1}}, {}, {{1, 0}}}, {0x00, 0x80, 0x80}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> buffer(c.expected.size() + 4, 0);
        TBitmapWriter w(buffer.data(), c.width, static_cast<std::int64_t>(c.expected.size()));
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            for (const auto& run : c.rows[r]) w.PutRun(run.length, run.zeroBits);
            EXPECT_EQ(w.Remaining(), c.remainingBeforeEnd[r]) << c.name << ", row " << r;
            w.EndRow();
        }
        EXPECT_FALSE(w.HasRoom()) << c.name;
        EXPECT_EQ(w.RowIndex(), static_cast<std::int64_t>(c.rows.size())) << c.name;
        buffer.resize(c.expected.size());
        EXPECT_EQ(buffer, c.expected) << c.name;
    }
}

// PutRun answers the pixels the row still misses; CloseByte moves on to the
// end of a partly written byte, within the row, leaving 0-bits.
TEST(BitmapWriter, PutRunAnswersRemainingAndCloseByteEndsTheByte) {
    struct TStep {
        int length;  // a run; below -100 CloseByte instead
        int zeroBits;
        std::int64_t remaining;  // after the step
    };
    constexpr int kClose = -1000;
    struct TCase {
        const char* name;
        int width;
        std::vector<std::vector<TStep>> rows;
        std::vector<std::uint8_t> expected;
    };
    const TCase cases[] = {
        {"answers after each run",
         10,
         {{{3, 0, 7}, {4, 1, 3}, {5, 0, -2}, {-1, 0, -2}}, {{40, 0, 0}}},
         {0xE1, 0xC0, 0xFF, 0xC0}},
        {"closing passes over 0-bits", 16, {{{3, 0, 13}, {kClose, 0, 8}, {2, 1, 6}}}, {0xE0, 0x3F}},
        {"closing at a byte boundary",
         16,
         {{{8, 0, 8}, {kClose, 0, 8}, {kClose, 0, 8}}},
         {0xFF, 0xFF}},
        {"closing stops at the row's end",
         10,
         {{{9, 0, 1}, {kClose, 0, 0}}, {{kClose, 0, 10}}},
         {0xFF, 0x80, 0xFF, 0xC0}},
        {"closing a row with too many pixels",
         10,
         {{{6, 0, 4}, {7, 1, -3}, {kClose, 0, -3}}},
         {0xFC, 0x00}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> buffer(c.expected.size(), 0x55);
        TBitmapWriter w(buffer.data(), c.width, static_cast<std::int64_t>(c.expected.size()));
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            for (const TStep& s : c.rows[r]) {
                if (s.length == kClose) {
                    w.CloseByte();
                    EXPECT_EQ(w.Remaining(), s.remaining) << c.name << ", row " << r;
                } else {
                    EXPECT_EQ(w.PutRun(s.length, s.zeroBits), s.remaining)
                        << c.name << ", row " << r;
                }
            }
            w.EndRow();
            EXPECT_EQ(w.RowIndex(), static_cast<std::int64_t>(r + 1)) << c.name;
        }
        EXPECT_EQ(buffer, c.expected) << c.name;
    }
}

// ReferenceRow copies a row of the output into the writer's own block: a
// white row before the first, the bytes the destination holds for a row,
// the rows handed on to a row sink, and 0 bytes where the output holds none.
TEST(BitmapWriter, ReferenceRowCopiesARowOfTheOutput) {
    using Bytes = std::vector<std::uint8_t>;
    auto copy = [](TBitmapWriter& w, std::int64_t index) {
        const std::uint8_t* row = w.ReferenceRow(index);
        return Bytes(row, row + w.RowSize());
    };
    // Width 10 (2 bytes a row) in rows 3 bytes apart, limit 7: row 2 holds
    // one byte below the limit.
    Bytes buffer(9, 0x55);
    TBitmapWriter w(buffer.data(), 10, 7, 1, 3);
    w.PutRun(3, 0);
    w.PutRun(4, 1);
    w.EndRow();
    EXPECT_EQ(copy(w, -1), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(copy(w, 0), (Bytes{0xE1, 0xC0}));
    EXPECT_EQ(copy(w, 1), (Bytes{0x55, 0x55})) << "the current row, not stored yet";
    EXPECT_EQ(copy(w, 2), (Bytes{0x55, 0x00})) << "cut at the limit";
    EXPECT_EQ(copy(w, 3), (Bytes{0x00, 0x00}));
    EXPECT_EQ(copy(w, std::int64_t{1} << 62), (Bytes{0x00, 0x00}));
    std::uint8_t* row = w.ReferenceRow(0);
    row[0] = static_cast<std::uint8_t>(~row[0]);
    EXPECT_EQ(buffer[0], 0xE1) << "the copy is the writer's own";

    // Rows handed on to a sink that already holds a row of another strip.
    TPageChanges page;
    page.Start(16, 4, 100);
    TBitmapWriter first(page, 16, 1, 1);
    first.EndRow();
    TBitmapWriter second(page, 16, 2, 1);
    second.PutRun(4, 1);
    second.EndRow();
    EXPECT_EQ(copy(second, 0), (Bytes{0x0F, 0xFF}));
    EXPECT_EQ(copy(second, 1), (Bytes{0x00, 0x00}));
    EXPECT_EQ(copy(second, -5), (Bytes{0xFF, 0xFF}));
}

TEST(BitmapWriter, NeverWritesAtOrPastTheLimit) {
    // Width 40 (5 bytes a row), limit 7: the second row is started but only
    // its first two bytes may be written.
    std::vector<std::uint8_t> buffer(12, 0);
    TBitmapWriter w(buffer.data(), 40, 7);
    w.PutRun(40, 0);
    w.EndRow();
    EXPECT_TRUE(w.HasRoom());
    w.PutRun(1 << 30, 0);
    w.EndRow();
    EXPECT_FALSE(w.HasRoom());
    w.EndRow();  // a row past the limit writes nothing at all
    const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0,    0,    0,    0,    0};
    EXPECT_EQ(buffer, expected);

    TBitmapWriter none(buffer.data(), 40, 0);
    EXPECT_FALSE(none.HasRoom());
    none.PutRun(40, 0);
    none.EndRow();
    EXPECT_EQ(buffer, expected);
}

// A run of no pixels between runs of other colours is kept as two changing
// elements at one position for the next row's searches, as decoded; the
// row handed on as changing elements shows the pixels, with no change there.
TEST(BitmapWriter, KeepsZeroLengthRunsForTheNextRowAndHandsOnPixels) {
    struct TCase {
        const char* name;
        std::vector<int> runs;  // white first, alternating
        std::vector<std::int32_t> decoded, pixels;
    };
    const TCase cases[] = {
        {"pair at the start", {0, 0, 4, 4, 8}, {0, 0, 4, 8}, {4, 8}},
        {"pair inside the row", {5, 0, 3, 8}, {5, 5, 8}, {8}},
        {"three at one position flip once", {2, 0, 0, 14}, {2, 2, 2}, {2}},
        {"run of 0 at the row's end", {4, 12, 0}, {4, 16}, {4}},
        {"row without such runs", {0, 3, 13}, {0, 3}, {0, 3}},
    };
    for (const auto& c : cases) {
        TPageChanges page;
        page.Start(16, 2, 100);
        TBitmapWriter w(page, 16, 2, 1);
        int colour = 0;
        for (int run : c.runs) {
            w.PutRun(run, colour);
            colour ^= 1;
        }
        w.EndRow();
        const auto decoded = w.PreviousChanges();
        EXPECT_EQ(std::vector<std::int32_t>(decoded.begin(), decoded.end()), c.decoded) << c.name;
        ASSERT_EQ(page.Rows(), 1) << c.name;
        const TPageChanges::TRow row = page.Row(0);
        EXPECT_EQ(row.first, 1) << c.name;
        EXPECT_EQ(std::vector<std::int32_t>(row.begin, row.end), c.pixels) << c.name;
    }
}

// A row of changing elements as text, one character a pixel ('1' or '0'),
// pixel by pixel, to check the word-wise packing against.
std::string PixelText(int first, const std::vector<std::int32_t>& changes, int pixels) {
    std::string text;
    int bit = first;
    std::size_t next = 0;
    for (int x = 0; x < pixels; ++x) {
        while (next < changes.size() && changes[next] == x) {
            bit ^= 1;
            ++next;
        }
        text += bit ? '1' : '0';
    }
    return text;
}

std::string PackedText(const std::vector<std::uint8_t>& bytes, int bits) {
    std::string text;
    for (int i = 0; i < bits; ++i) text += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return text;
}

TEST(PackChanges, WritesTheRowsPixelsAndZerosAfterThem) {
    struct TCase {
        const char* name;
        int first;
        std::vector<std::int32_t> changes;
        int pixels;
        const char* expected;  // the bytes' bits, padding included
    };
    const TCase cases[] = {
        {"no change, white", 1, {}, 10, "1111111111000000"},
        {"no change, black", 0, {}, 3, "00000000"},
        {"changes at 0 and in the middle", 1, {0, 3, 5}, 8, "00011000"},
        {"two at one position flip nothing", 1, {2, 2, 5}, 8, "11111000"},
        {"three at one position flip once", 0, {2, 2, 2}, 6, "00111100"},
        {"changes at or past the pixels are left out", 1, {4, 6, 6, 9}, 6, "11110000"},
        {"a change at the pixels' end only", 1, {6}, 6, "11111100"},
    };
    for (const auto& c : cases) {
        const std::size_t bytes = std::string(c.expected).size() / 8;
        std::vector<std::uint8_t> out(bytes + 2, 0xA5);
        std::vector<std::uint64_t> words;
        PackChanges(c.first, c.changes.data(), c.changes.data() + c.changes.size(), c.pixels,
                    out.data(), words);
        EXPECT_EQ(PackedText(out, static_cast<int>(bytes * 8)), c.expected) << c.name;
        EXPECT_EQ(out[bytes], 0xA5) << c.name << ": wrote past the row";
    }
}

// Rows across word boundaries, with pairs and runs at one position, against
// the pixel-by-pixel reading, in one room reused from row to row.
TEST(PackChanges, AgreesWithPixelByPixelOnRandomRows) {
    std::mt19937 random(11);
    std::vector<std::uint64_t> words;
    for (int round = 0; round < 400; ++round) {
        const int pixels = 1 + static_cast<int>(random() % 300);
        std::vector<std::int32_t> changes;
        for (int x = static_cast<int>(random() % 4); x <= pixels + 2;) {
            changes.push_back(x);
            x += random() % 3 == 0 ? 0 : 1 + static_cast<int>(random() % 70);
        }
        const int first = static_cast<int>(random() % 2);
        std::vector<std::uint8_t> out((static_cast<std::size_t>(pixels) + 7) / 8, 0x5A);
        PackChanges(first, changes.data(), changes.data() + changes.size(), pixels, out.data(),
                    words);
        std::string expected = PixelText(first, changes, pixels);
        expected.append(out.size() * 8 - expected.size(), '0');
        ASSERT_EQ(PackedText(out, static_cast<int>(out.size() * 8)), expected) << "round " << round;
    }
}

TEST(ScanlineExtractor, ReportsTheEndOfTheBuffer) {
    const std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6};
    // Width 10: two bytes a row, three rows.
    TScanlineExtractor exact(rows.data(), 6, 10);
    std::uint8_t line[2];
    EXPECT_FALSE(exact.ExtractLine(line));
    EXPECT_EQ(line[0], 1);
    EXPECT_FALSE(exact.ExtractLine(line));
    EXPECT_TRUE(exact.ExtractLine(line));
    EXPECT_EQ(line[0], 5);
    EXPECT_EQ(line[1], 6);
    // A buffer that ends inside a row gives what it holds and is then used up.
    TScanlineExtractor partial(rows.data(), 3, 10);
    std::uint8_t second[2] = {9, 9};
    EXPECT_FALSE(partial.ExtractLine(line));
    EXPECT_TRUE(partial.ExtractLine(second));
    EXPECT_EQ(second[0], 3);
    EXPECT_EQ(second[1], 9);
}

}  // namespace
