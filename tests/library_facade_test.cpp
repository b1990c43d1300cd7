// The C++ interface for callers: the GIF bytes of every page equal the
// program's files, they arrive in the program's order, failures carry the
// program's report, and what a sink throws comes back unchanged.

#include <fax2gif/fax2gif.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using fax2gif::GifSet;

struct TGif {
    int page;
    GifSet set;
    std::vector<std::uint8_t> bytes;
};

std::vector<TGif> CollectGifs(const std::vector<std::uint8_t>& tiff, int& pages) {
    std::vector<TGif> gifs;
    pages =
        fax2gif::ConvertTiff(tiff, [&](int page, GifSet set, std::span<const std::uint8_t> gif) {
            gifs.push_back({page, set, {gif.begin(), gif.end()}});
        });
    return gifs;
}

// Converts a file with the program and through both forms of ConvertTiff.
void ExpectProgramsFiles(const fs::path& input) {
    SCOPED_TRACE(input.string());
    testsupport::TempDir dir;
    std::string output;
    ASSERT_EQ(testsupport::RunProgram({input.string(), "out.gif"}, dir.path(), output), 0)
        << output;
    const std::vector<std::uint8_t> tiff = testsupport::ReadFileBytes(input);
    int pages = 0;
    const std::vector<TGif> gifs = CollectGifs(tiff, pages);
    const std::vector<fax2gif::PageGifs> all = fax2gif::ConvertTiff(tiff);
    ASSERT_EQ(gifs.size(), 2 * static_cast<std::size_t>(pages));
    ASSERT_EQ(all.size(), static_cast<std::size_t>(pages));
    for (std::size_t i = 0; i < gifs.size(); ++i) {
        const TGif& gif = gifs[i];
        // Every full-size image in page order, then every small one.
        const auto page = static_cast<int>(i) % pages + 1;
        ASSERT_EQ(gif.page, page);
        ASSERT_EQ(gif.set, static_cast<int>(i) < pages ? GifSet::FullSize : GifSet::Small);
        const fs::path file =
            dir.path() / fax2gif::GifFileName("out.gif", pages, gif.page, gif.set);
        EXPECT_EQ(gif.bytes, testsupport::ReadFileBytes(file)) << file;
        const fax2gif::PageGifs& both = all[static_cast<std::size_t>(page - 1)];
        EXPECT_EQ(gif.bytes, gif.set == GifSet::FullSize ? both.fullSize : both.small);
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, gifs.size());
}

TEST(LibraryFacade, GivesTheProgramsFilesForTheExample) {
    ExpectProgramsFiles(fs::path(FAX2GIF_SOURCE_DIR) / "examples" / "fax.tif");
}

TEST(LibraryFacade, GivesTheProgramsFilesForTheCorpus) {
    const fs::path dir = testsupport::CorpusDir();
    if (dir.empty()) GTEST_SKIP() << testsupport::CorpusNotFound("corpus");
    for (const fs::path& file : testsupport::CorpusTiffs(dir)) {
        testsupport::TempDir probe;
        std::string output;
        // Files the program refuses are the failure tests' business.
        if (testsupport::RunProgram({file.string(), "p.gif"}, probe.path(), output) != 0) continue;
        ExpectProgramsFiles(file);
    }
}

// The program's report for bytes, and the ConversionError for the same.
void ExpectSameFailure(const std::vector<std::uint8_t>& tiff) {
    SCOPED_TRACE(testing::PrintToString(
        std::vector<int>(tiff.begin(), tiff.begin() + std::min<std::size_t>(tiff.size(), 16))));
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.path() / "in.tif", tiff);
    std::string report;
    ASSERT_EQ(testsupport::RunProgram({"in.tif", "out.gif"}, dir.path(), report), 1);
    try {
        fax2gif::ConvertTiff(tiff, [](int, GifSet, std::span<const std::uint8_t>) {
            ADD_FAILURE() << "a GIF from bytes the program refuses";
        });
        ADD_FAILURE() << "no failure; the program reported " << report;
    } catch (const fax2gif::ConversionError& e) {
        // Alike but for the address, which differs from run to run.
        const std::string mine = e.Report("/usr/bin/fax2gif");
        const std::size_t address = mine.find(" bei ") + 5;
        ASSERT_EQ(mine.substr(0, address), report.substr(0, address));
        EXPECT_EQ(mine.substr(address + 8), report.substr(address + 8));
        EXPECT_EQ(std::string(e.what()), e.Message());
    }
}

TEST(LibraryFacade, FailsAsTheProgramReports) {
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},                                            // EReadError
        {'I', 'I', 41, 0, 8, 0, 0, 0},                 // Invalid TIFF-File
        {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 3, 0},  // a directory cut short
    };
    for (const auto& tiff : inputs) ExpectSameFailure(tiff);
    for (const char* name :
         {"compression-5.tif", "height-65536-width-8-real.tif", "height-2147483647.tif"})
        ExpectSameFailure(
            testsupport::ReadFileBytes(fs::path(FAX2GIF_SOURCE_DIR) / "tests" / "hostile" / name));
}

TEST(LibraryFacade, PathFormFailsWithTheOpenError) {
    try {
        fax2gif::ConvertTiffFile("no/such.tif", "out.gif");
        FAIL() << "a missing file converted";
    } catch (const fax2gif::ConversionError& e) {
        EXPECT_EQ(e.ClassName(), "EFOpenError");
        EXPECT_EQ(e.Message(),
                  "Datei no/such.tif kann nicht ge\xC3\xB6"
                  "ffnet werden");
    }
}

// What a sink throws ends the conversion and reaches the caller as it was
// thrown, a standard exception too, not turned into a ConversionError.
TEST(LibraryFacade, SinkExceptionsComeBackUnchanged) {
    struct TOwnStop {
        int page;
    };
    const std::vector<std::uint8_t> fax =
        testsupport::ReadFileBytes(fs::path(FAX2GIF_SOURCE_DIR) / "examples" / "fax.tif");
    int calls = 0;
    try {
        fax2gif::ConvertTiff(fax, [&](int page, GifSet set, std::span<const std::uint8_t>) {
            ++calls;
            if (set == GifSet::Small) throw TOwnStop{page};
        });
        FAIL() << "the sink's exception was lost";
    } catch (const TOwnStop& stop) {
        EXPECT_EQ(stop.page, 1);
        EXPECT_EQ(calls, 4);
    }
    calls = 0;
    EXPECT_THROW(fax2gif::ConvertTiff(fax,
                                      [&](int, GifSet, std::span<const std::uint8_t>) {
                                          ++calls;
                                          throw std::out_of_range("caller's own");
                                      }),
                 std::out_of_range);
    EXPECT_EQ(calls, 1);
}

TEST(LibraryFacade, NamesRefusedAsTheProgramRefusesThem) {
    const std::vector<std::tuple<std::string, int, int, std::string>> refused = {
        {"p%s.gif", 1, 1, "EConvertError"},  // a letter that takes no number
        {"a%%.gif", 2, 1, "EConvertError"},  // one name for two pages
        {"a%d-%%.gif", 2, 1, ""},            // distinct: accepted
        {"out.gif", 2, 3, "EInvalidOperation"},
    };
    for (const auto& [pattern, pages, page, className] : refused) {
        SCOPED_TRACE(pattern);
        try {
            fax2gif::GifFileName(pattern, pages, page, GifSet::Small);
            EXPECT_EQ(className, "");
        } catch (const fax2gif::ConversionError& e) {
            EXPECT_EQ(e.ClassName(), className);
        }
    }
}

// Conversions in threads of their own share nothing: each gives the bytes
// that one alone gives.
TEST(LibraryFacade, ConversionsRunAtOnce) {
    const std::vector<std::uint8_t> fax =
        testsupport::ReadFileBytes(fs::path(FAX2GIF_SOURCE_DIR) / "examples" / "fax.tif");
    const std::vector<fax2gif::PageGifs> alone = fax2gif::ConvertTiff(fax);
    std::vector<std::vector<fax2gif::PageGifs>> together(4);
    {
        std::vector<std::jthread> threads;
        for (auto& pages : together)
            threads.emplace_back([&fax, &pages] { pages = fax2gif::ConvertTiff(fax); });
    }
    for (const auto& pages : together) {
        ASSERT_EQ(pages.size(), alone.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].fullSize, alone[i].fullSize);
            EXPECT_EQ(pages[i].small, alone[i].small);
        }
    }
}

TEST(LibraryFacade, VersionIsTheProjects) {
    EXPECT_STREQ(fax2gif::Version(), FAX2GIF_VERSION);
}

}  // namespace
