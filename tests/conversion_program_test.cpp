// The built program end to end: which files both passes write under which
// names, replaced files, tiny pages and pages without resolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/FaxBits.h"
#include "support/GiflibDecode.h"
#include "support/TestSupport.h"
#include "support/TiffBuilder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BuildTiff;
using testsupport::FaxPage;
using testsupport::TiffField;
using testsupport::TiffPage;

// A G4 page of all-white rows: every row is one vertical-mode code.
TiffPage WhitePage(std::uint32_t width, std::uint32_t height) {
    TiffPage page = FaxPage(width, height);
    // A row equal to the white line above it is the single bit 1 in G4, so height rows need height
    // bits, rounded up to whole bytes: 16 rows give two bytes of 0xFF. Past the last row, the
    // surplus bits of an uneven height are ones too.
    page.strips = {std::vector<std::uint8_t>((height + 7) / 8, 0xFF)};
    return page;
}

struct Conversion {
    int exitCode = -1;
    std::string output;
    std::vector<std::string> files;  // written, sorted, paths below the directory
};

// Runs fax2gif in a fresh directory holding in.tif and the given subfolders.
Conversion Convert(const std::vector<TiffPage>& pages, const std::vector<std::string>& args,
                   const std::vector<std::string>& folders = {},
                   const std::function<void(const fs::path&)>& prepare = {},
                   const std::function<void(const fs::path&)>& inspect = {}) {
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.path() / "in.tif", BuildTiff(pages).bytes);
    for (const auto& folder : folders) fs::create_directory(dir.path() / folder);
    // Runs once in.tif and the folders exist but before the program starts, so the program meets
    // whatever is placed here. Such a file also counts in run.files if it is still there
    // afterwards.
    if (prepare) prepare(dir.path());
    Conversion run;
    run.exitCode = testsupport::RunProgram(args, dir.path(), run.output);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        // The generic form has forward slashes on every platform, so a name such as dir.d/out1
        // compares equal to the expected text.
        auto name = fs::relative(entry.path(), dir.path()).generic_string();
        if (entry.is_regular_file() && name != "in.tif") run.files.push_back(name);
    }
    // Directory iteration has no defined order; sorting makes the list comparable with a sorted
    // expectation.
    std::sort(run.files.begin(), run.files.end());
    // The file contents can be looked at only here, while dir is in scope; the returned value
    // carries names and no bytes.
    if (inspect) inspect(dir.path());
    return run;
}

// Lets the tests list names in page order, full-size files first. Plain byte order differs from
// that: '-' comes before '.', so out-small.gif sorts ahead of out.gif.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ConversionNames, BothPassesNameTheirFiles) {
    struct Case {
        const char* output;
        int pages;
        std::vector<std::string> files;
        std::vector<std::string> folders;
    };
    // A plain name gets a page number only when there are several pages, but a pattern such as
    // %.2d is filled in even for one. A number appended to a plain name follows -small
    // (out-small1.gif), while one from a pattern before .gif precedes it (scan01-small.gif). A
    // precision pads with zeros, a width with blanks, and %% stands for a percent sign without any
    // number.
    const Case cases[] = {
        {"out.gif", 1, {"out.gif", "out-small.gif"}, {}},
        {"out.gif",
         3,
         {"out1.gif", "out2.gif", "out3.gif", "out-small1.gif", "out-small2.gif", "out-small3.gif"},
         {}},
        {"scan%.2d.gif", 1, {"scan01.gif", "scan01-small.gif"}, {}},
        {"scan%2d.gif", 1, {"scan 1.gif", "scan 1-small.gif"}, {}},
        {"out", 2, {"out1", "out2", "out-small1", "out-small2"}, {}},
        {"dir.d/out",
         2,
         {"dir.d/out1", "dir.d/out2", "dir.d/out-small1", "dir.d/out-small2"},
         {"dir.d"}},
        {"p%x.gif", 2, {"p1.gif", "p2.gif", "p1-small.gif", "p2-small.gif"}, {}},
        {"pg%03d.gif", 2, {"pg  1.gif", "pg  2.gif", "pg  1-small.gif", "pg  2-small.gif"}, {}},
        {"%%x.gif", 1, {"%x.gif", "%x-small.gif"}, {}},
        {"scan%.2d", 2, {"scan01", "scan02", "scan-small01", "scan-small02"}, {}},
        {"", 2, {"1", "2", "-small1", "-small2"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.output + "', " + std::to_string(c.pages) + " pages");
        std::vector<TiffPage> pages(static_cast<std::size_t>(c.pages), WhitePage(64, 16));
        Conversion run = Convert(pages, {"in.tif", c.output}, c.folders);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.files, Sorted(c.files));
    }
}

TEST(ConversionNames, NoSecondArgumentWithOnePageFailsToCreate) {
    // A single page gets no number, so nothing is left to name the file with. Two pages with an
    // empty second argument do succeed in the table above, as 1 and 2.
    Conversion run = Convert({WhitePage(64, 16)}, {"in.tif"});
    EXPECT_EQ(run.exitCode, 1);
    // The match stops after "bei " because the address that follows differs between runs.
    EXPECT_NE(run.output.find("Exception EFCreateError in Modul fax2gif bei "), std::string::npos)
        << run.output;
    // The two blanks after Datei enclose the empty file name.
    EXPECT_NE(run.output.find("\nDatei  kann nicht erstellt werden.\n"), std::string::npos)
        << run.output;
    EXPECT_TRUE(run.files.empty());
}

TEST(ConversionFiles, AnExistingFileIsReplaced) {
    std::vector<std::uint8_t> head;
    Convert(
        {WhitePage(64, 16)}, {"in.tif", "out.gif"}, {},
        [](const fs::path& dir) {
            // The old file is much longer than the GIF of a blank 64 x 16 page. Writing over its
            // start without truncating would leave a correct signature but keep the length at
            // 5000, which the last check catches.
            testsupport::WriteFileBytes(dir / "out.gif", std::vector<std::uint8_t>(5000, 'x'));
        },
        [&](const fs::path& dir) { head = testsupport::ReadFileBytes(dir / "out.gif"); });
    // A GIF has at least its 6-byte signature and 7-byte screen descriptor; the check also guards
    // the six bytes read next.
    ASSERT_GE(head.size(), 13u);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 6), "GIF87a");
    EXPECT_LT(head.size(), 5000u);
}

// A page of its pixels (true = black), coded as rows of runs (TIFF
// compression 2).
struct TPixelPage {
    // The bitmap must hold height rows of width entries each, since Shrunk indexes it by these two
    // numbers.
    int width, height;
    std::vector<std::vector<bool>> black;

    TiffPage Tiff() const {
        TiffPage page =
            FaxPage(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 2);
        std::string bits;
        for (const auto& row : black) bits += faxtest::MHRow(row);
        page.strips = {faxtest::Pack(bits)};
        return page;
    }
    // The page shrunk to w x h, black winning: small pixel i takes the
    // page's pixels [i * width / w, max(that + 1, (i + 1) * width / w)), and
    // the same for rows.
    std::vector<std::vector<bool>> Shrunk(int w, int h) const {
        std::vector<std::vector<bool>> small(static_cast<std::size_t>(h),
                                             std::vector<bool>(static_cast<std::size_t>(w)));
        // Shrinking 100 columns to 13 gives [0, 7) for the first pixel and [92, 100) for the last,
        // so column 99 is covered. When shrinking, each range ends where the next begins, leaving
        // no gap. The maximum matters only if the target is larger: from 1 to 2, pixel 0 would
        // otherwise get the empty range [0, 0).
        const auto span = [](int i, int from, int to) {
            return std::pair{i * from / to, std::max(i * from / to + 1, (i + 1) * from / to)};
        };
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const auto [x0, x1] = span(i, width, w);
                const auto [y0, y1] = span(j, height, h);
                bool any = false;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        any =
                            any || black[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                small[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = any;
            }
        return small;
    }
};

// The pairs are (x, y), counted from 0, and must lie inside the page because the indexing is
// unchecked. A repeated pair changes nothing.
TPixelPage PixelPage(int width, int height, const std::vector<std::pair<int, int>>& blackPixels) {
    TPixelPage page{
        width, height,
        std::vector<std::vector<bool>>(static_cast<std::size_t>(height),
                                       std::vector<bool>(static_cast<std::size_t>(width)))};
    for (auto [x, y] : blackPixels)
        page.black[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = true;
    return page;
}

#ifdef HAVE_GIFLIB
// giflib's reading of a GIF file written from black-and-white pixels:
// index 0 is black.
void ExpectGifOf(const fs::path& file, const std::vector<std::vector<bool>>& black) {
    SCOPED_TRACE(file.filename().string());
    const auto decoded = giflibdecode::Decode(testsupport::ReadFileBytes(file));
    ASSERT_EQ(decoded.error, "");
    // Both sizes must match before the loops, which index the expected bitmap by the decoded
    // dimensions. A failed assertion leaves only this function, so the caller goes on to its next
    // file.
    ASSERT_EQ(decoded.height, static_cast<int>(black.size()));
    ASSERT_EQ(decoded.width, static_cast<int>(black[0].size()));
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x)
            EXPECT_EQ(decoded.pixels[static_cast<std::size_t>(y * decoded.width + x)] == 0,
                      black[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                << "pixel " << x << ", row " << y;
}
#endif

// Pages of a few pixels, one row or one column: every GIF written is one
// that giflib reads, the full-size one with the page's pixels and the small
// one 125/1000 of the page, rounded, but no side below 1 pixel, black
// winning. Pages of 64 pixels and more across are shrunk from their rows'
// changes, narrower ones from their bitmaps.
TEST(ConversionFiles, TinyPagesGiveSmallImagesOfAtLeastOnePixel) {
#ifndef HAVE_GIFLIB
    GTEST_SKIP() << "giflib (libgif-dev) not found: no decoder to read the files with";
#else
    struct TCase {
        TPixelPage page;
        // Written out rather than computed, so that the rounding itself is tested: 100 columns
        // give 12.5 and become 13, 20 rows give 2.5 and become 3, and 3 columns give 0.375, which
        // is raised to 1.
        int smallWidth, smallHeight;
    };
    const TCase cases[] = {
        {PixelPage(3, 3, {{1, 1}}), 1, 1},
        {PixelPage(2, 2, {}), 1, 1},
        {PixelPage(1, 1, {{0, 0}}), 1, 1},
        {PixelPage(1728, 1, {{5, 0}, {1000, 0}, {1727, 0}}), 216, 1},
        {PixelPage(100, 2, {{99, 1}}), 13, 1},
        {PixelPage(48, 1, {{47, 0}}), 6, 1},
        {PixelPage(1, 20, {{0, 19}}), 1, 3},
        {PixelPage(7, 3, {{6, 2}}), 1, 1},
    };
    std::vector<TiffPage> pages;
    // All cases go into one input file, so the position in the table decides the page number: case
    // i is written as out(i + 1).gif and out-small(i + 1).gif.
    for (const TCase& c : cases) pages.push_back(c.page.Tiff());
    Conversion run = Convert(pages, {"in.tif", "out.gif"}, {}, {}, [&](const fs::path& dir) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const TCase& c = cases[i];
            const std::string n = std::to_string(i + 1);
            ExpectGifOf(dir / ("out" + n + ".gif"), c.page.black);
            ExpectGifOf(dir / ("out-small" + n + ".gif"),
                        c.page.Shrunk(c.smallWidth, c.smallHeight));
        }
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
#endif
}

TEST(ConversionFiles, AFirstPageWithoutResolutionStillGivesTheSmallSet) {
    TiffPage first = WhitePage(64, 16);
    // Tags 282 and 283 are XResolution and YResolution. Only the first page loses them; the second
    // keeps its fields.
    std::erase_if(first.fields, [](const TiffField& f) { return f.tag == 282 || f.tag == 283; });
    Conversion run = Convert({first, WhitePage(64, 16)}, {"in.tif", "out.gif"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.files, Sorted({"out1.gif", "out2.gif", "out-small1.gif", "out-small2.gif"}));
}

}  // namespace
