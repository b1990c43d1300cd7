// The directory model: raw entries, tag lookups with their narrowing rules,
// the conversion of "MM" directories, field-type sizes and the owning lists.

#include <gtest/gtest.h>

#include "tiff/TIFFHelp.h"

using namespace fax2gif;

namespace {

// A TIFD from the 12 bytes of a file entry.
std::unique_ptr<TIFD> Entry(std::initializer_list<std::uint8_t> bytes) {
    // Zeroed first, so a list shorter than an entry leaves the rest 0. A list must not be longer
    // than kRawSize.
    std::uint8_t raw[TIFD::kRawSize] = {};
    std::size_t i = 0;
    for (std::uint8_t b : bytes) raw[i++] = b;
    auto entry = std::make_unique<TIFD>();
    entry->SetRaw(raw);
    return entry;
}

TEST(TIFD, SetRawReadsEveryFieldLittleEndian) {
    // The entry is laid out as tag (2 bytes), type (2), count (4) and value field (4). Bytes 01 01
    // make tag 257, and 78 56 34 12 make 0x12345678, while RawValue keeps the four bytes in file
    // order.
    auto e = Entry({0x01, 0x01, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(e->Tag, 257);
    EXPECT_EQ(e->FieldType, 4);
    EXPECT_EQ(e->ValueCount, 2u);
    EXPECT_EQ(e->ValueOffset, 0x12345678u);
    EXPECT_EQ(e->RawValue, (std::array<std::uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
}

TEST(TypeSize, CoversTheTiffTypesAndNothingElse) {
    // Indexed by the type number. Type 0 is no TIFF type and has size 0, as do numbers past 12;
    // the 8-byte types are 5, 10 and 12.
    const std::uint32_t expected[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    for (std::uint16_t t = 0; t < 13; ++t) EXPECT_EQ(TypeSize(t), expected[t]) << "type " << t;
    EXPECT_EQ(TypeSize(13), 0u);
    EXPECT_EQ(TypeSize(0xFFFF), 0u);
}

// The initializer_list does not own its bytes. They live as long as the case object they are
// written into, so cases must be braced in place and not copied out of the test.
struct NarrowCase {
    const char* name;
    std::initializer_list<std::uint8_t> raw;
    std::uint32_t value;
};

// "II" entries: a single BYTE keeps 8 bits, a single SHORT or SSHORT 16 bits
// without sign; everything else, entries of no values too, is the whole field.
TEST(TIFDList, ValueOfNarrowsSingleValuesByType) {
    // The junk bytes show which part of the field is used: 03 00 EE FF is 0xFFEE0003 as a whole
    // but 3 as a single SHORT. With a count of 0 the same bytes come back whole.
    const NarrowCase cases[] = {
        {"BYTE", {0x10, 0x00, 0x01, 0x00, 1, 0, 0, 0, 0x05, 0xAA, 0xBB, 0xCC}, 0x05},
        {"SHORT with junk", {0x10, 0x00, 0x03, 0x00, 1, 0, 0, 0, 0x03, 0x00, 0xEE, 0xFF}, 3},
        {"SSHORT -1", {0x10, 0x00, 0x08, 0x00, 1, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x00}, 65535},
        {"SBYTE whole", {0x10, 0x00, 0x06, 0x00, 1, 0, 0, 0, 0xFF, 0x01, 0x02, 0x03}, 0x030201FF},
        {"two SHORTs whole",
         {0x10, 0x00, 0x03, 0x00, 2, 0, 0, 0, 0x01, 0x00, 0x02, 0x00},
         0x00020001},
        {"LONG", {0x10, 0x00, 0x04, 0x00, 1, 0, 0, 0, 0x00, 0x01, 0x00, 0x80}, 0x80000100},
        {"no BYTE", {0x10, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0x05, 0xAA, 0xBB, 0xCC}, 0xCCBBAA05},
        {"no SHORT", {0x10, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0x03, 0x00, 0xEE, 0xFF}, 0xFFEE0003},
    };
    for (const auto& c : cases) {
        // A new list for each case, because all cases share tag 0x10 and a lookup stops at the
        // first match.
        TIFDList list;
        list.Add(Entry(c.raw));
        // The default 7 is none of the expected values, so a tag that was not found cannot pass.
        EXPECT_EQ(list.ValueOf(0x10, 7), c.value) << c.name;
    }
}

TEST(TIFDList, LookupsFindTheFirstEntryOrTheDefault) {
    TIFDList list;
    // Both entries have tag 0x0103 (259) but differ in count and value: 1 and 4 here, 2 and 3 in
    // the next. The lookups below must therefore answer from the first.
    EXPECT_EQ(list.Add(Entry({0x03, 0x01, 0x03, 0x00, 1, 0, 0, 0, 0x04, 0x00, 0, 0})), 0);
    EXPECT_EQ(list.Add(Entry({0x03, 0x01, 0x03, 0x00, 2, 0, 0, 0, 0x03, 0x00, 0, 0})), 1);
    // A null entry is refused with -1 and leaves the count at 2.
    EXPECT_EQ(list.Add(nullptr), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOfTag(259), 0);
    EXPECT_EQ(list.ValueOf(259, 0), 4u);
    EXPECT_EQ(list.CountOf(259, 9), 1u);
    EXPECT_EQ(list.IndexOfTag(260), -1);
    EXPECT_EQ(list.ValueOf(260, 77), 77u);
    EXPECT_EQ(list.CountOf(260, 9), 9u);
    // Indexes on either side of the range give null rather than an exception.
    EXPECT_EQ(list.Items(-1), nullptr);
    EXPECT_EQ(list.Items(2), nullptr);
    ASSERT_NE(list.Items(1), nullptr);
    EXPECT_EQ(list.Items(1)->ValueCount, 2u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// "MM" entries as they stand in the file, converted by SwapByteOrder.
TEST(TIFDList, SwapByteOrderConvertsBigEndianEntries) {
    TIFDList list;
    // A SHORT stands in the first two bytes of the field. Reversing all four bytes would give
    // 0x00030000, so the conversion has to follow the type and count.
    list.Add(Entry({0x01, 0x03, 0x00, 0x03, 0, 0, 0, 1, 0x00, 0x03, 0x00, 0x00}));  // SHORT 3
    list.Add(Entry({0x01, 0x00, 0x00, 0x04, 0, 0, 0, 1, 0x00, 0x00, 0x01, 0x00}));  // LONG 256
    // Single bytes have no order to change; reversing the field would turn 5 into 0x05000000.
    list.Add(Entry({0x01, 0x02, 0x00, 0x01, 0, 0, 0, 1, 0x05, 0x00, 0x00, 0x00}));  // BYTE 5
    // Eight bytes do not fit the field, so it holds an offset, converted as one 32-bit number:
    // 0x0000012C is 300.
    list.Add(Entry({0x01, 0x1A, 0x00, 0x05, 0, 0, 0, 1, 0x00, 0x00, 0x01, 0x2C}));  // RATIONAL @300
    list.Add(Entry({0x01, 0x31, 0x00, 0x02, 0, 0, 0, 3, 'a', 'b', 0x00, 0x00}));    // "ab"
    list.SwapByteOrder();
    EXPECT_EQ(list.Items(0)->Tag, 0x0103);
    EXPECT_EQ(list.Items(0)->FieldType, 3);
    EXPECT_EQ(list.Items(0)->ValueCount, 1u);
    EXPECT_EQ(list.ValueOf(0x0103, 0), 3u);
    // ValueOf narrows a single SHORT by itself and would hide leftover upper bits, so the stored
    // field is checked directly.
    EXPECT_EQ(list.Items(0)->ValueOffset, 3u) << "upper 16 bits cleared";
    EXPECT_EQ(list.ValueOf(0x0100, 0), 256u);
    EXPECT_EQ(list.ValueOf(0x0102, 0), 5u);
    EXPECT_EQ(list.ValueOf(0x011A, 0), 300u);
    // Read little-endian, 'a' (0x61) is the lowest byte and 'b' (0x62) the next.
    EXPECT_EQ(list.Items(4)->ValueOffset, 0x00006261u) << "short text stays in place";
    EXPECT_EQ(list.Items(4)->RawValue, (std::array<std::uint8_t, 4>{'a', 'b', 0, 0}));
}

TEST(ValueAndStripLists, HoldTheirItemsInOrder) {
    TValueList values;
    values.Add(10);
    values.Add(20);
    ASSERT_EQ(values.Count(), 2);
    EXPECT_EQ(values.Items(0)->Value, 10u);
    EXPECT_EQ(values.Items(1)->Value, 20u);
    EXPECT_EQ(values.Items(2), nullptr);
    EXPECT_EQ(values.Items(-1), nullptr);
    values.Clear();
    EXPECT_EQ(values.Count(), 0);

    // One image shared by all the strips below; each strip is given a start, a length and its
    // rows.
    auto image =
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    TStripList strips;
    EXPECT_EQ(strips.Add(TStripItem(image, 1, 3, 8)), 0);
    // From index 3 just two of the five bytes remain, 4 and 5, so the size is 2 and Data()[1] is
    // 5.
    EXPECT_EQ(strips.Add(TStripItem(image, 3, 100, 8)), 1);  // cut at the end of the image
    EXPECT_EQ(strips.Add(TStripItem(image, 5, 1, 8)), 2);    // at the end: empty
    // The start lies inside the image, yet a length of 0 gives null data just like the strip at
    // the end.
    EXPECT_EQ(strips.Add(TStripItem(image, 2, 0, 8)), 3);
    ASSERT_EQ(strips.Count(), 4);
    EXPECT_EQ(strips.Items(0)->Size(), 3u);
    EXPECT_EQ(strips.Items(0)->Data()[0], 2);
    EXPECT_EQ(strips.Items(0)->Rows(), 8u);
    EXPECT_EQ(strips.Items(1)->Size(), 2u);
    EXPECT_EQ(strips.Items(1)->Data()[1], 5);
    EXPECT_EQ(strips.Items(2)->Size(), 0u);
    EXPECT_EQ(strips.Items(2)->Data(), nullptr);
    EXPECT_EQ(strips.Items(3)->Data(), nullptr);
    EXPECT_EQ(strips.Items(4), nullptr);
    strips.Clear();
    EXPECT_EQ(strips.Count(), 0);
}

}  // namespace
