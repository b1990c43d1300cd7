// The LZW image data: exact bytes of tiny frames, the code width schedule,
// bad pixel values, interlaced row order, the hash table at its limits, and
// the fast string table against the hash table on many inputs.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "gif/GIFException.h"
#include "gif/HashTable.h"
#include "gif/LZWEncoder.h"
#include "support/Differences.h"
#include "support/GIFFixtures.h"

using namespace fax2gif;

using giffixtures::EncodePixels;
using Bytes = std::vector<std::uint8_t>;

namespace {
constexpr TLZWStringTable kTables[] = {TLZWStringTable::HashTable, TLZWStringTable::BitRunTable};

std::string Name(TLZWStringTable table) {
    return table == TLZWStringTable::HashTable ? "hash table" : "two-value run table";
}

// Reads LZW codes least significant bit first out of the data sub-blocks of
// encoded image data.
class CodeReader {
public:
    explicit CodeReader(const Bytes& data) {
        std::size_t pos = 1;  // after the minimum code size
        while (pos < data.size() && data[pos] != 0) {
            std::size_t n = data[pos];
            bytes_.insert(bytes_.end(), data.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                          data.begin() + static_cast<std::ptrdiff_t>(pos + 1 + n));
            pos += n + 1;
        }
        terminated_ = pos + 1 == data.size();
    }
    bool Terminated() const { return terminated_; }
    bool AtEnd() const { return bit_ >= bytes_.size() * 8; }
    int Read(int width) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit_) {
            if (bit_ / 8 < bytes_.size() && (bytes_[bit_ / 8] >> (bit_ % 8)) & 1) code |= 1 << i;
        }
        return code;
    }

private:
    Bytes bytes_;
    std::size_t bit_ = 0;
    bool terminated_ = false;
};
}  // namespace

TEST(LZWImageData, TinyFramesGiveTheirExactBytes) {
    struct Case {
        const char* what;
        Bytes pixels;
        int width, height;
        Bytes expected;
    } cases[] = {
        {"4x1 black black black white", {0, 0, 0, 1}, 4, 1, {0x02, 0x02, 0x84, 0x53, 0x00}},
        {"4x1 all white", {1, 1, 1, 1}, 4, 1, {0x02, 0x02, 0x8C, 0x53, 0x00}},
        {"1x1 black", {0}, 1, 1, {0x02, 0x02, 0x44, 0x01, 0x00}},
        {"1x1 white", {1}, 1, 1, {0x02, 0x02, 0x4C, 0x01, 0x00}},
        {"no pixels", {}, 0, 0, {0x02, 0x01, 0x05, 0x00}},
        {"width 0 with pixels", {0}, 0, 1, {0x02, 0x01, 0x05, 0x00}},
    };
    for (const Case& c : cases)
        for (TLZWStringTable table : kTables)
            EXPECT_EQ(EncodePixels(c.pixels, c.width, c.height, 1, 2, table), c.expected)
                << c.what << ", " << Name(table);
}

TEST(LZWImageData, CodeWidthsGrowAfterEveryClearUpTo12Bits) {
    // Random pixels make short strings, so several table generations fill up.
    std::mt19937 random(7);
    Bytes pixels(400000);
    for (auto& p : pixels) p = random() & 1;
    for (TLZWStringTable table : kTables) {
        Bytes data = EncodePixels(pixels, 1000, 400, 1, 2, table);
        ASSERT_EQ(data[0], 2);
        CodeReader reader(data);
        ASSERT_TRUE(reader.Terminated());
        ASSERT_EQ(reader.Read(3), 4) << "the stream starts with a clear code";
        // After a clear: 3 codes of 3 bits, 8 of 4, 16 of 5 ... 2047 of 12.
        std::vector<int> widths;
        widths.insert(widths.end(), 3, 3);
        for (int w = 4; w <= 11; ++w) widths.insert(widths.end(), std::size_t{1} << (w - 1), w);
        widths.insert(widths.end(), 2047, 12);
        ASSERT_EQ(widths.size(), 4090u);  // codes 6..4094 assigned, one more before the clear

        int generations = 0;
        bool ended = false;
        while (!ended) {
            for (std::size_t k = 0; k < widths.size() && !ended; ++k) {
                int code = reader.Read(widths[k]);
                if (code == 5) {
                    ended = true;
                    break;
                }
                ASSERT_NE(code, 4) << "early clear in generation " << generations << ", code " << k;
                // A code names a pixel or a string the decoder knows by now
                // (or is about to know: the code k - 1 codes after 6).
                ASSERT_LT(code, k == 0 ? 2 : static_cast<int>(6 + k))
                    << Name(table) << ", code " << k;
            }
            if (ended) break;
            ASSERT_EQ(reader.Read(12), 4) << "clear code at 12 bits after 4090 codes";
            ++generations;
        }
        EXPECT_GE(generations, 3) << Name(table);
    }
}

TEST(LZWImageData, PixelOutsideTheColourTableIsRefused) {
    struct Case {
        const char* what;
        int bits, colors;
        Bytes pixels;
        bool refused;
    } cases[] = {
        {"3 colours take 2", 2, 3, {0, 1, 2, 2, 1}, false},
        {"3 colours refuse 3 though 2 bits hold it", 2, 3, {0, 1, 2, 3}, true},
        {"1 colour takes 0", 1, 1, {0, 0, 0}, false},
        {"1 colour refuses 1", 1, 1, {0, 1}, true},
        {"no colours at all: 0 only", 0, 1, {0, 0}, false},
        {"no colours at all: 1 refused", 0, 1, {1}, true},
        {"first pixel refused", 1, 2, {2, 0, 0}, true},
    };
    for (const Case& c : cases) {
        for (TLZWStringTable table : kTables) {
            auto width = static_cast<int>(c.pixels.size());
            if (!c.refused) {
                Bytes data = EncodePixels(c.pixels, width, 1, c.bits, c.colors, table);
                EXPECT_EQ(data[0], 2) << c.what << ": minimum code size is at least 2";
                continue;
            }
            try {
                EncodePixels(c.pixels, width, 1, c.bits, c.colors, table);
                ADD_FAILURE() << c.what << ": no exception, " << Name(table);
            } catch (const GIFException& e) {
                EXPECT_EQ(e.Message(), "Color not in color table") << c.what;
            }
        }
    }
}

TEST(LZWImageData, CodeSizeMustHoldEveryColour) {
    // A pixel value at or above the clear code would be read as a control code.
    struct Case {
        int bits, colors;
    } cases[] = {{1, 5}, {2, 5}, {3, 9}, {8, 257}, {9, 2}, {-1, 2}, {1, 0}};
    Bytes pixels = {0, 1};
    for (const Case& c : cases)
        for (TLZWStringTable table : kTables)
            EXPECT_THROW(EncodePixels(pixels, 2, 1, c.bits, c.colors, table), GIFException)
                << c.bits << " bits, " << c.colors << " colours";
    EXPECT_EQ(EncodePixels(pixels, 2, 1, 1, 4, TLZWStringTable::BitRunTable)[0], 2);
}

TEST(LZWImageData, RefusalLeavesTheCompletedBytesWithoutTerminator) {
    // Codes 4, 0, 6 (9 bits) precede the bad pixel: one whole byte and the
    // partly filled sub-block that holds it, no terminator.
    for (TLZWStringTable table : kTables) {
        giffixtures::TShortStream out(1 << 20);
        TLZWEncoder encoder(table);
        Bytes pixels = {0, 0, 0, 1, 3};
        EXPECT_THROW(encoder.Encode(out, 2, 5, 1, false, pixels.data(), 3), GIFException);
        EXPECT_EQ(out.Bytes(), (Bytes{0x02, 0x01, 0x84})) << Name(table);
    }
}

// The string tables are kept from one frame to the next. A frame cut off
// by a full stream leaves its table full of strings; the next frame on the
// same thread writes the bytes it writes first.
TEST(LZWImageData, FrameAfterAnAbortedOneWritesItsOwnBytes) {
    const int width = 300, height = 40;
    const Bytes pixels = giffixtures::FaxLikePixels(width, height, 11);
    for (TLZWStringTable table : kTables) {
        const Bytes first = EncodePixels(pixels, width, height, 1, 2, table);
        ASSERT_GT(first.size(), 200u);
        giffixtures::TShortStream out(static_cast<std::int64_t>(first.size()) - 100);
        EXPECT_THROW(giffixtures::EncodePixelsInto(out, pixels, width, height, 1, 2, table),
                     EWriteError)
            << Name(table);
        EXPECT_EQ(EncodePixels(pixels, width, height, 1, 2, table), first) << Name(table);
    }
}

TEST(LZWImageData, InterlacedFramesFeedRowsInPassOrder) {
    // Interlaced encoding equals plain encoding of the rows in pass order.
    struct Case {
        int height;
        std::vector<int> order;
    } cases[] = {
        {1, {0}},
        {2, {0, 1}},
        {3, {0, 2, 1}},
        {5, {0, 4, 2, 1, 3}},
        {20, {0, 8, 16, 4, 12, 2, 6, 10, 14, 18, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
    };
    const int width = 7;
    std::mt19937 random(3);
    for (const Case& c : cases) {
        Bytes pixels(static_cast<std::size_t>(width) * c.height);
        for (auto& p : pixels) p = random() % 4;
        Bytes reordered;
        for (int row : c.order)
            reordered.insert(reordered.end(), pixels.begin() + row * width,
                             pixels.begin() + (row + 1) * width);
        for (TLZWStringTable table : kTables)
            EXPECT_EQ(EncodePixels(pixels, width, c.height, 2, 4, table, true),
                      EncodePixels(reordered, width, c.height, 2, 4, TLZWStringTable::HashTable))
                << "height " << c.height << ", " << Name(table);
    }
}

// Frames of two colours, which the fast table takes from packed rows.
TEST(LZWImageData, FastTableWritesTheBytesOfTheHashTable) {
    struct Case {
        std::string what;
        int width, height, bits, colors;
        Bytes pixels;
    };
    std::vector<Case> cases;
    std::mt19937 random(11);
    auto randomPixels = [&](std::size_t n, int colors) {
        Bytes p(n);
        for (auto& v : p) v = static_cast<std::uint8_t>(random() % colors);
        return p;
    };
    cases.push_back({"random", 333, 301, 1, 2, randomPixels(333 * 301, 2)});
    {
        // Runs of random lengths, short and very long.
        Bytes p;
        while (p.size() < 3000000) {
            std::size_t len = 1 + random() % (random() % 5 == 0 ? 20000 : 40);
            p.insert(p.end(), len, static_cast<std::uint8_t>(random() % 2));
        }
        p.resize(3000000);
        cases.push_back({"runs", 1500, 2000, 1, 2, p});
    }
    // A blank page spans several generations of ever longer white runs.
    cases.push_back({"all white", 1728, 12000, 1, 2, Bytes(1728 * 12000, 1)});
    cases.push_back({"all black", 4000, 1, 1, 2, Bytes(4000, 0)});
    cases.push_back({"fax-like", 1728, 2200, 1, 2, giffixtures::FaxLikePixels(1728, 2200, 5)});
    {
        Bytes p(640 * 480);
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = ((i % 640) / 8 + (i / 640) / 8) % 2;
        cases.push_back({"checkerboard of 8x8", 640, 480, 1, 2, p});
        for (std::size_t i = 0; i < p.size(); ++i) p[i] = (i % 640 + i / 640) % 2;
        cases.push_back({"checkerboard of pixels", 640, 480, 1, 2, p});
    }
    {
        // Run lengths that step across the longest runs the table holds.
        Bytes p;
        for (int len = 1; len < 3000; ++len) {
            p.insert(p.end(), static_cast<std::size_t>(len), 1);
            p.insert(p.end(), static_cast<std::size_t>(len % 5 + 1), 0);
        }
        cases.push_back({"growing runs", static_cast<int>(p.size()), 1, 1, 2, p});
    }
    {
        // A blank stretch grows the longest white run past 4000 within one
        // generation; runs just shorter and longer than it follow.
        Bytes p(8120000, 1);
        for (int len = 4001; len <= 4040; ++len) {
            p.insert(p.end(), static_cast<std::size_t>(len), 1);
            p.push_back(0);
        }
        cases.push_back({"runs near the longest", static_cast<int>(p.size()), 1, 1, 2, p});
    }
    for (const Case& c : cases) {
        Bytes plain =
            EncodePixels(c.pixels, c.width, c.height, c.bits, c.colors, TLZWStringTable::HashTable);
        Bytes fast = EncodePixels(c.pixels, c.width, c.height, c.bits, c.colors,
                                  TLZWStringTable::BitRunTable);
        EXPECT_TRUE(testsupport::SameBytes(fast, plain)) << c.what;
    }
}

TEST(LZWImageData, PackedRowsGiveTheBytesOfIndexBytes) {
    // Rows of 1-bit pixels, read straight from the packed bits or from the
    // rows' changing elements: runs cross word and row boundaries, bits
    // after the last pixel of a row are junk.
    struct Case {
        std::string what;
        int width, height;
        std::function<int(int, int)> pixel;
    };
    std::mt19937 random(21);
    auto noise = std::make_shared<std::vector<int>>(1 << 20);
    for (int& v : *noise) v = random() % 7 == 0;
    auto runs = std::make_shared<std::vector<int>>();
    while (runs->size() < 3000000) runs->insert(runs->end(), 1 + random() % 5000, random() % 2);
    std::vector<Case> cases = {
        {"1x1 black", 1, 1, [](int, int) { return 0; }},
        {"1x1 white", 1, 1, [](int, int) { return 1; }},
        {"blank, runs across rows", 1728, 3000, [](int, int) { return 1; }},
        {"black", 61, 1000, [](int, int) { return 0; }},
        {"noise", 333, 777, [=](int x, int y) { return (*noise)[(y * 333 + x) % noise->size()]; }},
        {"long runs", 1500, 2000, [=](int x, int y) { return (*runs)[y * 1500 + x]; }},
        {"columns", 130, 400, [](int x, int) { return x % 64 < 63; }},
        {"wide rows", 65535, 3, [](int x, int y) { return (x / 5000 + y) % 2; }},
        // More changes in a row than one batch of runs holds.
        {"a change at every pixel", 2500, 3, [](int x, int y) { return (x + y) % 2; }},
    };
    for (int width = 1; width <= 72; ++width)
        cases.push_back({"width " + std::to_string(width), width, 13,
                         [=](int x, int y) { return (*noise)[y * 97 + x]; }});
    // Pixel streams laid out in rows of 4000: white runs that grow past the
    // longest string of their generation, and blank stretches long enough
    // to fill generations with white strings alone.
    auto stream = [&](const std::string& what, std::shared_ptr<std::vector<int>> p) {
        const int height = static_cast<int>((p->size() + 3999) / 4000);
        p->resize(static_cast<std::size_t>(height) * 4000, 1);
        cases.push_back({what, 4000, height, [=](int x, int y) { return (*p)[y * 4000 + x]; }});
    };
    auto growing = std::make_shared<std::vector<int>>();
    for (int len = 1; len < 3000; ++len) {
        growing->insert(growing->end(), static_cast<std::size_t>(len), 1);
        growing->insert(growing->end(), static_cast<std::size_t>(len % 5 + 1), 0);
    }
    stream("growing runs", growing);
    auto longest = std::make_shared<std::vector<int>>(8120000, 1);
    for (int len = 4001; len <= 4040; ++len) {
        longest->insert(longest->end(), static_cast<std::size_t>(len), 1);
        longest->push_back(0);
    }
    stream("runs near the longest", longest);
    for (const Case& c : cases) {
        const std::size_t stride = ((c.width + 7) / 8 + 7) / 8 * 8 + 8;
        std::vector<std::uint8_t> packed(stride * c.height);
        for (auto& b : packed) b = static_cast<std::uint8_t>(random());
        Bytes pixels(static_cast<std::size_t>(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int v = c.pixel(x, y);
                pixels[static_cast<std::size_t>(y) * c.width + x] = static_cast<std::uint8_t>(v);
                std::uint8_t& b = packed[y * stride + x / 8];
                const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
                b = v ? (b | mask) : (b & ~mask);
            }
        const TPackedRows rows{packed.data(), static_cast<std::ptrdiff_t>(stride), stride};
        Bytes reference = EncodePixels(pixels, c.width, c.height, 1, 2, TLZWStringTable::HashTable);
        for (TLZWStringTable table : kTables) {
            TMemoryStream out;
            TLZWEncoder(table).Encode(out, 1, c.width, c.height, rows, 2);
            EXPECT_TRUE(testsupport::SameBytes(out.Bytes(), reference))
                << c.what << ", " << Name(table);
        }
        // The same rows held as their changing elements.
        auto bitmap = giffixtures::MakeBitmap(c.width, c.height, [&](int x, int y) {
            return pixels[static_cast<std::size_t>(y) * c.width + x] != 0;
        });
        for (bool startBlack : {false, true}) {
            const TPageChanges changes = giffixtures::RowsOf(*bitmap, startBlack);
            for (TLZWStringTable table : kTables) {
                TMemoryStream out;
                TLZWEncoder(table).Encode(out, 1, changes, 2);
                EXPECT_TRUE(testsupport::SameBytes(out.Bytes(), reference))
                    << c.what << ", row changes, " << Name(table) << (startBlack ? ", black" : "");
            }
        }
    }
}

namespace {
// After how many pixels of a frame of 0 and 1 the code width changes: it
// grows, or returns to the start at a clear code. Found by a plain LZW
// string table of its own, only to choose frame lengths.
std::vector<std::size_t> WidthChanges(const Bytes& pixels) {
    std::map<int, int> strings;  // (code * 2 + pixel) -> code
    std::vector<std::size_t> at;
    int match = pixels[0], next = 6, limit = 7;
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const int key = match * 2 + pixels[i];
        if (const auto found = strings.find(key); found != strings.end()) {
            match = found->second;
            continue;
        }
        if (next > limit && limit < 4095) {
            limit = 2 * limit + 1;
            at.push_back(i);
        }
        if (next >= 4095) {
            strings.clear();
            next = 6;
            limit = 7;
            at.push_back(i);
        } else {
            strings[key] = next++;
        }
        match = pixels[i];
    }
    return at;
}
}  // namespace

TEST(LZWImageData, FramesEndingAtEveryWidthChangeAndClear) {
    // The last code and the end code of frames that stop a few pixels
    // before or after each point where the width grows or a clear code
    // goes out: the fast table, from packed rows and from row changes,
    // writes the hash table's bytes.
    struct Case {
        const char* what;
        std::function<std::uint8_t(std::mt19937&)> next;  // the pixels in turn
        std::size_t count;
    };
    const Case cases[] = {
        {"random", [](std::mt19937& r) { return static_cast<std::uint8_t>(r() & 1); }, 90000},
        {"short runs",
         [run = std::uint64_t{0}, value = std::uint8_t{0}](std::mt19937& r) mutable {
             if (run == 0) {
                 run = 1 + r() % 12;
                 value ^= 1;
             }
             --run;
             return value;
         },
         400000},
    };
    std::mt19937 random(31);
    for (const Case& c : cases) {
        Bytes pixels(c.count);
        for (auto& p : pixels) p = c.next(random);
        const std::vector<std::size_t> changes = WidthChanges(pixels);
        ASSERT_GE(changes.size(), 20u) << c.what << ": two generations at least";
        for (std::size_t at : changes) {
            for (std::size_t length = at - 2; length <= at + 2 && length <= pixels.size();
                 ++length) {
                const Bytes frame(pixels.begin(),
                                  pixels.begin() + static_cast<std::ptrdiff_t>(length));
                const int width = static_cast<int>(length);
                const Bytes reference =
                    EncodePixels(frame, width, 1, 1, 2, TLZWStringTable::HashTable);
                EXPECT_TRUE(testsupport::SameBytes(
                    EncodePixels(frame, width, 1, 1, 2, TLZWStringTable::BitRunTable), reference))
                    << c.what << ", " << length << " pixels, packed rows";
                auto bitmap =
                    giffixtures::MakeBitmap(width, 1, [&](int x, int) { return frame[x] != 0; });
                TMemoryStream out;
                TLZWEncoder().Encode(out, 1, giffixtures::RowsOf(*bitmap), 2);
                EXPECT_TRUE(testsupport::SameBytes(out.Bytes(), reference))
                    << c.what << ", " << length << " pixels, row changes";
            }
        }
    }
}

// Every run from a source, asked for in batches of `batch`, each batch in
// room of exactly that size (the sanitizer build sees a write past it).
template <class Runs>
std::vector<std::uint64_t> AllRuns(Runs runs, std::size_t batch) {
    std::vector<std::uint64_t> got;
    for (;;) {
        std::vector<std::uint64_t> lengths(batch);
        const std::size_t n = runs.Fill(lengths.data(), batch);
        if (n == 0) break;
        EXPECT_LE(n, batch);
        got.insert(got.end(), lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return got;
}

TEST(PixelRuns, RunLengthsMatchAPixelByPixelCount) {
    // Packed rows and the rows' changing elements give the length of every
    // run across words and rows, in batches of every size up to more than a
    // row's runs, so that batches end exactly at their room anywhere in a
    // row or at the last run. Packed rows leave the junk after each row's
    // last pixel out. Width 0 stands for 128 pixels alternating, 64 changes
    // a word.
    std::mt19937 random(8);
    for (int width : {1, 3, 8, 61, 64, 65, 127, 128, 200, 0}) {
        const bool alternating = width == 0;
        if (alternating) width = 128;
        const int height = 5;
        const std::size_t stride = ((width + 7) / 8 + 7) / 8 * 8;
        std::vector<std::uint8_t> packed(stride * height);
        for (auto& b : packed)
            b = alternating ? 0x55 : random() % 3 == 0 ? static_cast<std::uint8_t>(random()) : 0xFF;
        Bytes pixels(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[y * width + x] = (packed[y * stride + x / 8] >> (7 - x % 8)) & 1;
        std::vector<std::uint64_t> expectedLengths;
        for (std::size_t i = 1, start = 0; i <= pixels.size(); ++i)
            if (i == pixels.size() || pixels[i] != pixels[i - 1]) {
                expectedLengths.push_back(i - start);
                start = i;
            }
        // From each source's least batch on.
        const auto batches = [](std::size_t least) {
            std::vector<std::size_t> sizes{1000};
            for (std::size_t b = least; b < least + 70; ++b) sizes.push_back(b);
            return sizes;
        };
        for (std::size_t readable : {stride, (static_cast<std::size_t>(width) + 7) / 8}) {
            const TPackedRows rows{packed.data(), static_cast<std::ptrdiff_t>(stride), readable};
            for (std::size_t batch : batches(TBitRuns::kMinBatch)) {
                TBitRuns runs(rows, width, height);
                ASSERT_EQ(runs.First(), pixels[0]);
                ASSERT_EQ(AllRuns(runs, batch), expectedLengths)
                    << "width " << width << ", batch " << batch << ", readable " << readable;
            }
        }
        auto bitmap = giffixtures::MakeBitmap(
            width, height, [&](int x, int y) { return pixels[y * width + x] != 0; });
        for (bool startBlack : {false, true}) {
            const TPageChanges page = giffixtures::RowsOf(*bitmap, startBlack);
            for (std::size_t batch : batches(TRowRuns::kMinBatch)) {
                TRowRuns runs(page);
                ASSERT_EQ(runs.First(), pixels[0]);
                ASSERT_EQ(AllRuns(runs, batch), expectedLengths)
                    << "width " << width << ", batch " << batch << ", row changes";
            }
        }
    }
}

TEST(HashTable, HoldsMoreStringsThanTheDoublingSequenceReaches) {
    // Doubling modulo 8009 from slot 1 visits only 4004 slots. Keys that all
    // start in that cycle fill it up, and one generation holds 4089 strings.
    std::set<int> cycle;
    for (int s = 1; cycle.insert(s).second; s = THashTable::NextSlot(s)) {
    }
    ASSERT_EQ(cycle.size(), 4004u);
    std::vector<int> inCycle, outside;
    for (int key = 0; key <= 4094 * 256 + 255 && (inCycle.size() < 4089 || outside.size() < 500);
         key += 3) {
        (cycle.count(THashTable::SlotOf(key)) ? inCycle : outside).push_back(key);
    }
    inCycle.resize(4089);

    THashTable table;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < inCycle.size(); ++i) {
            ASSERT_EQ(table.Find(inCycle[i]), THashTable::kNotFound);
            table.Store(inCycle[i], static_cast<int>(6 + i));
        }
        for (std::size_t i = 0; i < inCycle.size(); ++i)
            ASSERT_EQ(table.Find(inCycle[i]), static_cast<int>(6 + i)) << "key " << inCycle[i];
        // Keys never stored are absent, wherever their probes start.
        for (int key : outside) ASSERT_EQ(table.Find(key), THashTable::kNotFound);
        for (int key : {1, 2, 4, 8, 1 << 19}) EXPECT_EQ(table.Find(key), THashTable::kNotFound);
        table.Reset();
        EXPECT_EQ(table.Find(inCycle[0]), THashTable::kNotFound);
    }
}

TEST(HashTable, KeysOfSlotZeroAndTheLastSlot) {
    // Slot 0 leads into the cycle of the last slot and never comes back.
    std::vector<int> zeroKeys;
    for (int key = 0; key < (1 << 20) && zeroKeys.size() < 5000; ++key)
        if (THashTable::SlotOf(key) == 0 || THashTable::SlotOf(key) == 8008)
            zeroKeys.push_back(key);
    ASSERT_GT(zeroKeys.size(), 100u);
    zeroKeys.resize(std::min<std::size_t>(zeroKeys.size(), 4089));
    THashTable table;
    for (std::size_t i = 0; i < zeroKeys.size(); ++i) table.Store(zeroKeys[i], static_cast<int>(i));
    for (std::size_t i = 0; i < zeroKeys.size(); ++i)
        ASSERT_EQ(table.Find(zeroKeys[i]), static_cast<int>(i));
}

// The strings of a chain and of its branches, as codes in brackets.
std::string ChainText(const TBitRunTable& table, std::uint32_t chain) {
    std::string text = "(";
    for (std::uint32_t i = 0; i < table.Slots()[chain].Size(); ++i) {
        const std::uint32_t at = chain + 1 + i;
        text += std::to_string(table.Codes()[at]);
        if (table.Slots()[at].Link() != 0) text += ChainText(table, table.Slots()[at].Link());
        text += " ";
    }
    return text + ")";
}

std::string TableText(const TBitRunTable& table) {
    return ChainText(table, table.RunChain(0)) + ChainText(table, table.RunChain(1));
}

// The encoder clears the table before it holds 4096 strings, so its blocks
// never run out. A table filled past that without a clear, by one chain that
// keeps growing or by branches of branches, refuses the string that would
// not fit instead of writing past its blocks.
TEST(BitRunTable, StringsPastWhatTheBlocksHoldAreRefused) {
    const std::function<void(TBitRunTable&, int)> growers[] = {
        [](TBitRunTable& table, int code) { table.Store(table.RunChain(0), 0, code); },
        [](TBitRunTable& table, int code) {
            // A new branch of the run chain's first string each time.
            table.Store(0, table.RunChain(1) + 1, code);
        }};
    for (const auto& grow : growers) {
        TBitRunTable table;
        int stored = 0;
        try {
            for (; stored < 1 << 20; ++stored) grow(table, 258 + stored % 3800);
            ADD_FAILURE() << "no refusal after " << stored << " strings";
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), GIFText::StringTableFull);
            EXPECT_GE(stored, TBitRunTable::kCodes - 258);
        }
        // Reset makes it as good as new: the same strings stored again give
        // a fresh table's chains.
        table.Reset();
        TBitRunTable fresh;
        EXPECT_EQ(TableText(table), TableText(fresh));
        for (int code = 258; code < 1258; ++code) {
            grow(table, code);
            grow(fresh, code);
        }
        EXPECT_EQ(TableText(table), TableText(fresh));
    }
}

namespace {
// Where a string of a TBitRunTable is: its slot, its chain's header, and
// its code.
struct StringPlace {
    std::uint32_t slot, chain;
    int code;
};

// Every string of the table, as '0'/'1' characters, found along the chains
// from the one-value chains, each string's branch continuing it with the
// other value.
std::map<std::string, StringPlace> StringsOf(const TBitRunTable& table) {
    std::map<std::string, StringPlace> strings;
    const std::function<void(std::uint32_t, std::string, char)> walk =
        [&](std::uint32_t chain, std::string string, char value) {
            const TBitRunTable::TSlot* slots = table.Slots();
            for (std::uint32_t k = 1; k <= slots[chain].Size() && strings.size() < 8192; ++k) {
                string += value;
                const std::uint32_t at = chain + k;
                strings[string] = {at, chain, table.Codes()[at]};
                if (slots[at].Link() != 0) {
                    // The branch's header holds the length its parent's slot holds.
                    EXPECT_EQ(slots[slots[at].Link()].Size(), slots[at].Size()) << string;
                    walk(slots[at].Link(), string, value == '0' ? '1' : '0');
                }
            }
        };
    walk(table.RunChain(0), "", '0');
    walk(table.RunChain(1), "", '1');
    return strings;
}

// Enters string + value as the encoder would, when the table lacks it:
// the next string of the chain that string ends, or the first of its
// branch.
void Enter(TBitRunTable& table, const std::string& string, char value, int code) {
    const auto strings = StringsOf(table);
    const StringPlace& place = strings.at(string);
    if (string.back() == value)
        table.Store(place.chain, place.slot, code);
    else
        table.Store(0, place.slot, code);
}
}  // namespace

// After Reset a table that was filled to refusal, by a long chain or by
// many branches, holds the one-pixel strings alone, and the strings stored
// next get the codes and places that a fresh table gives them.
TEST(BitRunTable, StoresAfterResetMatchAFreshTable) {
    const std::function<void(TBitRunTable&, int)> fillers[] = {
        [](TBitRunTable& table, int code) { table.Store(table.RunChain(0), 0, code); },
        [](TBitRunTable& table, int code) { table.Store(0, table.RunChain(1) + 1, code); }};
    for (const auto& fill : fillers) {
        TBitRunTable used, fresh;
        EXPECT_THROW(for (int code = 0; code < 1 << 20; ++code) fill(used, 258 + code % 3800),
                     GIFException);
        used.Reset();
        const std::map<std::string, int> alone = {{"0", 0}, {"1", 1}};
        std::map<std::string, int> codes;
        for (const auto& [string, place] : StringsOf(used)) codes[string] = place.code;
        EXPECT_EQ(codes, alone);

        // Strings as an encoder enters them: each a string of the table
        // plus one pixel, chains long enough to move to larger blocks.
        std::mt19937 random(5);
        std::map<std::string, int> expected = alone;
        for (int code = 258; code < 258 + 1500; ++code) {
            auto it = std::next(expected.begin(),
                                static_cast<std::ptrdiff_t>(random() % expected.size()));
            const std::string string = it->first;
            const char value =
                random() % 4 == 0 ? (string.back() == '0' ? '1' : '0') : string.back();
            if (expected.count(string + value)) continue;
            expected[string + value] = code;
            Enter(used, string, value, code);
            Enter(fresh, string, value, code);
        }
        const auto afterReset = StringsOf(used), asNew = StringsOf(fresh);
        ASSERT_EQ(afterReset.size(), expected.size());
        ASSERT_EQ(asNew.size(), expected.size());
        for (const auto& [string, code] : expected) {
            ASSERT_EQ(afterReset.count(string), 1u) << string;
            EXPECT_EQ(afterReset.at(string).code, code) << string;
            EXPECT_EQ(afterReset.at(string).slot, asNew.at(string).slot) << string;
            EXPECT_EQ(asNew.at(string).code, code) << string;
        }
    }
}
