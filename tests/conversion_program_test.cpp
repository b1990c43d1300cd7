// The built program end to end: which files both passes write under which
// names, replaced files, tiny pages and pages without resolution.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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
    // The vertical-mode code for no offset is a single 1 bit, so 16 rows fill two bytes and 3 rows
    // use three bits of one byte.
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
    // Runs after the folders exist and before the program starts, so it can plant files for the
    // conversion to meet.
    if (prepare) prepare(dir.path());
    Conversion run;
    run.exitCode = testsupport::RunProgram(args, dir.path(), run.output);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        auto name = fs::relative(entry.path(), dir.path()).generic_string();
        // Every regular file but the input counts, so a temporary file left behind would show up
        // in the exact comparisons. The folders themselves are skipped.
        if (entry.is_regular_file() && name != "in.tif") run.files.push_back(name);
    }
    std::sort(run.files.begin(), run.files.end());
    // Called while dir is still in scope; file contents have to be read here, as the caller gets
    // only the names.
    if (inspect) inspect(dir.path());
    return run;
}

// Lets the tables list names in page order while Convert returns them in byte order, where
// "out-small.gif" comes before "out.gif".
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
    // Without a directive, a number is added only for several pages, before the extension and
    // after "-small". With a directive, "-small" follows the number, as in "p1-small.gif", unless
    // the pattern has no extension: "scan%.2d" gives "scan-small01". The dot in "dir.d/out"
    // belongs to the folder, and "%%" is no directive, so "%%x.gif" gets no number for its one
    // page.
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
    // A single page adds no number, so the missing output name stays empty, and no file can be
    // created under an empty name.
    Conversion run = Convert({WhitePage(64, 16)}, {"in.tif"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Exception EFCreateError in Modul fax2gif bei "), std::string::npos)
        << run.output;
    // The two spaces in the message enclose the empty file name.
    EXPECT_NE(run.output.find("\nDatei  kann nicht erstellt werden.\n"), std::string::npos)
        << run.output;
    EXPECT_TRUE(run.files.empty());
}

TEST(ConversionFiles, AnExistingFileIsReplaced) {
    std::vector<std::uint8_t> head;
    Convert(
        {WhitePage(64, 16)}, {"in.tif", "out.gif"}, {},
        [](const fs::path& dir) {
            // The old content is longer than the new GIF, so a leftover tail of it would fail the
            // size check below.
            testsupport::WriteFileBytes(dir / "out.gif", std::vector<std::uint8_t>(5000, 'x'));
        },
        [&](const fs::path& dir) { head = testsupport::ReadFileBytes(dir / "out.gif"); });
    // 13 bytes are the GIF signature and screen descriptor; the assertion stops the test before a
    // shorter file is indexed.
    ASSERT_GE(head.size(), 13u);
    EXPECT_EQ(std::string(head.begin(), head.begin() + 6), "GIF87a");
    EXPECT_LT(head.size(), 5000u);
}

// Pages below 4 pixels shrink to nothing: the small GIF is the 14-byte
// file of an empty frame (header, a 0 x 0 screen, trailer).
TEST(ConversionFiles, TinyPagesGiveEmptySmallFiles) {
    std::vector<std::uint8_t> full, small;
    Conversion run =
        Convert({WhitePage(3, 3)}, {"in.tif", "out.gif"}, {}, {}, [&](const fs::path& dir) {
            full = testsupport::ReadFileBytes(dir / "out.gif");
            small = testsupport::ReadFileBytes(dir / "out-small.gif");
        });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_GE(full.size(), 10u);
    // Bytes 6 to 9 hold the screen width and height, low byte first, so 3 x 3 shows in bytes 6 and
    // 8.
    EXPECT_EQ(full[6], 3);
    EXPECT_EQ(full[8], 3);
    // 6 bytes of signature, 7 of screen descriptor and 1 of trailer, with no image between them.
    EXPECT_EQ(small.size(), 14u);
    EXPECT_EQ(std::string(small.begin(), small.begin() + 6), "GIF87a");
    EXPECT_EQ(small.back(), 0x3B);
}

TEST(ConversionFiles, AFirstPageWithoutResolutionStillGivesTheSmallSet) {
    TiffPage first = WhitePage(64, 16);
    // Tags 282 and 283 are TIFF's XResolution and YResolution. Only the first page is stripped of
    // them; the second stays as WhitePage builds it.
    std::erase_if(first.fields, [](const TiffField& f) { return f.tag == 282 || f.tag == 283; });
    Conversion run = Convert({first, WhitePage(64, 16)}, {"in.tif", "out.gif"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.files, Sorted({"out1.gif", "out2.gif", "out-small1.gif", "out-small2.gif"}));
}

}  // namespace
