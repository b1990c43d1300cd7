// The built program's command line: help and version answered instead of a
// conversion, more than two arguments refused before anything is written,
// and a file named like an option still converted through its path.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/TestSupport.h"
#include "support/TiffBuilder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BuildTiff;
using testsupport::FaxPage;

struct Outcome {
    int exitCode = -1;
    std::string output;
    std::vector<std::string> files;  // sorted, the fixtures included
};

// Runs fax2gif in a fresh directory holding a one-page TIFF file under each
// of the given names.
Outcome RunWith(const std::vector<std::string>& args, const std::vector<std::string>& tiffs) {
    testsupport::TempDir dir;
    for (const auto& name : tiffs)
        testsupport::WriteFileBytes(dir.path() / name, BuildTiff({FaxPage(64, 8)}).bytes);
    Outcome run;
    run.exitCode = testsupport::RunProgram(args, dir.path(), run.output);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        run.files.push_back(entry.path().filename().string());
    std::sort(run.files.begin(), run.files.end());
    return run;
}

TEST(CommandLine, HelpAndVersionConvertNothing) {
    const std::string usage = "Usage: fax2gif INPUT OUTPUT\n";
    const std::string version = "fax2gif " FAX2GIF_VERSION "\n";
    struct Case {
        std::vector<std::string> args;
        bool help;
    };
    const Case cases[] = {
        {{"--help"}, true},           {{"-h"}, true},
        {{"--version"}, false},       {{"-V"}, false},
        {{"in.tif", "--help"}, true}, {{"-V", "out.gif"}, false},
    };
    for (const auto& c : cases) {
        Outcome run = RunWith(c.args, {"in.tif"});
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        EXPECT_EQ(run.exitCode, 0);
        if (c.help) {
            EXPECT_EQ(run.output.substr(0, usage.size()), usage);
            EXPECT_NE(run.output.find("fax2gif(1)"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output, version);
        }
        EXPECT_EQ(run.files, std::vector<std::string>{"in.tif"});
    }
}

TEST(CommandLine, MoreThanTwoArgumentsWriteNothing) {
    // What `fax2gif *.tif` passes in a folder of three TIFF files.
    Outcome run = RunWith({"a.tif", "b.tif", "c.tif"}, {"a.tif", "b.tif", "c.tif"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.substr(0, 35), "Exception Exception in Modul fax2gi");
    EXPECT_NE(run.output.find("\nUsage: fax2gif INPUT OUTPUT (3 arguments given).\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.files, (std::vector<std::string>{"a.tif", "b.tif", "c.tif"}));
    // The same holds when one of them reads like an option.
    EXPECT_EQ(RunWith({"a.tif", "b.tif", "--help"}, {}).exitCode, 1);
}

TEST(CommandLine, AFileNamedLikeAnOptionConvertsThroughItsPath) {
    Outcome run = RunWith({"./--help", "./-V"}, {"--help"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.files, (std::vector<std::string>{"--help", "-V", "-V-small"}));
}

}  // namespace
