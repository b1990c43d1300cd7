// Colour tables: growth, loading from a palette, bit depth and the bytes
// written for the file.

#include <gtest/gtest.h>

#include "gif/ColorMap.h"
#include "gif/GIFException.h"
#include "platform/Streams.h"

using namespace fax2gif;

using Bytes = std::vector<std::uint8_t>;

namespace {
// A table without an owner that counts its change notifications.
class CountingMap : public TGIFColorMap {
public:
    // Warnings are dropped, so the only thing this table records is how often TableChanged was
    // called.
    void ReportWarning(int, const std::string&) override {}
    void TableChanged() override { ++changes; }
    int changes = 0;
};

TPalette MakePalette(std::vector<TGIFColor> colors) {
    // The fourth member of each entry is set to 0x55 instead of zero. If loading or writing ever
    // took it for a colour, the byte would turn up in the expected output.
    auto entries = std::make_shared<std::vector<TPaletteEntry>>();
    for (const TGIFColor& c : colors) entries->push_back({c.Red, c.Green, c.Blue, 0x55});
    return entries;
}

Bytes Written(const TGIFColorMap& map) {
    TMemoryStream out;
    map.WriteTable(out);
    return out.Bytes();
}
}  // namespace

TEST(ColorMap, ReserveEntriesRoundsTheCapacity) {
    struct Case {
        // Up to 16 entries give 16, and beyond that the capacity goes up in steps of 32: 33 gives
        // 64 and 200 gives 224. A request of 300 is capped at 256, and asking for 20 when 64 are
        // held does not shrink the table.
        int start, request, capacity;
    } cases[] = {{0, 1, 16},    {0, 16, 16},   {16, 16, 16},  {16, 17, 32},  {0, 33, 64},
                 {0, 200, 224}, {0, 250, 256}, {0, 256, 256}, {0, 300, 256}, {64, 20, 64}};
    for (const Case& c : cases) {
        CountingMap map;
        if (c.start > 0) map.ReserveEntries(c.start);
        map.ReserveEntries(c.request);
        EXPECT_EQ(map.Capacity(), c.capacity) << c.start << " then " << c.request;
    }
}

TEST(ColorMap, ReservingKeepsTheEntries) {
    CountingMap map;
    // Nothing is reserved up front, so the table has to grow while it fills, and the red values
    // read back below must survive each move.
    for (int i = 0; i < 40; ++i) map.Add({static_cast<std::uint8_t>(i), 1, 2});
    EXPECT_EQ(map.Capacity(), 64);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(map[i].Red, i);
}

TEST(ColorMap, BitDepthByCount) {
    struct Case {
        // The depth is the smallest number of bits whose power of two holds the count, and at
        // least 1 once there is an entry: 5 entries need 3 bits, since 4 < 5 <= 8. An empty table
        // has depth 0.
        int count, depth;
    } cases[] = {{0, 0},  {1, 1},  {2, 1},  {3, 2},  {4, 2},  {5, 3},   {8, 3},   {9, 4},
                 {16, 4}, {17, 5}, {33, 6}, {64, 6}, {65, 7}, {128, 7}, {129, 8}, {256, 8}};
    for (const Case& c : cases) {
        CountingMap map;
        // The same black is added each time, so this also relies on Add not merging equal colours.
        for (int i = 0; i < c.count; ++i) map.Add({0, 0, 0});
        EXPECT_EQ(map.BitDepth(), c.depth) << c.count << " entries";
    }
}

TEST(ColorMap, WriteTablePadsWithBlackToAPowerOfTwo) {
    struct Case {
        // Five colours are filled up to eight, giving 15 colour bytes and 9 zeros. A single colour
        // is still written as two entries, while an empty table writes nothing at all.
        std::vector<TGIFColor> colors;
        Bytes expected;
    } cases[] = {
        {{}, {}},
        {{{10, 20, 30}}, {10, 20, 30, 0, 0, 0}},
        {{{0, 0, 0}, {255, 255, 255}}, {0, 0, 0, 255, 255, 255}},
        {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CountingMap map;
        map.LoadFromPalette(MakePalette(c.colors));
        EXPECT_EQ(Written(map), c.expected) << c.colors.size() << " entries";
    }
}

TEST(ColorMap, LoadFromPalette) {
    CountingMap map;
    map.LoadFromPalette(MakePalette({{0, 0, 0}, {255, 255, 255}}));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_FALSE(map.Sorted());
    EXPECT_EQ(map.changes, 1);

    // Reloading replaces the entries; at most 256 are taken.
    std::vector<TGIFColor> many(300);
    // The cast wraps at 256, so entry 255 has red 255 and entry 256 would have red 0 again. The
    // last entry therefore shows that the first 256 were kept.
    for (int i = 0; i < 300; ++i) many[i] = {static_cast<std::uint8_t>(i), 0, 0};
    map.LoadFromPalette(MakePalette(many));
    EXPECT_EQ(map.Count(), 256);
    EXPECT_EQ(map[255].Red, 255);
    EXPECT_EQ(map.changes, 2);

    // A missing palette empties the table without a notification.
    map.LoadFromPalette(TPalette());
    EXPECT_EQ(map.Count(), 0);
    // The capacity falls to 0 as well, so the storage is given up along with the entries.
    EXPECT_EQ(map.Capacity(), 0);
    EXPECT_EQ(map.changes, 2);
    EXPECT_TRUE(Written(map).empty());
}

TEST(ColorMap, A257thColourOverflows) {
    CountingMap map;
    for (int i = 0; i < 256; ++i) map.Add({0, 0, static_cast<std::uint8_t>(i)});
    EXPECT_THROW(map.Add({1, 1, 1}), GIFException);
    // The refused colour must leave the count as it was.
    EXPECT_EQ(map.Count(), 256);
}
