// The GIF image model: assigning bitmaps and row changes, frame bounds and
// the logical screen, warnings, versions, and the refusal of sizes GIF
// cannot hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/Streams.h"
#include "support/Differences.h"
#include "support/GIFFixtures.h"

using namespace fax2gif;

using giffixtures::MakeBitmap;

namespace {
// One warning as the handler received it. The sender is kept as a bare pointer: the tests compare
// it with a frame's address and never follow it.
struct Warning {
    TPersistent* sender;
    int severity;
    std::string message;
};

// An image that records the warnings it is handed.
struct WatchedImage {
    // The handler captures this, so a watched image has to stay where it was built: a copied or
    // moved one would still record into the old object's list.
    WatchedImage() {
        image.WarningHandler = [this](TPersistent* sender, int severity, const std::string& text) {
            warnings.push_back({sender, severity, text});
        };
    }
    // The texts keep the order in which the warnings came in, so comparing the result with an
    // expected list checks order and number as well as wording.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const Warning& w : warnings) texts.push_back(w.message);
        return texts;
    }
    TGIFImage image;
    std::vector<Warning> warnings;
};

// An extension block of no particular kind.
class TTestExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    // Writes nothing. The tests that add this block ask only for the required version and the
    // owning image, and never save the frame that holds it.
    void SaveToStream(TStream&) override {}
};

// A graphic that does not know how to become a GIF frame.
class TOtherGraphic : public TGraphic {
public:
    // It reports a picture of 1x1 that is not empty, so its refusal cannot be put down to a source
    // without pixels.
    bool GetEmpty() const override { return false; }
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
};
}  // namespace

// The widths cover rows that end on a byte boundary (1728 is 216 bytes) and rows that end inside a
// byte (1, 4, 10 and 17).
TEST(GIFImage, AssignedBitmapBecomesOneFrameCoveringTheScreen) {
    struct Case {
        int width, height;
    } cases[] = {{4, 1}, {10, 3}, {1, 1}, {17, 33}, {1728, 20}};
    for (const Case& c : cases) {
        // The pattern repeats every 5 pixels, out of step with the 8 pixels of a byte, and shifts
        // from row to row, so a swapped bit, byte or row shows up. Row 0 of the 4x1 case is 1, 0,
        // 0, 1.
        auto white = [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; };
        // The loop after this sets the spare low bits of each row's last byte. At width 10 it ORs
        // 0x3F into byte 1, which leaves the top two bits, pixels 8 and 9, as they were. A width
        // divisible by 8 has no spare bits, and its index width / 8 would lie past the row's
        // pixels.
        auto bitmap = MakeBitmap(c.width, c.height, white);
        // Bits after the last pixel of a row must not be read.
        if (c.width % 8 != 0)
            for (int y = 0; y < c.height; ++y)
                bitmap->ScanLine(y)[c.width / 8] |=
                    static_cast<std::uint8_t>(0xFF >> (c.width % 8));

        WatchedImage watched;
        TGIFImage& image = watched.image;
        image.Assign(bitmap.get());
        ASSERT_EQ(image.Images().Count(), 1);
        EXPECT_FALSE(image.GetEmpty());
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        // The screen was 0x0 before, so taking on the size of the first frame is not worth a
        // warning.
        EXPECT_TRUE(watched.warnings.empty());

        const TGIFSubImage& frame = image.Images().Frame(0);
        EXPECT_EQ(std::tuple(frame.Left(), frame.Top(), frame.Width(), frame.Height()),
                  std::tuple(0, 0, c.width, c.height));
        // Both entries must be there even if the page uses one of them, as the 1x1 case does.
        // Index 0 is black and index 1 white; the pixel comparison further down relies on that
        // order.
        ASSERT_EQ(frame.ColorMap().Count(), 2);
        EXPECT_EQ(std::tuple(frame.ColorMap()[0].Red, frame.ColorMap()[0].Blue), std::tuple(0, 0));
        EXPECT_EQ(std::tuple(frame.ColorMap()[1].Red, frame.ColorMap()[1].Blue),
                  std::tuple(255, 255));
        // The size counts one byte for each pixel, not the packed bytes of the bitmap: 17x33 gives
        // 561.
        ASSERT_EQ(frame.DataSize(), static_cast<std::size_t>(c.width) * c.height);
        // The comparison is gathered in one flag so that a broken size reports a single failure
        // instead of one for each pixel.
        bool same = true;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                same = same && frame.Data()[y * c.width + x] == (white(x, y) ? 1 : 0);
        EXPECT_TRUE(same) << c.width << "x" << c.height;
    }
}

// A frame made from a 1-bit bitmap holds packed pixels until Data() is called on it, and then
// holds index bytes. The file must come out the same from either form.
TEST(GIFFrame, PackedPixelsAreUnpackedWhenAskedFor) {
    auto bitmap = MakeBitmap(21, 5, [](int x, int y) { return (x + 2 * y) % 3 == 0; });
    TGIFImage image;
    image.Assign(bitmap.get());
    TGIFSubImage& frame = image.Images().Frame(0);
    EXPECT_TRUE(frame.PixelsPacked());
    EXPECT_FALSE(frame.IsEmptyFrame());
    // 21 * 5 = 105: the size is that of the index bytes even while the pixels are still packed.
    EXPECT_EQ(frame.DataSize(), 105u);
    // This save has to come before Data() is called. After that call the frame is no longer
    // packed, and comparing the two files would say nothing about the packed form.
    TMemoryStream fromBits;
    image.SaveToStream(fromBits);

    // The bitmap may change later; the frame keeps what it was given.
    bitmap->ScanLine(0)[0] = 0;
    // Row 0 has pixels 0, 3 and 6 set in the byte that was just cleared. If the frame shared the
    // bitmap's memory, those three would now read 0.
    std::uint8_t* data = frame.Data();
    EXPECT_FALSE(frame.PixelsPacked());
    // i % 21 is the column and i / 21 the row. For i = 22 that is column 1 of row 1, (1 + 2) % 3
    // == 0, so the byte must be 1; for i = 23 it must be 0.
    for (int i = 0; i < 105; ++i) ASSERT_EQ(data[i], (i % 21 + 2 * (i / 21)) % 3 == 0) << i;
    TMemoryStream fromBytes;
    image.SaveToStream(fromBytes);
    EXPECT_EQ(fromBytes.Bytes(), fromBits.Bytes());

    // From now on the index bytes are what is written.
    data[0] = 1 - data[0];
    // The pixel was flipped through a pointer obtained before the previous save, so this also
    // relies on saving to leave the index bytes where they are.
    TMemoryStream changed;
    image.SaveToStream(changed);
    EXPECT_NE(changed.Bytes(), fromBits.Bytes());
}

TEST(GIFImage, RowChangesGiveTheFileOfTheirBitmap) {
    // The same file and pixels from a 1-bit bitmap as from its rows held as
    // their changing elements, however a row's first value is told.
    std::mt19937 random(5);
    std::vector<std::unique_ptr<TBitmap>> bitmaps;
    // Runs of 28 set and 7 clear pixels that shift by 7 with each row. Rows 0, 5, 10 and so on
    // begin with a clear pixel and the others with a set one, so both first values occur on one
    // page.
    bitmaps.push_back(MakeBitmap(1728, 40, [](int x, int y) { return (x / 7 + y) % 5 != 0; }));
    bitmaps.push_back(MakeBitmap(100, 30, [](int, int) { return true; }));
    bitmaps.push_back(MakeBitmap(64, 30, [](int, int) { return false; }));
    // The widths lie on and around the ends of bytes and of 64-bit words, where a row's last
    // partial unit is easily misread.
    for (int width : {1, 3, 8, 63, 65, 200}) {
        // The noise is drawn into a table first and the lambda takes a copy of it. Drawing inside
        // the lambda would make a pixel depend on the order and number of calls.
        std::vector<int> noise(static_cast<std::size_t>(width) * 17);
        for (int& v : noise) v = random() % 3 != 0;
        bitmaps.push_back(
            MakeBitmap(width, 17, [=](int x, int y) { return noise[y * width + x]; }));
    }
    for (const auto& bitmap : bitmaps) {
        SCOPED_TRACE(std::to_string(bitmap->Width()) + "x" + std::to_string(bitmap->Height()));
        TGIFImage fromBitmap;
        fromBitmap.Assign(bitmap.get());
        TMemoryStream expected;
        fromBitmap.SaveToStream(expected);
        for (bool startBlack : {false, true}) {
            const TPageChanges rows = giffixtures::RowsOf(*bitmap, startBlack);
            TGIFImage fromRows;
            fromRows.Assign(&rows);
            TMemoryStream got;
            fromRows.SaveToStream(got);
            EXPECT_TRUE(testsupport::SameBytes(got.Bytes(), expected.Bytes())) << startBlack;
            const auto& rowsFrame = fromRows.Images().Frame(0);
            const auto& bitmapFrame = fromBitmap.Images().Frame(0);
            // The pixels are read only after both files were written, so calling Data() cannot
            // have changed the form from which those files were made.
            EXPECT_TRUE(testsupport::SamePixels({rowsFrame.Data(), rowsFrame.DataSize()},
                                                {bitmapFrame.Data(), bitmapFrame.DataSize()},
                                                bitmap->Width()))
                << startBlack;
        }
    }
}

TEST(GIFImage, AssigningItselfOrNothing) {
    TGIFImage image;
    auto bitmap = MakeBitmap(8, 2, [](int, int) { return true; });
    image.Assign(bitmap.get());
    // If Assign emptied the image before looking at its source, the frame would be lost here. The
    // count of 1 shows that it is kept.
    image.Assign(&image);
    EXPECT_EQ(image.Images().Count(), 1);
    image.Assign(nullptr);
    EXPECT_TRUE(image.GetEmpty());
    // Assigning nothing resets the 8x2 screen and the global colour table as well as the frame
    // list.
    EXPECT_EQ(std::tuple(image.GetWidth(), image.GetHeight()), std::tuple(0, 0));
    EXPECT_EQ(image.Header().ColorMap().Count(), 0);
}

TEST(GIFImage, EmptyBitmapGivesAnEmptyFrameWithoutProgress) {
    TGIFImage image;
    int reports = 0;
    image.OnProgress = [&](TPersistent*, TProgressStage, int, const std::string&) { ++reports; };
    TBitmap empty;
    image.Assign(&empty);
    // A bitmap without pixels still adds a frame to the list, so code that finds a frame must not
    // take it that there are pixels in it.
    ASSERT_EQ(image.Images().Count(), 1);
    EXPECT_TRUE(image.Images().Frame(0).IsEmptyFrame());
    EXPECT_EQ(reports, 0);
}

TEST(GIFImage, ImportReportsProgressEvery32Rows) {
    TGIFImage image;
    std::vector<std::tuple<TProgressStage, int, std::string>> reports;
    image.OnProgress = [&](TPersistent*, TProgressStage stage, int percent, const std::string& m) {
        reports.emplace_back(stage, percent, m);
    };
    // 33 rows is the smallest height with a second running report: one at row 0 and one at row 32.
    // The latter is 32 * 100 / 33 = 96.97, expected as 97, so the percentage is rounded and not
    // cut off.
    auto bitmap = MakeBitmap(5, 33, [](int, int) { return false; });
    image.Assign(bitmap.get());
    using S = TProgressStage;
    std::vector<std::tuple<TProgressStage, int, std::string>> expected = {
        {S::Starting, 0, "Converting..."},
        {S::Running, 0, "Converting..."},
        {S::Running, 97, "Converting..."},
        {S::Ending, 100, "Converting..."}};
    EXPECT_EQ(reports, expected);
}

// GIF stores widths and heights in 16 bits, so 65535 is the last size that fits. Each side is
// tried at the limit and one past it, with the other side at 1.
TEST(GIFImage, PagesBeyond65535PixelsAreRefused) {
    struct Case {
        int width, height;
        bool refused;
    } cases[] = {
        {65535, 1, false}, {1, 65535, false}, {65536, 1, true}, {1, 65536, true}, {70000, 2, true}};
    for (const Case& c : cases) {
        TGIFImage image;
        TBitmap bitmap;
        // One bit for each pixel keeps even the widest of these bitmaps small.
        bitmap.SetPixelFormat(TPixelFormat::pf1bit);
        bitmap.SetSize(c.width, c.height);
        if (!c.refused) {
            image.Assign(&bitmap);
            EXPECT_EQ(std::tuple(image.GetWidth(), image.GetHeight()),
                      std::tuple(c.width, c.height));
            continue;
        }
        // The exception is caught by hand because its text is checked too: it must name the limit.
        try {
            image.Assign(&bitmap);
            ADD_FAILURE() << c.width << "x" << c.height << " accepted";
        } catch (const GIFException& e) {
            EXPECT_NE(e.Message().find("65535"), std::string::npos) << e.Message();
        }
        // A refused page leaves nothing behind, neither a frame without pixels nor a screen of the
        // refused size.
        EXPECT_TRUE(image.GetEmpty());
        EXPECT_EQ(std::tuple(image.GetWidth(), image.GetHeight()), std::tuple(0, 0));
    }
}

TEST(GIFFrame, NewSizeReallocatesZeroFilledPixels) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    frame.SetFrameBounds(0, 0, 4, 3);
    ASSERT_EQ(frame.DataSize(), 12u);
    // Ones are written so that the zeros expected after the next change of size can only come from
    // new pixels. Data() is called afresh after each change, since a pointer from before it may no
    // longer be valid.
    std::fill(frame.Data(), frame.Data() + 12, 1);
    // Changing the width alone reallocates, as the height does.
    frame.SetWidth(5);
    ASSERT_EQ(frame.DataSize(), 15u);
    EXPECT_EQ(std::count(frame.Data(), frame.Data() + 15, 0), 15);
    std::fill(frame.Data(), frame.Data() + 15, 1);
    frame.SetHeight(2);
    EXPECT_EQ(frame.DataSize(), 10u);
    EXPECT_EQ(std::count(frame.Data(), frame.Data() + 10, 0), 10);
    // Moving keeps the pixels.
    std::fill(frame.Data(), frame.Data() + 10, 1);
    // Only the position changes here, so the 5x2 block of ones must survive.
    frame.SetLeft(3);
    EXPECT_EQ(frame.Data()[0], 1);
    // Without width there are no pixels and Data() gives null, so callers have to check for an
    // empty frame before they read.
    frame.SetWidth(0);
    EXPECT_TRUE(frame.IsEmptyFrame());
    EXPECT_EQ(frame.Data(), nullptr);
}

TEST(GIFFrame, BoundsGrowTheScreenWithWarningsOnlyWhenItWasNotEmpty) {
    // The screen grows to left + width and top + height where it is smaller: a frame of 30x20 at
    // 5,6 needs 35x26. Each side warns only if it was not 0 before, so a 0x10 screen widens
    // silently but warns about its height. The message about the logical screen comes last, and
    // once even if both sides grew.
    struct Case {
        int screenW, screenH;
        int left, top, width, height;
        std::vector<std::string> warnings;
        int grownW, grownH;
    } cases[] = {
        {0, 0, 0, 0, 30, 20, {}, 30, 20},
        {0, 0, 5, 6, 30, 20, {}, 35, 26},
        {40, 40, 0, 0, 30, 20, {}, 40, 40},
        {10,
         40,
         0,
         0,
         30,
         20,
         {"Image width too small for contained frames", "Image exceeds Logical Screen size"},
         30,
         40},
        {40,
         10,
         0,
         0,
         30,
         20,
         {"Image height too small for contained frames", "Image exceeds Logical Screen size"},
         40,
         20},
        {10,
         10,
         0,
         0,
         30,
         20,
         {"Image width too small for contained frames",
          "Image height too small for contained frames", "Image exceeds Logical Screen size"},
         30,
         20},
        {0,
         10,
         0,
         0,
         30,
         20,
         {"Image height too small for contained frames", "Image exceeds Logical Screen size"},
         30,
         20},
    };
    for (const Case& c : cases) {
        WatchedImage watched;
        // The screen is set while the image has no frames, so any size is accepted here, even one
        // that the frame will not fit.
        watched.image.SetWidth(c.screenW);
        watched.image.SetHeight(c.screenH);
        TGIFSubImage frame(&watched.image);
        frame.SetFrameBounds(c.left, c.top, c.width, c.height);
        EXPECT_EQ(watched.Messages(), c.warnings) << c.screenW << "x" << c.screenH;
        for (const Warning& w : watched.warnings) {
            // The sender is the frame and not the image, although the image's handler receives the
            // warning. The frame need not be in the image's list for that.
            EXPECT_EQ(w.sender, &frame);
            EXPECT_EQ(w.severity, 1);
        }
        EXPECT_EQ(std::tuple(watched.image.GetWidth(), watched.image.GetHeight()),
                  std::tuple(c.grownW, c.grownH));
    }
}

TEST(GIFImage, ScreenCannotShrinkBelowAFrame) {
    TGIFImage image;
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->SetFrameBounds(3, 4, 10, 20);
    image.AppendFrame(std::move(frame));
    // The frame's right edge is 3 + 10 = 13 and its lower edge 4 + 20 = 24. Both limits below
    // follow from these sums.
    ASSERT_EQ(std::tuple(image.GetWidth(), image.GetHeight()), std::tuple(13, 24));

    try {
        // One less than the right edge. A frame that outgrows the screen enlarges it with a
        // warning, whereas a screen set too small for its frames is refused with an exception
        // carrying the same text.
        image.SetWidth(12);
        ADD_FAILURE() << "narrower screen accepted";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Image width too small for contained frames");
    }
    try {
        image.SetHeight(23);
        ADD_FAILURE() << "lower screen accepted";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Image height too small for contained frames");
    }
    EXPECT_EQ(std::tuple(image.GetWidth(), image.GetHeight()), std::tuple(13, 24));
    // A screen that ends exactly at the frame's edge is allowed, and so is one that is larger.
    image.SetWidth(13);
    image.SetHeight(100);
    EXPECT_EQ(std::tuple(image.GetWidth(), image.GetHeight()), std::tuple(13, 100));
    EXPECT_THROW(image.SetWidth(65536), GIFException);
    // 65526 + 10 = 65536: each number fits in 16 bits, but the frame's right edge would lie one
    // past the largest screen.
    EXPECT_THROW(image.Images().Frame(0).SetLeft(65535 - 9), GIFException);
}

// A true-colour bitmap takes a colour table of its own colours: 256 of
// them fit, a 257th overflows it.
TEST(GIFImage, TrueColourBitmapsTakeAtMost256Colours) {
    for (const int colours : {256, 257}) {
        TBitmap bitmap;
        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
        // The second row repeats the colours of the first, so 512 pixels still hold 256 colours:
        // the limit counts distinct colours, not pixels.
        bitmap.SetSize(colours, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < colours; ++x) {
                std::uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
                // The column number is spread over two bytes because one cannot tell 257 columns
                // apart. Column 256 gives 0 and 1 here, where column 0 gives 0 and 0.
                pixel[0] = static_cast<std::uint8_t>(x);
                pixel[1] = static_cast<std::uint8_t>(x >> 8);
                pixel[2] = 7;
            }
        // Stays empty if nothing is raised. Assigning and saving share one try block, so the test
        // accepts the refusal from either step.
        std::string failure;
        try {
            TGIFImage image;
            image.Assign(&bitmap);
            TMemoryStream out;
            image.SaveToStream(out);
        } catch (const GIFException& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, colours > 256 ? GIFText::ColorTableOverflow : "") << colours;
    }
}

TEST(GIFImage, RequiredVersion) {
    TGIFImage image;
    EXPECT_EQ(image.RequiredVersion(), 0) << "no frames";
    image.AppendFrame(std::make_unique<TGIFSubImage>(&image));
    EXPECT_EQ(image.RequiredVersion(), 1);

    auto sorted = std::make_unique<TGIFSubImage>(&image);
    // The flag alone raises the version; the table has no entries. The frame answers for itself
    // before it belongs to the image's list.
    sorted->ColorMap().SetSorted(true);
    EXPECT_EQ(sorted->RequiredVersion(), 2);
    auto extended = std::make_unique<TGIFSubImage>(&image);
    extended->Extensions().Add(std::make_unique<TTestExtension>(&image));
    EXPECT_EQ(extended->RequiredVersion(), 2);

    // The image needs the highest version among its frames, so one frame with an extension lifts
    // it from 1 to 2.
    image.AppendFrame(std::move(extended));
    EXPECT_EQ(image.RequiredVersion(), 2);
    // Freeing the frame takes it out of the list and the image is back to 1.
    image.Images().Delete(1);
    EXPECT_EQ(image.Images().Count(), 1);
    EXPECT_EQ(image.RequiredVersion(), 1);
    image.AppendFrame(std::move(sorted));
    EXPECT_EQ(image.RequiredVersion(), 2);

    // The header's own: a sorted global table or an aspect ratio.
    TGIFHeader& header = image.Header();
    // The image as a whole needs 2 at this point because of the sorted frame, but the header
    // answers only for its own table and descriptor.
    EXPECT_EQ(header.RequiredVersion(), 1);
    header.Descriptor().AspectRatio = 49;
    EXPECT_EQ(header.RequiredVersion(), 2);
    // Back to 0, so that the next result is owed to the sorted table alone.
    header.Descriptor().AspectRatio = 0;
    header.ColorMap().SetSorted(true);
    EXPECT_EQ(header.RequiredVersion(), 2);
}

TEST(GIFImage, MaxBitDepthAndResolutionOverAllTables) {
    TGIFImage image;
    EXPECT_EQ(image.MaxBitDepth(), 0);
    // The resolution is the bit depth less one, which makes it -1 for an image without colours.
    EXPECT_EQ(image.MaxResolution(), -1);
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // Five entries need 3 bits, as 2 bits number only four. Equal colours count separately,
    // because the depth follows the number of entries.
    for (int i = 0; i < 5; ++i) frame->ColorMap().Add({0, 0, 0});
    image.AppendFrame(std::move(frame));
    // The global table has a single entry, so the expected 3 and 2 can come only from the frame's
    // table.
    image.Header().ColorMap().Add({1, 1, 1});
    EXPECT_EQ(image.MaxBitDepth(), 3);
    EXPECT_EQ(image.MaxResolution(), 2);
}

TEST(GIFImage, AppendFrameTakesGraphicsAndFramesOnly) {
    TGIFImage image;
    TGIFImage other;
    try {
        image.AppendFrame(other.Header());
        ADD_FAILURE() << "a header was appended";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Object type not supported for operation");
    }
    // The refusal must come before anything is added to the list.
    EXPECT_EQ(image.Images().Count(), 0);

    auto bitmap = MakeBitmap(3, 3, [](int x, int) { return x == 1; });
    // The result is the index of the new frame, whether it was made from a graphic or handed over
    // ready.
    EXPECT_EQ(image.AppendFrame(*bitmap), 0);
    EXPECT_EQ(image.AppendFrame(std::make_unique<TGIFSubImage>(&image)), 1);
    EXPECT_EQ(image.Images().Count(), 2);
    EXPECT_EQ(image.Images().Frame(0).Data()[1], 1);
}

// A frame made for another image, or for none, becomes the image's own:
// warnings, screen growth and its extensions follow it.
TEST(GIFImage, AppendedFrameOfAnotherImageBecomesItsOwn) {
    WatchedImage watched;
    TGIFImage& image = watched.image;
    image.AppendFrame(std::make_unique<TGIFSubImage>(&image));
    // Sets the screen to 10x10 without a warning, as it was empty until now. The warnings expected
    // below all stem from the two frames appended later.
    image.Images().Frame(0).SetFrameBounds(0, 0, 10, 10);

    auto other = std::make_unique<TGIFImage>();
    auto foreign = std::make_unique<TGIFSubImage>(other.get());
    foreign->SetFrameBounds(2, 3, 20, 5);
    foreign->Extensions().Add(std::make_unique<TTestExtension>(other.get()));
    auto orphan = std::make_unique<TGIFSubImage>(nullptr);
    // A frame without an image can be given bounds too; there is no screen to grow until it is
    // appended.
    orphan->SetFrameBounds(0, 0, 4, 30);

    EXPECT_EQ(image.AppendFrame(std::move(foreign)), 1);
    EXPECT_EQ(image.AppendFrame(std::move(orphan)), 2);
    other.reset();  // the frame made for it no longer refers to it

    // The first appended frame reaches 2 + 20 = 22 across and widens the screen to 22x10; the
    // second is 30 high and makes it 22x30. Each step gives its own pair of messages.
    EXPECT_EQ(std::tuple(image.GetWidth(), image.GetHeight()), std::tuple(22, 30));
    EXPECT_EQ(watched.Messages(), (std::vector<std::string>{
                                      "Image width too small for contained frames",
                                      "Image exceeds Logical Screen size",
                                      "Image height too small for contained frames",
                                      "Image exceeds Logical Screen size",
                                  }));
    for (int i = 0; i < image.Images().Count(); ++i)
        EXPECT_EQ(image.Images().Frame(i).Image(), &image) << i;
    EXPECT_EQ(image.Images().Frame(1).Extensions().Extension(0).Image(), &image);
    EXPECT_EQ(image.RequiredVersion(), 2);
    watched.warnings.clear();
    // 3 + 20 = 23 is one past the screen width of 22, so the move brings the width message and the
    // logical screen message.
    image.Images().Frame(1).SetLeft(3);
    EXPECT_EQ(watched.Messages().size(), 2u) << "warnings of a taken frame reach the image";
}

// However a frame in the list is freed, the list loses it and nothing else.
TEST(GIFImage, FreedFrameLeavesTheList) {
    TGIFImage image;
    std::vector<const TGIFSubImage*> frames;
    for (int i = 0; i < 4; ++i) {
        image.AppendFrame(std::make_unique<TGIFSubImage>(&image));
        frames.push_back(&image.Images().Frame(i));
    }
    image.Images().Delete(3);
    // Freed by whoever holds it, here a pointer that takes it over.
    std::unique_ptr<TGIFSubImage> holder(&image.Images().Frame(1));
    // The list refers to this frame as well, so freeing it here works only because a frame takes
    // itself out of the list when it is destroyed.
    holder.reset();
    ASSERT_EQ(image.Images().Count(), 2);
    // Indexes 3 and 1 are gone, so the former frame 2 moves up to index 1. The recorded addresses
    // of freed frames are not used again.
    EXPECT_EQ(&image.Images().Frame(0), frames[0]);
    EXPECT_EQ(&image.Images().Frame(1), frames[2]);
    // A frame made for the image but never appended leaves the list alone.
    { TGIFSubImage loose(&image); }
    EXPECT_EQ(image.Images().Count(), 2);
}

TEST(GIFImage, SourcesThatCannotBecomeAFrameRaiseConvertError) {
    TGIFImage image;
    auto bitmap = MakeBitmap(3, 3, [](int, int) { return true; });
    image.Assign(bitmap.get());
    TOtherGraphic other;
    EXPECT_THROW(image.Assign(&other), EConvertError);
    // The frame assigned earlier is gone too: a failed assignment does not bring back the old
    // content.
    EXPECT_TRUE(image.GetEmpty());
}
