// The bytes of whole GIF files: the layout of a page, empty frames, frames
// with odd colour tables, versions, and failures while writing.

#include <gtest/gtest.h>

#include <random>

#include "gif/BitmapImport.h"
#include "gif/GIFImage.h"
#include "support/Differences.h"
#include "support/GIFFixtures.h"

using namespace fax2gif;

using Bytes = std::vector<std::uint8_t>;
using giffixtures::MakeBitmap;

namespace {
// Builds small images, saves them to memory and compares the result with bytes written out by hand
// or encoded by a fixture helper. Without a global table or extensions, the signature and screen
// take bytes 0 to 12, the image descriptor 13 to 21, its flags byte 22, and the local table starts
// at 23; the fixed offsets in the tests rest on this. The later tests make a save fail, through a
// bad pixel or a stream that stops taking bytes, and follow the progress reports.
Bytes Saved(TGIFImage& image) {
    TMemoryStream out;
    image.SaveToStream(out);
    return out.Bytes();
}

// Low byte first, as GIF stores its numbers: 1728 is 0x06C0 and gives C0 06. Bits above the
// sixteenth are dropped.
Bytes Le16(int v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A minimal extension that gives a frame something to write ahead of its descriptor.
class TTestExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    void SaveToStream(TStream& stream) override {
        // Introducer, comment label, a sub-block of length 1 holding 'x', and the zero that ends
        // the sub-blocks.
        const std::uint8_t bytes[] = {0x21, 0xFE, 0x01, 'x', 0x00};  // a comment block
        stream.WriteBuffer(bytes, sizeof bytes);
    }
};

// A frame of width x height whose pixels are all `index`, appended to image.
TGIFSubImage& AddFrame(TGIFImage& image, int width, int height, std::uint8_t index) {
    // The bounds come first because the fill covers DataSize() bytes. The frame gets no colour
    // table here; callers add one where they need it.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetFrameBounds(0, 0, width, height);
    std::fill(frame->Data(), frame->Data() + frame->DataSize(), index);
    // Taken before the move, which empties the pointer but leaves the frame at its address. The
    // reference is good only while the image keeps the frame.
    TGIFSubImage& added = *frame;
    image.AppendFrame(std::move(frame));
    return added;
}
}  // namespace

TEST(GIFFile, PageLayoutByteForByte) {
    struct Case {
        // 1728 fills whole bytes of a bitmap row, while 13, 1 and 300 leave unused bits in the
        // last byte that must not become pixels.
        int width, height;
    } cases[] = {{1728, 1100}, {13, 7}, {1, 1}, {300, 1}};
    for (const Case& c : cases) {
        auto white = [](int x, int y) { return (x / 3 + y) % 4 != 0; };
        auto bitmap = MakeBitmap(c.width, c.height, white);
        TGIFImage image;
        image.Assign(bitmap.get());

        // One byte per pixel, without row padding, so row y starts at y * width.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width) * c.height);
        for (int y = 0; y < c.height; ++y)
            UnpackBitRow(bitmap->ScanLine(y), c.width, pixels.data() + y * c.width);
        Bytes imageData =
            giffixtures::EncodePixels(pixels, c.width, c.height, 1, 2, TLZWStringTable::HashTable);
        // The screen flags are 0, so no global table follows. 0x2C opens the descriptor, and 0x80
        // announces a local table of two entries, black as index 0 and white as index 1. That
        // makes 29 bytes before the image data, with the trailer 0x3B after it.
        Bytes expected = Concat({{'G', 'I', 'F', '8', '7', 'a'},
                                 Le16(c.width),
                                 Le16(c.height),
                                 {0x00, 0x00, 0x00},
                                 {0x2C, 0, 0, 0, 0},
                                 Le16(c.width),
                                 Le16(c.height),
                                 {0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF},
                                 imageData,
                                 {0x3B}});
        Bytes file = Saved(image);
        // imageData holds the minimum code size, n sub-block bytes and the
        // terminator: the file has 32 + n bytes.
        EXPECT_EQ(file.size(), 30 + imageData.size());
        EXPECT_TRUE(testsupport::SameBytes(file, expected)) << c.width << "x" << c.height;
        // Saving must not change the image's state.
        EXPECT_TRUE(testsupport::SameBytes(Saved(image), file))
            << "saving again writes the same bytes";
    }
    // The example of 1728 x 1100: the first 30 bytes.
    TGIFImage image;
    auto bitmap = MakeBitmap(1728, 1100, [](int, int) { return true; });
    image.Assign(bitmap.get());
    Bytes head(Saved(image));
    // Bytes 0 to 28 don't depend on the pixels, and byte 29 is the minimum code size, so an
    // all-white page will do.
    head.resize(30);
    EXPECT_EQ(head, (Bytes{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0xC0, 0x06, 0x4C, 0x04,
                           0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x06,
                           0x4C, 0x04, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x02}));
}

TEST(GIFFile, EmptyFrameGivesA14ByteFile) {
    TGIFImage image;
    TBitmap empty;
    image.Assign(&empty);
    // The flags 0x77 lack the 0x80 bit, so no colour table follows, and the trailer comes right
    // after the 13 bytes of signature and screen.
    EXPECT_EQ(Saved(image), (Bytes{'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0x77, 0, 0, 0x3B}));
}

TEST(GIFFile, ImageWithoutFramesWritesNothing) {
    TGIFImage image;
    TMemoryStream out;
    try {
        image.SaveToStream(out);
        ADD_FAILURE() << "saved without frames";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Unsupported GIF version");
    }
    // The failure must come before the signature is written.
    EXPECT_EQ(out.Size(), 0);
}

TEST(GIFFile, FrameFlagsFollowTheLocalTable) {
    // With a table, the stored flags give way to computed ones: 0x47 becomes 0x80, losing
    // interlace (0x40) and the old size. Without one, 0xFF is cut to 0x58: 0x40 and the reserved
    // 0x18 stay, while table, sort and size bits go. Size s stands for 2^(s+1) entries, so five
    // colours need s = 2, eight entries, 24 bytes.
    struct Case {
        const char* what;
        int colors;           // local table entries; 0 = none
        std::uint8_t stored;  // packed flags before saving
        std::uint8_t flags;   // packed flags written
        std::size_t tableBytes;
    } cases[] = {
        {"one entry: size 0, padded to two", 1, 0x00, 0x80, 6},
        {"two entries", 2, 0x47, 0x80, 6},
        {"five entries: eight written", 5, 0x00, 0x82, 24},
        {"no table keeps interlace and reserved bits", 0, 0xFF, 0x58, 0},
        {"no table, nothing set", 0, 0x00, 0x00, 0},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFSubImage& frame = AddFrame(image, 3, 2, 0);
        for (int i = 0; i < c.colors; ++i)
            frame.ColorMap().Add({static_cast<std::uint8_t>(10 + i), 20, 30});
        frame.Descriptor().PackedFields = c.stored;
        Bytes file = Saved(image);
        // Guards the highest index read below, the minimum code size right after the table.
        ASSERT_GT(file.size(), 23u + c.tableBytes);
        EXPECT_EQ(file[22], c.flags) << c.what;
        if (c.colors > 0) {
            EXPECT_EQ(file[23], 10) << c.what;
            // Entries the caller didn't supply are written as zeros: 3 bytes for one colour, 9 for
            // five.
            Bytes padding(file.begin() + 23 + 3 * c.colors, file.begin() + 23 + c.tableBytes);
            EXPECT_EQ(padding, Bytes(c.tableBytes - 3 * c.colors, 0)) << c.what;
        }
        // The minimum code size follows the table: at least 2.
        EXPECT_EQ(file[23 + c.tableBytes], c.colors == 5 ? 3 : 2) << c.what;
    }
}

TEST(GIFFile, VersionFollowsSortedTablesAndExtensions) {
    TGIFImage plain, sorted, extended;
    AddFrame(plain, 2, 2, 0).ColorMap().Add({0, 0, 0});
    TGIFSubImage& s = AddFrame(sorted, 2, 2, 0);
    s.ColorMap().Add({0, 0, 0});
    // Sorting is known only to GIF89a, so the flag alone must raise the version. Index 4 of the
    // file is the digit that differs.
    s.ColorMap().SetSorted(true);
    TGIFSubImage& e = AddFrame(extended, 2, 2, 0);
    e.ColorMap().Add({0, 0, 0});
    e.Extensions().Add(std::make_unique<TTestExtension>(&extended));

    EXPECT_EQ(Saved(plain)[4], '7');
    Bytes file = Saved(sorted);
    EXPECT_EQ(file[4], '9');
    // 0x80 for the table plus 0x20 for its sort flag.
    EXPECT_EQ(file[22], 0xA0) << "local table, sorted, size 0";
    file = Saved(extended);
    EXPECT_EQ(file[4], '9');
    // Bytes 13 to 17 hold the five extension bytes, which push the descriptor back to 18.
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 18), (Bytes{0x21, 0xFE, 0x01, 'x', 0x00}))
        << "extensions come before the image descriptor";
}

TEST(GIFFile, GlobalTableIsWrittenAfterTheScreen) {
    TGIFImage image;
    AddFrame(image, 2, 1, 2);  // no local table: indices against the global one
    // Three entries are padded to four, size code 1, so the table fills bytes 13 to 24. The
    // descriptor then starts at 25, its flags are at 34 and the image data begins at 35.
    for (int i = 0; i < 3; ++i) image.Header().ColorMap().Add({static_cast<std::uint8_t>(i), 0, 0});
    Bytes file = Saved(image);
    EXPECT_EQ(file[10], 0x80 | 0x10 | 0x01) << "table present, resolution 1, size 1";
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 25),
              (Bytes{0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(file[25], 0x2C);
    EXPECT_EQ(file[34], 0x00) << "no local table";
    EXPECT_EQ(file[35], 2) << "minimum code size from the deepest table";
}

TEST(GIFFile, PixelOutsideTheTablesFailsTheSave) {
    TGIFImage image;
    TGIFSubImage& frame = AddFrame(image, 4, 1, 0);
    frame.ColorMap().Add({0, 0, 0});
    frame.ColorMap().Add({255, 255, 255});
    // The table has indices 0 and 1, so the third pixel is the first bad one.
    frame.Data()[2] = 2;
    std::vector<std::pair<TProgressStage, int>> progress;
    image.OnProgress = [&](TPersistent*, TProgressStage stage, int percent, const std::string&) {
        progress.emplace_back(stage, percent);
    };
    TMemoryStream out;
    EXPECT_THROW(image.SaveToStream(out), GIFException);
    ASSERT_FALSE(progress.empty());
    // A failed save still closes its progress reports, with 0 percent where a complete one ends at
    // 100.
    EXPECT_EQ(progress.back(), std::pair(TProgressStage::Ending, 0));
    // What was written before the failure reached the stream: everything up
    // to the minimum code size.
    ASSERT_GE(out.Size(), 30);
    EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().begin() + 6),
              (Bytes{'G', 'I', 'F', '8', '7', 'a'}));
    // Offset 23 plus the 6 bytes of the two-entry table.
    EXPECT_EQ(out.Bytes()[29], 2);
}

TEST(GIFFile, EveryShortWriteRaisesWriteError) {
    TGIFImage image;
    auto bitmap = MakeBitmap(700, 9, [](int x, int y) { return (x * x + y * 5) % 11 < 6; });
    image.Assign(bitmap.get());
    const Bytes file = Saved(image);
    // Ensures that the capacities tried also end inside and between sub-blocks, which take at most
    // 256 bytes each with their length byte.
    ASSERT_GT(file.size(), 600u) << "several sub-blocks";
    for (std::int64_t capacity = 0; capacity < static_cast<std::int64_t>(file.size()); ++capacity) {
        giffixtures::TShortStream out(capacity);
        try {
            image.SaveToStream(out);
            ADD_FAILURE() << "a stream taking " << capacity << " bytes did not fail the save";
            // One capacity that slips through is enough; going on could repeat the message
            // hundreds of times.
            break;
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), "Stream-Schreibfehler");
        }
    }
    // Room for exactly the whole file must do, and the image must still save correctly after all
    // the failed attempts.
    giffixtures::TShortStream out(static_cast<std::int64_t>(file.size()));
    image.SaveToStream(out);
    EXPECT_TRUE(testsupport::SameBytes(out.Bytes(), file));

    // A file of several 64 KiB writes.
    std::mt19937 random(4);
    std::vector<bool> noise(1000 * 1000);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = random() % 2;
    auto big = MakeBitmap(1000, 1000, [&](int x, int y) { return noise[y * 1000 + x]; });
    image.Assign(big.get());
    const Bytes bigFile = Saved(image);
    // Over two full writes of 65536 bytes (131072), so the failures below can fall in different
    // ones.
    ASSERT_GT(bigFile.size(), 140000u);
    // One byte short of the first write, exactly the first write, inside the second, and all but
    // the trailer.
    for (std::size_t capacity :
         {std::size_t{65535}, std::size_t{65536}, std::size_t{70000}, bigFile.size() - 1}) {
        giffixtures::TShortStream shortOut(static_cast<std::int64_t>(capacity));
        EXPECT_THROW(image.SaveToStream(shortOut), EWriteError) << capacity;
    }
    giffixtures::TShortStream bigOut(static_cast<std::int64_t>(bigFile.size()));
    image.SaveToStream(bigOut);
    EXPECT_TRUE(testsupport::SameBytes(bigOut.Bytes(), bigFile));
}

TEST(GIFFile, SaveReportsProgress) {
    TGIFImage image;
    auto bitmap = MakeBitmap(3, 3, [](int, int) { return true; });
    image.Assign(bitmap.get());
    std::vector<std::pair<TProgressStage, int>> progress;
    image.OnProgress = [&](TPersistent*, TProgressStage stage, int percent, const std::string& m) {
        // Checked inside the callback, so it holds for every report.
        EXPECT_EQ(m, "Saving...");
        progress.emplace_back(stage, percent);
    };
    Saved(image);
    using S = TProgressStage;
    // Nine pixels give a single Running report, already at 100.
    EXPECT_EQ(progress, (std::vector<std::pair<S, int>>{
                            {S::Starting, 0}, {S::Running, 100}, {S::Ending, 100}}));
}
