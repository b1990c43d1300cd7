// Every page of every TIFF in the corpus folder decodes to exactly the page
// beside it (NAME.N.pbm, 1 = black), into its bitmap and into its rows'
// changing elements; files named "reject" are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/Differences.h"
#include "support/TestSupport.h"
#include "tiff/TIFFImage.h"

using namespace fax2gif;

namespace fs = std::filesystem;

namespace {

// The rows of the page as a bitmap, to compare like the page's own bitmap.
std::unique_ptr<TBitmap> BitmapOf(const TPageChanges& rows) {
    auto bitmap = std::make_unique<TBitmap>();
    // The row changes become a one-bit bitmap, so they can pass through the same BlackPixels and
    // SamePixels calls as the page's own bitmap.
    bitmap->SetPixelFormat(TPixelFormat::pf1bit);
    bitmap->SetSize(rows.Width(), rows.Height());
    for (int y = 0; y < rows.Height(); ++y) rows.PackRow(y, bitmap->ScanLine(y));
    return bitmap;
}

TEST(CorpusDecode, EveryPageDecodesExactly) {
    const fs::path dir = testsupport::CorpusDir();
    // Without a corpus the test is skipped rather than failed, so a checkout that lacks the files
    // still gets through.
    if (dir.empty()) GTEST_SKIP() << testsupport::CorpusNotFound("corpus");
    const auto files = testsupport::CorpusTiffs(dir);
    if (files.empty()) GTEST_SKIP() << testsupport::CorpusNotFound("TIFF files of the corpus");
    int pagesChecked = 0;
    for (const auto& file : files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        TQORVTIFFFile tiff;
        // The word may stand anywhere in the file name. Only EQORVTIFFException counts as a
        // refusal; another exception type, or a successful load, fails the expectation, and the
        // loop goes on with the next file.
        if (name.find("reject") != std::string::npos) {
            EXPECT_THROW(tiff.LoadFromFile(file.string()), EQORVTIFFException);
            continue;
        }
        // Caught here so that one unreadable file is recorded as a failure without ending the run
        // over the others.
        try {
            tiff.LoadFromFile(file.string());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot load: " << e.what();
            continue;
        }
        int expectedPages = 0;
        // Page files are numbered from 1 and counted up to the first gap: with .1, .2 and .4
        // present, two pages are expected.
        while (fs::exists(
            dir / (file.stem().string() + "." + std::to_string(expectedPages + 1) + ".pbm")))
            ++expectedPages;
        EXPECT_EQ(tiff.Count(), expectedPages);
        // A wrong page count has already been reported; the smaller count keeps both the page
        // index and the file number valid.
        for (int i = 0; i < std::min(tiff.Count(), expectedPages); ++i) {
            testsupport::Pbm page;
            const fs::path pbm =
                dir / (file.stem().string() + "." + std::to_string(i + 1) + ".pbm");
            ASSERT_TRUE(testsupport::ReadPbm(pbm, page)) << pbm;
            const auto expected = testsupport::BlackPixels(page);
            TPageChanges rows;
            // When this answers false there are no row changes to compare, and the page is checked
            // through its bitmap alone.
            if (tiff.PageAt(i)->DecodePageChanges(rows)) {
                const auto fromRowsBitmap = BitmapOf(rows);
                const TBitmap& fromRows = *fromRowsBitmap;
                // The sizes must agree before the pixels are compared, since SamePixels is given
                // only the expected width.
                ASSERT_EQ(fromRows.Width(), page.width) << "page " << i + 1;
                ASSERT_EQ(fromRows.Height(), page.height) << "page " << i + 1;
                EXPECT_TRUE(testsupport::SamePixels(testsupport::BlackPixels(fromRows), expected,
                                                    page.width))
                    << "page " << i + 1 << " decoded to row changes";
            }
            const TBitmap& bitmap = tiff.Pages(i)->Bitmap();
            ASSERT_EQ(bitmap.Width(), page.width) << "page " << i + 1;
            ASSERT_EQ(bitmap.Height(), page.height) << "page " << i + 1;
            EXPECT_TRUE(
                testsupport::SamePixels(testsupport::BlackPixels(bitmap), expected, page.width))
                << "page " << i + 1;
            ++pagesChecked;
        }
    }
    std::cout << "[ corpus   ] " << pagesChecked << " pages of " << files.size() << " files in "
              << dir << "\n";
}

}  // namespace
