// The program converts every page of the corpus: each full-size GIF starts
// with the expected 30 bytes, giflib decodes it to exactly the page beside
// the TIFF (NAME.N.pbm, 1 = black), and its bytes are those the reference
// hash-table encoder writes for the same pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/LZWEncoder.h"
#include "support/Differences.h"
#include "support/GiflibDecode.h"
#include "support/TestSupport.h"

using namespace fax2gif;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {
// Low byte first, as GIF stores its numbers: 1728 is 0x06C0 and gives C0 06. Bits above the
// sixteenth are dropped.
Bytes Le16(int v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

// The file a GIF writer following the format's rules makes of the page,
// with the hash-table string table.
[[maybe_unused]] Bytes ReferenceFile(const testsupport::Pbm& page, const Bytes& pixels) {
    Bytes file = {'G', 'I', 'F', '8', '7', 'a'};
    // Screen size, no global colour table, then one image at 0,0 of the same size with its own two
    // colours, black first and white second. That order is why a black pixel has index 0.
    for (const Bytes& part :
         {Le16(page.width), Le16(page.height), Bytes{0, 0, 0, 0x2C, 0, 0, 0, 0}, Le16(page.width),
          Le16(page.height), Bytes{0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF}})
        file.insert(file.end(), part.begin(), part.end());
    TMemoryStream data;
    TLZWEncoder(TLZWStringTable::HashTable)
        .Encode(data, 1, page.width, page.height, false, pixels.data(), 2);
    file.insert(file.end(), data.Bytes().begin(), data.Bytes().end());
    // The trailer byte that ends a GIF file.
    file.push_back(0x3B);
    return file;
}
}  // namespace

TEST(CorpusGif, EveryFullSizePageIsWrittenExactly) {
#ifndef HAVE_GIFLIB
    // ReferenceFile is called only in the other branch, so in this build it has no caller; hence
    // its maybe_unused.
    GTEST_SKIP() << "giflib (libgif-dev) not found: no independent decoder to check with";
#else
    const fs::path dir = testsupport::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << testsupport::CorpusNotFound("corpus");
    const auto files = testsupport::CorpusTiffs(dir);
    if (files.empty()) GTEST_SKIP() << testsupport::CorpusNotFound("TIFF files of the corpus");
    int pagesChecked = 0;
    for (const fs::path& tiff : files) {
        // Refused files have no pages to convert, and the exit code of 0 demanded below would fail
        // for them.
        if (tiff.filename().string().find("reject") != std::string::npos) continue;
        SCOPED_TRACE(tiff.filename().string());
        std::vector<fs::path> pbms;
        for (int n = 1;; ++n) {
            fs::path pbm = dir / (tiff.stem().string() + "." + std::to_string(n) + ".pbm");
            if (!fs::exists(pbm)) break;
            pbms.push_back(pbm);
        }
        // A new directory for each TIFF, so a GIF left by an earlier one cannot be taken for this
        // one's output.
        testsupport::TempDir out;
        std::string report;
        ASSERT_EQ(testsupport::RunProgram({tiff.string(), "out.gif"}, out.path(), report), 0)
            << report;
        for (std::size_t i = 0; i < pbms.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            // A single page keeps the given name, out.gif; three pages give out1.gif, out2.gif and
            // out3.gif. The choice follows the number of expected pages, so a program that finds a
            // different number can fail here on a missing file.
            const fs::path gif =
                out.path() / (pbms.size() == 1 ? std::string("out.gif")
                                               : "out" + std::to_string(i + 1) + ".gif");
            const Bytes file = testsupport::ReadFileBytes(gif);
            ASSERT_FALSE(file.empty()) << gif;
            testsupport::Pbm page;
            ASSERT_TRUE(testsupport::ReadPbm(pbms[i], page));

            giflibdecode::Decoded decoded = giflibdecode::Decode(file);
            // The error is checked first, as the other fields mean little after a failed decode;
            // the sizes come before the pixels, which are compared by the page's width.
            ASSERT_EQ(decoded.error, "");
            ASSERT_EQ(decoded.frames, 1);
            ASSERT_EQ(decoded.width, page.width);
            ASSERT_EQ(decoded.height, page.height);
            // Index 0 is black, and black is a 1 in the page.
            const std::size_t stride = (static_cast<std::size_t>(page.width) + 7) / 8;
            // One byte per pixel here, while the page packs eight to a byte and pads each row to a
            // whole byte. At width 10 the stride is 2, and x = 9 reads byte 1 of its row, shifted
            // right by 6.
            Bytes pixels(static_cast<std::size_t>(page.width) * page.height);
            for (int y = 0; y < page.height; ++y)
                for (int x = 0; x < page.width; ++x)
                    pixels[static_cast<std::size_t>(y) * page.width + x] =
                        (page.bits[y * stride + x / 8] >> (7 - x % 8)) & 1 ? 0 : 1;
            // This must hold before the bytes are compared: the reference is encoded from these
            // same pixels, so a difference below then lies in the encoding or the header, not in
            // the picture.
            ASSERT_TRUE(testsupport::SamePixels(decoded.pixels, pixels, page.width))
                << "pixels against the page";
            EXPECT_TRUE(testsupport::SameBytes(file, ReferenceFile(page, pixels)))
                << "bytes against the reference";
            ++pagesChecked;
        }
    }
    // The file count includes the refused files that the loop passed over.
    std::cout << "[ corpus   ] " << pagesChecked << " pages of " << files.size() << " files\n";
#endif
}
